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
      Count += CountOf(Row.State);
  return Count;
}

void TSiteList::SetText(int AIndex, const std::string& AText)
{
  FTexts[static_cast<size_t>(AIndex)] = AText;
}

const std::string& TSiteList::Reason(int AIndex) const
{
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
}

int TSiteList::FirstNew() const
{
  while (FNewHint < Count() && State(FNewHint) != ssNew)
    ++FNewHint;
  return FNewHint;
}
