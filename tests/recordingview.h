#pragma once

// A view that records what the run control shows, for suites that run lists of sites.

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/runcontrol.h"
#include "search/workertexts.h"
#include "tests/harness.h"

class TRecordingLine : public TStatusLine, public TProgressBar {
public:
  void SetText(const std::string& AText) override
  {
    EXPECT_TRUE(OnMainThread());
    // Running byte counts come by the thousand; the rest tells what happened. Only the last
    // few are kept, so that a hostile server's millions of events cost the test no memory.
    if (KindOf(AText) == TWorkerTextKind::ByteCount)
      return;
    if (Texts.size() == 16)
      Texts.pop_front();
    Texts.push_back(AText);
  }
  void SetPosition(int32_t) override { EXPECT_TRUE(OnMainThread()); }
  void SetMax(int32_t AMax) override { FMax = AMax; }
  int32_t Max() const override { return FMax; }

  std::deque<std::string> Texts;

private:
  int32_t FMax = 100;
};

class TRecordingView : public TControlView {
public:
  void ShowMainStatus(const std::string& AText) override { MainStatus.push_back(AText); }
  void ShowSiteCount(const std::string& AText) override { SiteCount = AText; }
  void ShowEarlierCount(const std::string& AText) override { EarlierCount = AText; }
  void ShowSearchedCount(const std::string& AText) override { SearchedCount = AText; }
  void ShowTally(TTally ATally, const std::string& AText) override { Tallies[static_cast<size_t>(ATally)] = AText; }
  void ShowMessage(const std::string& AText) override { Messages.push_back(AText); }
  void ImportEnded(const std::string& AError) override
  {
    ++ImportsEnded;
    if (!AError.empty())
      Errors.push_back(AError);
  }
  TStatusLine& WorkerStatusLine(int ASlot) override { return Lines[static_cast<size_t>(ASlot)]; }
  TProgressBar& WorkerProgressBar(int ASlot) override { return Lines[static_cast<size_t>(ASlot)]; }
  void SitesChanged(int AFirst, int ALast) override
  {
    if (OnSitesChanged)
      OnSitesChanged(AFirst, ALast);
  }
  void VerdictApplied(int APosition, TSiteState AState, const std::string&) override
  {
    Verdicts[APosition] = AState;
    ++VerdictCount;
  }
  void WorkerEnded(int ASlot) override
  {
    if (OnWorkerEnded)
      OnWorkerEnded(ASlot);
  }
  void RunEnded() override
  {
    ++RunsEnded;
    if (OnRunEnded)
      OnRunEnded();
  }

  std::vector<std::string> MainStatus;
  std::string SiteCount, EarlierCount, SearchedCount;
  std::array<std::string, TallyCount> Tallies;
  std::vector<std::string> Messages;
  std::vector<std::string> Errors;  // what ended an import before its end
  int ImportsEnded = 0;
  std::map<int, TSiteState> Verdicts;  // by position
  int VerdictCount = 0;
  int RunsEnded = 0;
  std::array<TRecordingLine, SlotCount> Lines;
  std::function<void(int AFirst, int ALast)> OnSitesChanged;
  std::function<void(int ASlot)> OnWorkerEnded;
  std::function<void()> OnRunEnded;
};

// Imports AFiles and waits until the import has ended or ALimit has passed: an import larger
// than a slice goes on after Import has returned.
inline bool ImportToEnd(TRunControl& AControl, const std::vector<std::string>& AFiles,
                        std::chrono::milliseconds ALimit = std::chrono::seconds(60))
{
  AControl.Import(AFiles);
  return WaitUntil([&] { return !AControl.ImportUnderWay(); }, ALimit);
}

// Starts the list and waits until the run has ended (AView heard of it) or ALimit has passed.
inline bool RunToEnd(TRunControl& AControl, TRecordingView& AView, std::chrono::milliseconds ALimit)
{
  const int Before = AView.RunsEnded;
  AControl.Start();
  return WaitUntil([&] { return AView.RunsEnded > Before; }, ALimit);
}
