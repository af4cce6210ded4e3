#include "control/sitelist.h"

#include <gtest/gtest.h>

namespace {

// The counts kept per state agree with a walk over the entries after every kind of change.
TEST(SiteList, StateCountsFollowEveryChange)
{
  TSiteList Sites;
  const auto Check = [&](const char* AStep) {
    int Walked[SiteIconCount] = {};
    for (int I = 0; I < Sites.Count(); ++I)
      ++Walked[Sites.State(I)];
    for (TSiteState State : {ssNew, ssHomeFound, ssFailed, ssOtherFound, ssNotFound, ssDoneEarlier, ssRunning})
      EXPECT_EQ(Sites.CountOf(State), Walked[State]) << AStep << ' ' << SiteStateRow(State).Name;
    EXPECT_EQ(Sites.DoneCount(), Sites.Count() - Walked[ssNew] - Walked[ssRunning]) << AStep;
  };
  for (int I = 0; I < 10; ++I)
    Sites.Add("http://s" + std::to_string(I));
  Check("add");
  Sites.SetStates(0, 3, ssDoneEarlier);  // no entry running: the states alone change
  Check("resume");
  Sites.SetState(4, ssRunning);
  Sites.SetState(5, ssRunning);
  Sites.SetState(4, ssFailed);
  Sites.SetState(4, ssFailed);  // the same state again
  Check("verdict");
  Sites.SetStates(0, 9, ssNew);  // one entry running: entry by entry
  Check("mark all");
  EXPECT_EQ(Sites.DoneCount(), 0);
  Sites.SetStates(2, 8, ssHomeFound);
  Sites.SetStates(5, 4, ssNotFound);  // an empty range
  Check("range");
  Sites.Clear();
  Check("clear");
  Sites.Add("http://again");
  Check("add after clear");
}

} // namespace
