#include "control/verdictreadback.h"

#include <deque>
#include <functional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "settings/verdictrecord.h"
#include "tests/tempdir.h"

namespace {

// The job reads its record in slices (here a block of the file each), each on a turn of its
// own, and ends once; stopped, it gives nothing more and never ends.
TEST(VerdictReadBack, SlicesAndStop)
{
  TTempDir Tmp;
  constexpr int Count = 5000;  // a few of the reader's blocks
  TSiteList Sites;
  std::string Record = VerdictRecordHeader("l.htm");
  for (int I = 0; I < Count; ++I) {
    Sites.Add("http://s" + std::to_string(I) + ".test/");
    Record += VerdictLine(I, I % 2 ? "ssNotFound" : "ssHomeFound", Sites.Text(I), "", I % 2 ? "" : FoundPageName(I));
  }
  ReplaceFile(Tmp.File("r.tsv"), Record);

  for (const bool StopHalfway : {false, true}) {
    SCOPED_TRACE(StopHalfway ? "stopped" : "whole");
    Sites.SetStates(0, Count - 1, ssDoneEarlier);
    std::deque<std::function<void()>> Turns;
    int Ended = 0, Kept = -1;
    TVerdictReadBack Job(Tmp.File("r.tsv"), "l.htm", Sites, Count - 10,
                         [&](int AKept, bool) { ++Ended, Kept = AKept; },
                         [&](std::function<void()> AStep) { Turns.push_back(std::move(AStep)); }, 1);
    Job.Start();
    int Slices = 1;
    while (!Turns.empty()) {
      if (StopHalfway && Slices == 3)
        Job.Stop();
      const std::function<void()> Turn = std::move(Turns.front());
      Turns.pop_front();
      Turn();
      ++Slices;
    }
    EXPECT_FALSE(Job.UnderWay());
    if (StopHalfway) {
      EXPECT_EQ(Ended, 0);
      EXPECT_LT(Sites.KindCount(TSiteKind::Found) + Sites.KindCount(TSiteKind::NotFound), Count - 10);
      continue;
    }
    EXPECT_GE(Slices, static_cast<int>(Record.size() / TFileBlocks::BlockSize));
    EXPECT_EQ(Ended, 1);
    EXPECT_EQ(Kept, Count - 10);
    // Beyond the count, the entries are searched again: no verdict of an earlier run for them.
    EXPECT_EQ(Sites.Kept(Count - 10), ssDoneEarlier);
    EXPECT_EQ(Sites.KindCount(TSiteKind::Found), (Count - 10) / 2);
    EXPECT_EQ(Sites.KindCount(TSiteKind::NotFound), (Count - 10) / 2);
  }
}

// A record far longer than one of the list can grow is read back no further than
// MaxRecordLines of the entries done earlier (lines that are no verdict count too), which is as
// far as its compaction reads: a line past them gives nothing, the rest of the file (here 256 MB
// without a line feed) is not read, and the record is untidy.
TEST(VerdictReadBack, ReadNoFurtherThanTheBound)
{
  TTempDir Tmp;
  TSiteList Sites;
  Sites.Add("http://s0.test/");
  Sites.Add("http://s1.test/");
  Sites.SetStates(0, 1, ssDoneEarlier);
  const uint64_t Bound = MaxRecordLines(2);
  std::string Record = VerdictRecordHeader("l.htm") + VerdictLine(0, "ssNotFound", Sites.Text(0), "", "") +
                       "1\tssNotF\n";
  for (uint64_t I = 3; I < Bound; ++I)
    Record += VerdictLine(1, "ssNotFound", Sites.Text(1), "", "");
  Record += VerdictLine(0, "ssHomeFound", Sites.Text(0), "", FoundPageName(0));  // the bound's last
  Record += VerdictLine(1, "ssFailed", Sites.Text(1), "past the bound", "");
  ReplaceFile(Tmp.File("r.tsv"), Record);
  ASSERT_EQ(::truncate(Tmp.File("r.tsv").c_str(), static_cast<off_t>(Record.size() + (size_t{256} << 20))), 0);
  std::deque<std::function<void()>> Turns;
  int Ended = 0, Slices = 1;
  bool Untidy = false;
  // A block a slice.
  TVerdictReadBack Job(Tmp.File("r.tsv"), "l.htm", Sites, 2, [&](int, bool AUntidy) { ++Ended, Untidy = AUntidy; },
                       [&](std::function<void()> AStep) { Turns.push_back(std::move(AStep)); }, 1);
  Job.Start();
  while (!Turns.empty()) {
    const std::function<void()> Turn = std::move(Turns.front());
    Turns.pop_front();
    Turn();
    ++Slices;
  }
  EXPECT_LE(Slices, static_cast<int>(Record.size() / TFileBlocks::BlockSize) + 2);
  EXPECT_EQ(Ended, 1);
  EXPECT_TRUE(Untidy);
  EXPECT_EQ(Sites.Kept(0), ssHomeFound);
  EXPECT_EQ(Sites.Kept(1), ssNotFound);
  EXPECT_EQ(Sites.Reason(1), "");
}

} // namespace
