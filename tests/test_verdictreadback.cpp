#include "control/verdictreadback.h"

#include <deque>
#include <functional>
#include <string>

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

} // namespace
