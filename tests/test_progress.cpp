#include "control/progressestimate.h"

#include <algorithm>
#include <queue>
#include <random>
#include <vector>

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
  const int SlowInWindow = static_cast<int>(TProgressEstimate::RateWindow / 10s);
  Verdicts(Estimate, Clock, SlowInWindow / 2, 10s);
  const auto Half = Estimate.TimeLeft(600);
  ASSERT_TRUE(Half);
  EXPECT_GT(*Half, 600s);
  EXPECT_LT(*Half, 6000s);
  Verdicts(Estimate, Clock, SlowInWindow, 10s);
  EXPECT_EQ(Estimate.TimeLeft(600), 6000s);
  // No verdict for longer than the window: no rate to tell.
  Clock.Now += TProgressEstimate::RateWindow + 10s;
  EXPECT_EQ(Estimate.TimeLeft(600), std::nullopt);
  // Also when the last verdicts came too close after a sample to make one of their own.
  Verdicts(Estimate, Clock, 25, 1s);
  ASSERT_TRUE(Estimate.TimeLeft(600));
  Clock.Now += TProgressEstimate::RateWindow + 1s;
  EXPECT_EQ(Estimate.TimeLeft(600), std::nullopt);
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

// Ten workers on a long list of sites that take from one to six seconds each, a few of them
// twenty (a connection that times out) or sixty (a whole request's limit). Hours into the run,
// the estimate read every second for a minute stays within a few percent, as the verdicts come
// at a steady pace on average but never evenly.
TEST(ProgressEstimate, SteadyWithinAMinuteOfALongRun)
{
  TFakeClock Clock;
  TProgressEstimate Estimate(Clock.Clock());
  const int Sites = 1000000;
  std::mt19937 Random(34);
  std::uniform_int_distribution<int> Millis(1000, 6000);
  std::uniform_int_distribution<int> Percent(0, 99);
  const auto SiteTime = [&] {
    const int Roll = Percent(Random);
    return std::chrono::milliseconds(Roll < 5 ? 60000 : Roll < 15 ? 20000 : Millis(Random));
  };
  // When each worker's current site ends.
  using TTime = std::chrono::steady_clock::time_point;
  std::priority_queue<TTime, std::vector<TTime>, std::greater<>> Ends;
  Estimate.Started();
  const TTime Start = Clock.Now;
  for (int I = 0; I < 10; ++I)
    Ends.push(Start + SiteTime());
  int Done = 0;
  // Runs the workers until ATime, reading the estimate whenever AEvery has passed.
  const auto RunUntil = [&](TTime ATime, std::chrono::seconds AEvery, std::vector<double>& AReadings) {
    TTime NextReading = Clock.Now + AEvery;
    while (Ends.top() <= ATime) {
      const TTime End = Ends.top();
      Ends.pop();
      for (; NextReading <= End; NextReading += AEvery) {
        Clock.Now = NextReading;
        AReadings.push_back(static_cast<double>(Estimate.TimeLeft(Sites - Done).value_or(0s).count()));
      }
      Clock.Now = End;
      ++Done;
      Estimate.Verdict();
      Ends.push(End + SiteTime());
    }
    Clock.Now = ATime;
  };
  std::vector<double> Ignored;
  RunUntil(Start + 3h, 3600s, Ignored);
  std::vector<double> Minute;
  RunUntil(Start + 3h + 60s, 1s, Minute);
  ASSERT_GE(Minute.size(), 59u);
  const auto [Least, Most] = std::minmax_element(Minute.begin(), Minute.end());
  ASSERT_GT(*Least, 0);
  EXPECT_LT(*Most / *Least, 1.03) << "from " << *Least / 3600 << " h to " << *Most / 3600 << " h";
}

TEST(ProgressText, Cases)
{
  struct TCase {
    int Done, Total;
    std::optional<std::chrono::seconds> Left;
    const char* Text;
  };
  const TCase Cases[] = {
    {1200, 20000, 3h + 12min, "进度 1200/20000 (6%) 剩余约3小时12分钟"},
    {1200, 20000, std::nullopt, "进度 1200/20000 (6%)"},
    {0, 0, std::nullopt, "进度 0/0 (0%)"},
    // Rounded down: 100% only when every site is done.
    {999999, 1000000, 59s, "进度 999999/1000000 (99%) 剩余不到1分钟"},
    {1000000, 1000000, std::nullopt, "进度 1000000/1000000 (100%)"},
    // Past the range of done * 100 in 32 bits.
    {30000000, 40000000, 61s, "进度 30000000/40000000 (75%) 剩余约2分钟"},
    // Minutes are rounded up, and a whole hour or day is said without the smaller unit.
    {5, 10, 60s, "进度 5/10 (50%) 剩余约1分钟"},
    {5, 10, 59min + 1s, "进度 5/10 (50%) 剩余约1小时"},
    {5, 10, 23h + 59min + 1s, "进度 5/10 (50%) 剩余约1天"},
    {5, 10, 84h + 20min, "进度 5/10 (50%) 剩余约3天13小时"},
    {5, 10, 200h, "进度 5/10 (50%) 剩余约8天8小时"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(ProgressText(Case.Done, Case.Total, Case.Left), Case.Text) << Case.Text;
}

} // namespace
