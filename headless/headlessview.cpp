#include "headless/headlessview.h"

#include <cerrno>

#include <unistd.h>

#include "control/runcontrol.h"
#include "control/sitestate.h"
#include "headless/terminal.h"
#include "search/workertexts.h"

namespace {

using namespace std::chrono_literals;

// One line on stderr in one write.
void ProgressLine(const std::string& AText)
{
  WriteAllTo(STDERR_FILENO, TerminalText(AText, true) + '\n');
}

} // namespace

void THeadlessLine::SetText(const std::string& AText)
{
  if (AText == FText)
    return;
  FText = AText;
  const TWorkerTextKind Kind = KindOf(AText);
  if (Kind == TWorkerTextKind::Other) {
    // Held texts go out first, so a transfer's last count is neither lost nor printed after what
    // followed it.
    Flush();
    Print(AText);
    return;
  }
  const auto Now = std::chrono::steady_clock::now();
  if (Now - FLastTransferLine >= 1s) {
    FLastTransferLine = Now;
    // This newer line replaces the held ones: after a line at 0 s, counts at 0.4 and 0.8 s are
    // held in turn, and one at 1.1 s prints alone.
    FHeldCount.clear();
    FHeldTransfer.clear();
    Print(AText);
  } else if (Kind == TWorkerTextKind::ByteCount) {
    FHeldCount = AText;
  } else {
    FHeldTransfer = AText;
  }
}

void THeadlessLine::Flush()
{
  // A transfer's count comes before its end.
  for (std::string* Held : {&FHeldCount, &FHeldTransfer}) {
    if (!Held->empty())
      Print(*Held);
    Held->clear();
  }
}

void THeadlessLine::Print(const std::string& AText)
{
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

void THeadlessView::ImportEnded(const std::string& AError)
{
  FImportError = AError;
  if (OnImportEnded)
    OnImportEnded();
}

void THeadlessView::VerdictApplied(int APosition, TSiteState AState, const std::string& AAddress)
{
  if (WriteAllTo(STDOUT_FILENO, std::to_string(APosition) + '\t' + SiteStateRow(AState).Name + '\t' +
                                    TerminalText(AAddress) + '\n') ||
      errno != EPIPE || FOutputClosed)
    return;
  FOutputClosed = true;
  if (OnOutputClosed)
    OnOutputClosed();
}

void THeadlessView::RunEnded()
{
  if (OnRunEnded)
    OnRunEnded();
}

void PrintSummary(const TRunControl& AControl)
{
  WriteAllTo(STDOUT_FILENO, RunEndBody(AControl.Tallies(), CurrentId) + '\n' +
                             TerminalText(AControl.MainStatus(), true) + '\n');
}
