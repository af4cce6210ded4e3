#pragma once

// A run control with a view that records what it shows, for suites that run whole lists of
// sites: verdicts by position, each worker line's texts, the main status line.

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "control/runcontrol.h"
#include "search/thgetweb.h"
#include "settings/funsorq.h"
#include "tests/eventloop.h"

class TRecordingLine : public TStatusLine, public TProgressBar {
public:
  void SetText(const std::string& AText) override
  {
    EXPECT_TRUE(OnMainThread());
    // Running byte counts come by the thousand; the rest tells what happened. Only the last
    // few are kept, so that a hostile server's millions of events cost the test no memory.
    if (AText.starts_with("已取") || AText.starts_with("取得"))
      return;
    if (Texts.size() == 16)
      Texts.pop_front();
    Texts.push_back(AText);
  }
  void SetPosition(int32_t) override {}
  void SetMax(int32_t AMax) override { FMax = AMax; }
  int32_t Max() const override { return FMax; }

  std::deque<std::string> Texts;

private:
  int32_t FMax = 100;
};

class TRecordingView : public TControlView {
public:
  void ShowMainStatus(const std::string& AText) override { MainStatus.push_back(AText); }
  void ShowSiteCount(const std::string&) override {}
  void ShowRunPanel(int, const std::string&) override {}
  void ShowTally(int, const std::string&) override {}
  void ShowMessage(const std::string& AText) override { Messages.push_back(AText); }
  TStatusLine& WorkerStatusLine(int ASlot) override { return Lines[static_cast<size_t>(ASlot)]; }
  TProgressBar& WorkerProgressBar(int ASlot) override { return Lines[static_cast<size_t>(ASlot)]; }
  void VerdictApplied(int APosition, TSiteState AState, const std::string&) override
  {
    Verdicts[APosition] = AState;
  }

  std::vector<std::string> MainStatus;
  std::vector<std::string> Messages;
  std::map<int, TSiteState> Verdicts;
  std::array<TRecordingLine, SlotCount> Lines;
};

// Puts the shared state back to a program's start, with shorter waits for the worker.
inline void ResetRunState(const std::string& ASaveDir, const THttpLimits& ALimits,
                          std::chrono::milliseconds ARetryPause = std::chrono::milliseconds(20))
{
  AppDir = ASaveDir;
  SaveDir.Set(ASaveDir);
  CurrentId = 0;
  Slots = {};
  tgetweb::SetTimingsForTests(ARetryPause, ALimits);
}

// Runs the main thread's event loop until ADone holds or ALimit has passed. Unlike SpinUntil
// it sleeps in the loop itself, so a worker's hand-off is served at once: runs of tens of
// thousands of requests take seconds, not minutes.
inline bool LoopUntil(const std::function<bool()>& ADone, std::chrono::milliseconds ALimit)
{
  const auto Deadline = std::chrono::steady_clock::now() + ALimit;
  QEventLoop Loop;
  QTimer Poll;
  Poll.setInterval(5);
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    if (ADone() || std::chrono::steady_clock::now() > Deadline)
      Loop.quit();
  });
  Poll.start();
  if (!ADone())
    Loop.exec();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ADone();
}

// Starts the list and runs the event loop until no worker runs and none waits.
inline bool RunToEnd(TRunControl& AControl, std::chrono::milliseconds ALimit)
{
  AControl.Start();
  return LoopUntil([&] { return AControl.RunningWorkers() == 0 && !AControl.HasWaiting(); }, ALimit);
}
