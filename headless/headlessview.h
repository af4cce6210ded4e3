#pragma once

// The run control's view as terminal output: one line per verdict on stdout, the status texts
// and the worker lines' progress on stderr, the summary on stdout at the end. Main thread.

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "control/controlview.h"
#include "settings/funsorq.h"

class TRunControl;

// One worker line: each new status text is a line on stderr, "线程N: text". The texts of a
// transfer (its size, the running byte count, its end) come as fast as a server sends them: of
// those at most one a second is a line, and the newest ones not shown yet come out before the
// next other text, so that the count a page ended at is always seen.
class THeadlessLine : public TStatusLine, public TProgressBar {
public:
  void SetSlot(int ASlot) { FSlot = ASlot; }

  void SetText(const std::string& AText) override;
  void SetPosition(int32_t) override {}
  void SetMax(int32_t AMax) override { FMax = AMax; }
  int32_t Max() const override { return FMax; }

  // Shows the transfer texts held back.
  void Flush();

private:
  void Print(const std::string& AText);

  int FSlot = 0;
  std::string FText;
  int32_t FMax = 100;
  std::chrono::steady_clock::time_point FLastTransferLine;
  std::string FHeldCount;     // the newest byte count not shown
  std::string FHeldTransfer;  // the newest size or end of a transfer not shown
};

class THeadlessView : public TControlView {
public:
  THeadlessView();

  // Called when the run that Start began is over.
  std::function<void()> OnRunEnded;
  // Called once, from inside the verdict whose line found stdout closed (EPIPE): nobody reads
  // the verdicts any more.
  std::function<void()> OnOutputClosed;
  // Called when an import has ended (not one that was stopped).
  std::function<void()> OnImportEnded;
  // What ended the last import before its end, "" when nothing did.
  const std::string& ImportError() const { return FImportError; }

  void ShowMainStatus(const std::string& AText) override;
  void ShowSiteCount(const std::string& AText) override;
  void ShowEarlierCount(const std::string& AText) override;
  void ShowSearchedCount(const std::string& AText) override;
  void ShowTally(TTally, const std::string&) override {}
  void ShowMessage(const std::string& AText) override;
  void ImportEnded(const std::string& AError) override;
  TStatusLine& WorkerStatusLine(int ASlot) override { return FLines[static_cast<size_t>(ASlot)]; }
  TProgressBar& WorkerProgressBar(int ASlot) override { return FLines[static_cast<size_t>(ASlot)]; }
  void VerdictApplied(int APosition, TSiteState AState, const std::string& AAddress) override;
  void WorkerEnded(int ASlot) override { FLines[static_cast<size_t>(ASlot)].Flush(); }
  void RunEnded() override;

private:
  std::array<THeadlessLine, SlotCount> FLines;
  bool FOutputClosed = false;
  std::string FImportError;
};

// The closing lines on stdout: the four tallies, the searched count and the main status text.
void PrintSummary(const TRunControl& AControl);
