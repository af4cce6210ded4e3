#include "headless/headlessview.h"

#include <iostream>

#include "control/runcontrol.h"

namespace {

// One line on stderr in one write: stderr is unbuffered, and each << would be a system call of
// its own, several per progress line.
void ProgressLine(const std::string& AText)
{
  std::string Line;
  Line.reserve(AText.size() + 1);
  Line.append(AText).push_back('\n');
  std::cerr.write(Line.data(), static_cast<std::streamsize>(Line.size()));
}

} // namespace

void THeadlessLine::SetText(const std::string& AText)
{
  if (AText == FText)
    return;
  FText = AText;
  if (AText.empty() || AText.starts_with("已取") || AText.starts_with("取得"))
    return;
  ProgressLine("线程" + std::to_string(FSlot + 1) + ": " + AText);
}

THeadlessView::THeadlessView()
{
  for (int I = 0; I < SlotCount; ++I)
    FLines[static_cast<size_t>(I)].SetSlot(I);
}

void THeadlessView::ShowMainStatus(const std::string& AText)
{
  ProgressLine(AText);
}

void THeadlessView::ShowSiteCount(const std::string& AText)
{
  ProgressLine(AText);
}

void THeadlessView::ShowEarlierCount(const std::string& AText)
{
  ProgressLine(AText);
}

void THeadlessView::ShowSearchedCount(const std::string& AText)
{
  ProgressLine(AText);
}

void THeadlessView::ShowMessage(const std::string& AText)
{
  ProgressLine(AText);
}

void THeadlessView::VerdictApplied(int APosition, TSiteState AState, const std::string& AAddress)
{
  std::cout << APosition << '\t' << SiteStateName(AState) << '\t' << AAddress << '\n' << std::flush;
}

void THeadlessView::RunEnded()
{
  if (OnRunEnded)
    OnRunEnded();
}

void PrintSummary(const TRunControl& AControl)
{
  for (const TVerdict& Verdict : Verdicts)
    std::cout << TallyText(Verdict.Tally, AControl.Tally(Verdict.Tally)) << '\n';
  std::cout << SearchedCountText(CurrentId) << '\n' << AControl.MainStatus() << '\n' << std::flush;
}
