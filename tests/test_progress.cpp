#include "control/progressestimate.h"

#include <gtest/gtest.h>

#include "control/runtexts.h"

namespace {

using namespace std::chrono_literals;

// A clock that moves only when the test says so.
struct TFakeClock {
  std::chrono::steady_clock::time_point Now{std::chrono::hours(1000)};
  TProgressEstimate::TClock Clock() { return [this] { return Now; }; }
};

// Verdicts AEvery apart, ACount of them.
void Verdicts(TProgressEstimate& AEstimate, TFakeClock& AClock, int ACount, std::chrono::seconds AEvery)
{
  for (int I = 0; I < ACount; ++I) {
    AClock.Now += AEvery;
    AEstimate.Verdict();
  }
}

TEST(ProgressEstimate, NothingUntilAFewVerdictsThenTheRateSinceTheStart)
{
  TFakeClock Clock;
  TProgressEstimate Estimate(Clock.Clock());
  EXPECT_EQ(Estimate.TimeLeft(100), std::nullopt);  // no run
  Estimate.Started();
  Verdicts(Estimate, Clock, TProgressEstimate::MinVerdicts - 1, 10s);
  EXPECT_EQ(Estimate.TimeLeft(100), std::nullopt);
  Verdicts(Estimate, Clock, 1, 10s);
  EXPECT_EQ(Estimate.TimeLeft(100), 1000s);  // 50 s for 5 sites
  EXPECT_EQ(Estimate.TimeLeft(0), std::nullopt);
  EXPECT_EQ(Estimate.TimeLeft(1), 10s);
  // No verdict for a while: the rate drops with the time that passes.
  Clock.Now += 50s;
  EXPECT_EQ(Estimate.TimeLeft(100), 2000s);
  // A fraction of a second is rounded up.
  Clock.Now += 1s;
  EXPECT_EQ(Estimate.TimeLeft(1), 21s);
}

TEST(ProgressEstimate, FollowsTheRecentRate)
{
  TFakeClock Clock;
  TProgressEstimate Estimate(Clock.Clock());
  Estimate.Started();
  Verdicts(Estimate, Clock, 500, 1s);
  EXPECT_EQ(Estimate.TimeLeft(600), 600s);
  // The sites get ten times slower: once the window holds only slow ones, so does the rate.
  Verdicts(Estimate, Clock, TProgressEstimate::RecentVerdicts / 2, 10s);
  const auto Half = Estimate.TimeLeft(600);
  ASSERT_TRUE(Half);
  EXPECT_GT(*Half, 600s);
  EXPECT_LT(*Half, 6000s);
  Verdicts(Estimate, Clock, TProgressEstimate::RecentVerdicts / 2, 10s);
  EXPECT_EQ(Estimate.TimeLeft(600), 6000s);
}

TEST(ProgressEstimate, NoneAfterStopAndAfreshAtTheNextStart)
{
  TFakeClock Clock;
  TProgressEstimate Estimate(Clock.Clock());
  Estimate.Started();
  Verdicts(Estimate, Clock, 20, 1s);
  ASSERT_TRUE(Estimate.TimeLeft(10));
  Estimate.Stopped();
  // The running workers still end after Stop: their verdicts bring no estimate back.
  Verdicts(Estimate, Clock, 10, 1s);
  EXPECT_EQ(Estimate.TimeLeft(10), std::nullopt);

  // A long pause between runs is not part of the next run's rate.
  Clock.Now += 10h;
  Estimate.Started();
  Verdicts(Estimate, Clock, TProgressEstimate::MinVerdicts - 1, 2s);
  EXPECT_EQ(Estimate.TimeLeft(10), std::nullopt);
  Verdicts(Estimate, Clock, 1, 2s);
  EXPECT_EQ(Estimate.TimeLeft(10), 20s);
}

TEST(ProgressText, Cases)
{
  struct TCase {
    int Done, Total;
    std::optional<std::chrono::seconds> Left;
    const char* Text;
  };
  const TCase Cases[] = {
    {1200, 20000, 3h + 12min, "进度 1200/20000 (6%) 剩余约 3小时12分"},
    {1200, 20000, std::nullopt, "进度 1200/20000 (6%)"},
    {0, 0, std::nullopt, "进度 0/0 (0%)"},
    // Rounded down: 100% only when every site is done.
    {999999, 1000000, 59s, "进度 999999/1000000 (99%) 剩余约 不到1分"},
    {1000000, 1000000, std::nullopt, "进度 1000000/1000000 (100%)"},
    // Past the range of done * 100 in 32 bits.
    {30000000, 40000000, 61s, "进度 30000000/40000000 (75%) 剩余约 2分"},
    {5, 10, 59min + 1s, "进度 5/10 (50%) 剩余约 1小时0分"},
    {5, 10, 60s, "进度 5/10 (50%) 剩余约 1分"},
    {5, 10, 200h, "进度 5/10 (50%) 剩余约 200小时0分"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(ProgressText(Case.Done, Case.Total, Case.Left), Case.Text) << Case.Text;
}

} // namespace
