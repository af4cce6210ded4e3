#include "control/sitelist.h"

void TSiteList::Add(std::string AText)
{
  FTexts.push_back(std::move(AText));
  FStates.push_back(ssNew);
  ++FStateCounts[ssNew];
}

int TSiteList::KindCount(TSiteKind AKind) const
{
  if (AKind == TSiteKind::All)
    return Count();
  int Count = 0;
  for (const TSiteStateRow& Row : SiteStates)
    if (Row.Kind == AKind)
      Count += CountOf(Row.State) + FKeptCounts[static_cast<size_t>(Row.State)];
  return Count;
}

void TSiteList::SetKept(int AIndex, TSiteState AVerdict)
{
  const auto At = static_cast<size_t>(AIndex);
  if (State(AIndex) != ssDoneEarlier || !IsVerdict(AVerdict))
    return;
  if (FKept.size() <= At)
    FKept.resize(static_cast<size_t>(Count()), 0);
  if (FKept[At] != 0) {
    --FKeptCounts[FKept[At]];
    --FKeptTotal;
  }
  FKept[At] = static_cast<uint8_t>(AVerdict);
  ++FKeptCounts[static_cast<size_t>(AVerdict)];
  ++FKeptTotal;
}

void TSiteList::DropKept(int AIndex)
{
  const auto At = static_cast<size_t>(AIndex);
  if (At >= FKept.size() || FKept[At] == 0)
    return;
  --FKeptCounts[FKept[At]];
  --FKeptTotal;
  FKept[At] = 0;
}

void TSiteList::DropKept(int AFirst, int ALast)
{
  if (FKeptTotal == 0)
    return;
  if (AFirst <= 0 && static_cast<size_t>(ALast) + 1 >= FKept.size()) {
    FKept.clear();
    FKeptCounts = {};
    FKeptTotal = 0;
    return;
  }
  for (int I = AFirst; I <= ALast; ++I)
    DropKept(I);
}

void TSiteList::SetText(int AIndex, const std::string& AText)
{
  FTexts[static_cast<size_t>(AIndex)] = AText;
}

const std::string& TSiteList::Reason(int AIndex) const
{
  // Static, so that the returned reference outlives the call.
  static const std::string None;
  const auto Found = FReasons.find(AIndex);
  return Found == FReasons.end() ? None : Found->second;
}

void TSiteList::SetReason(int AIndex, const std::string& AReason)
{
  if (AReason.empty())
    FReasons.erase(AIndex);
  else
    FReasons[AIndex] = AReason;
}

void TSiteList::SetState(int AIndex, TSiteState AState)
{
  DropKept(AIndex);
  TSiteState& State = FStates[static_cast<size_t>(AIndex)];
  if (State == ssRunning)
    FRunning.erase(AIndex);
  --FStateCounts[static_cast<size_t>(State)];
  ++FStateCounts[static_cast<size_t>(AState)];
  State = AState;
  if (AState == ssRunning)
    FRunning.insert(AIndex);
  if (AState == ssNew && AIndex < FNewHint)
    FNewHint = AIndex;
}

void TSiteList::SetStates(int AFirst, int ALast, TSiteState AState)
{
  if (AFirst > ALast)
    return;
  DropKept(AFirst, ALast);
  if (AState == ssRunning || !FRunning.empty()) {
    for (int I = AFirst; I <= ALast; ++I)
      SetState(I, AState);
    return;
  }
  // No entry is running and none is to be: the states alone change (a million in one pass).
  const auto End = FStates.begin() + ALast + 1;
  for (auto It = FStates.begin() + AFirst; It != End; ++It) {
    --FStateCounts[static_cast<size_t>(*It)];
    *It = AState;
  }
  FStateCounts[static_cast<size_t>(AState)] += ALast - AFirst + 1;
  if (AState == ssNew && AFirst < FNewHint)
    FNewHint = AFirst;
}

void TSiteList::Clear()
{
  FTexts.clear();
  FStates.clear();
  FRunning.clear();
  FReasons.clear();
  FNewHint = 0;
  FStateCounts = {};
  FKept.clear();
  FKeptCounts = {};
  FKeptTotal = 0;
}

int TSiteList::FirstNew() const
{
  // The hint only moves forward here; Add need not touch it, as a new entry lands at or after it.
  while (FNewHint < Count() && State(FNewHint) != ssNew)
    ++FNewHint;
  return FNewHint;
}
