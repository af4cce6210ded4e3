#pragma once

// The site list: entries in the order they were added, each with its address and its state
// (control/sitestate.h). Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "control/sitestate.h"

class TSiteList {
public:
  int Count() const { return static_cast<int>(FStates.size()); }
  const std::string& Text(int AIndex) const { return FTexts[static_cast<size_t>(AIndex)]; }
  TSiteState State(int AIndex) const { return FStates[static_cast<size_t>(AIndex)]; }

  void Add(std::string AText);
  void SetText(int AIndex, const std::string& AText);
  // Why the entry's last search failed, or one of its pages did: the message of the last
  // request that failed, "" when none did. Kept apart, since few entries have one.
  const std::string& Reason(int AIndex) const;
  void SetReason(int AIndex, const std::string& AReason);
  void ClearReasons() { FReasons.clear(); }
  void SetState(int AIndex, TSiteState AState);
  // Sets every entry in [AFirst, ALast] to AState.
  void SetStates(int AFirst, int ALast, TSiteState AState);
  void Clear();

  // The first entry at or after every ssNew entry there is; Count() when there is none. Lets the
  // run control find the next waiting site without walking the finished ones again.
  int FirstNew() const;
  // Positions of the entries in ssRunning, in list order.
  const std::set<int>& Running() const { return FRunning; }
  // How many entries are in AState; kept as states change, so asking costs nothing.
  int CountOf(TSiteState AState) const { return FStateCounts[static_cast<size_t>(AState)]; }
  // How many entries are shown under AKind; as cheap as CountOf.
  int KindCount(TSiteKind AKind) const;
  // Entries searched, in this run or an earlier one: neither waiting nor running.
  int DoneCount() const { return Count() - CountOf(ssNew) - CountOf(ssRunning); }

  // The verdict an earlier run gave an entry done earlier, read back from the record of
  // verdicts: ssHomeFound, ssOtherFound, ssNotFound or ssFailed; ssDoneEarlier when none was
  // kept. Any new state of the entry drops it.
  TSiteState Kept(int AIndex) const
  {
    return static_cast<size_t>(AIndex) < FKept.size() && FKept[static_cast<size_t>(AIndex)] != 0
             ? static_cast<TSiteState>(FKept[static_cast<size_t>(AIndex)]) : ssDoneEarlier;
  }
  // Gives the entry at AIndex, done earlier, the verdict AVerdict (one of the four) of that run.
  void SetKept(int AIndex, TSiteState AVerdict);
  // The entry's verdict: its state, or the one kept for it from an earlier run.
  TSiteState Verdict(int AIndex) const { return State(AIndex) == ssDoneEarlier ? Kept(AIndex) : State(AIndex); }
  // Whether the entry is shown under AKind: by its state, and one done earlier also by the verdict
  // kept for it.
  bool OfKind(int AIndex, TSiteKind AKind) const { return ::OfKind(Verdict(AIndex), AKind); }

private:
  // Adding never moves the addresses there are: a list of a hundred thousand that grew by moving
  // them all to a block twice the size held the window for a frame and more.
  std::deque<std::string> FTexts;
  // The states side by side, apart from the addresses: a walk over a million of them (choosing a
  // kind) reads 4 MB in order instead of every entry's place in the deque.
  std::vector<TSiteState> FStates;
  std::set<int> FRunning;
  std::unordered_map<int, std::string> FReasons;
  mutable int FNewHint = 0;  // no entry before it is ssNew
  std::array<int, SiteIconCount> FStateCounts{};  // by state value
  // Kept verdicts by position (0: none), as long as the last entry given one: a list with none
  // has none of it.
  std::vector<uint8_t> FKept;
  std::array<int, SiteIconCount> FKeptCounts{};  // by the verdict kept
  int FKeptTotal = 0;

  void DropKept(int AIndex);
  void DropKept(int AFirst, int ALast);
};
