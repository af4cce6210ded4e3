#include "control/sitelist.h"

#include <gtest/gtest.h>

namespace {

// The counts kept per state agree with a walk over the entries after every kind of change.
TEST(SiteList, StateCountsFollowEveryChange)
{
  TSiteList Sites;
  const auto Check = [&](const char* AStep) {
    int Walked[SiteIconCount] = {};
    int Verdicts[SiteIconCount] = {};  // an entry done earlier by the verdict kept for it
    for (int I = 0; I < Sites.Count(); ++I) {
      ++Walked[Sites.State(I)];
      ++Verdicts[Sites.Verdict(I)];
      for (int Kind = 0; Kind < SiteKindCount; ++Kind)
        EXPECT_EQ(Sites.OfKind(I, static_cast<TSiteKind>(Kind)), OfKind(Sites.Verdict(I), static_cast<TSiteKind>(Kind)));
    }
    for (TSiteState State : {ssNew, ssHomeFound, ssFailed, ssOtherFound, ssNotFound, ssDoneEarlier, ssRunning})
      EXPECT_EQ(Sites.CountOf(State), Walked[State]) << AStep << ' ' << SiteStateRow(State).Name;
    EXPECT_EQ(Sites.DoneCount(), Sites.Count() - Walked[ssNew] - Walked[ssRunning]) << AStep;
    // Each kind the filter offers, against its states counted by hand.
    const struct {
      TSiteKind Kind;
      int Walked;
    } Kinds[] = {
      {TSiteKind::All, Sites.Count()},
      {TSiteKind::Found, Verdicts[ssHomeFound] + Verdicts[ssOtherFound]},
      {TSiteKind::NotFound, Verdicts[ssNotFound]},
      {TSiteKind::Failed, Verdicts[ssFailed]},
      {TSiteKind::NotSearched, Walked[ssNew] + Walked[ssRunning]},
    };
    for (const auto& Kind : Kinds)
      EXPECT_EQ(Sites.KindCount(Kind.Kind), Kind.Walked) << AStep << ' ' << SiteKindTexts[static_cast<size_t>(Kind.Kind)];
  };
  for (int I = 0; I < 10; ++I)
    Sites.Add("http://s" + std::to_string(I));
  Check("add");
  Sites.SetStates(0, 3, ssDoneEarlier);  // no entry running: the states alone change
  Check("resume");
  Sites.SetKept(0, ssHomeFound);
  Sites.SetKept(1, ssFailed);
  Sites.SetKept(1, ssOtherFound);  // a later line for the same position
  Sites.SetKept(2, ssNotFound);
  Sites.SetKept(5, ssFailed);      // not done earlier: no verdict of an earlier run
  Sites.SetKept(3, ssNew);         // not a verdict
  Check("kept");
  EXPECT_EQ(Sites.Kept(1), ssOtherFound);
  EXPECT_EQ(Sites.Kept(3), ssDoneEarlier);
  EXPECT_EQ(Sites.Verdict(5), ssNew);
  Sites.SetState(2, ssDoneEarlier);  // any new state drops the kept verdict
  EXPECT_EQ(Sites.Kept(2), ssDoneEarlier);
  Check("kept dropped");
  Sites.SetState(4, ssRunning);
  Sites.SetState(5, ssRunning);
  Sites.SetState(4, ssFailed);
  Sites.SetState(4, ssFailed);  // the same state again
  Sites.SetState(6, ssOtherFound);
  Sites.SetState(7, ssNotFound);
  Check("verdict");
  Sites.SetStates(0, 9, ssNew);  // one entry running: entry by entry
  Check("mark all");
  EXPECT_EQ(Sites.Kept(0), ssDoneEarlier);
  EXPECT_EQ(Sites.DoneCount(), 0);
  Sites.SetStates(2, 8, ssHomeFound);
  Sites.SetStates(5, 4, ssNotFound);  // an empty range
  Check("range");
  Sites.SetStates(0, 1, ssDoneEarlier);
  Sites.SetKept(1, ssFailed);
  Check("kept again");
  Sites.SetStates(1, 1, ssNotFound);  // a range within the kept ones
  Check("range over a kept one");
  Sites.SetKept(0, ssFailed);
  Sites.Clear();
  Check("clear");
  Sites.Add("http://again");
  Check("add after clear");
}

} // namespace
