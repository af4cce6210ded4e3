#pragma once

// tgetweb searches one site on a thread of its own: it fetches the home page and, when that
// holds no "@", the pages the home page links to, one at a time, and saves the first page that
// holds an "@" as SaveDir + file name. Its outcome is the state word it leaves in its slot
// ("get", "bad", "email", "semail"). It shows its progress on its slot's worker line through the
// synchronous hand-off, and it destroys itself after its end handler has run on the main thread.
//
// Create and start it on the main thread, which must run a Qt event loop; nothing else of it is
// to be called from outside.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QThread>

#include "platform/httpclient.h"
#include "search/handoff.h"
#include "search/workerdisplay.h"

// Blanks a status text whose first "valid" (in any case) begins at its third byte or later, as
// an "invalid" in an error message does.
void ApplyValidFilter(std::string& AText);

// How long a worker pauses before its second home-page attempt, and its HTTP client's limits.
struct TWorkerTimings {
  std::chrono::milliseconds RetryPause{5000};
  THttpLimits Limits;
};

class tgetweb : public QThread {
  Q_OBJECT

public:
  using TEndHandler = std::function<void(tgetweb* AWorker)>;

  // Binds AOnEnd (run on the main thread after the body has returned, before the worker is
  // destroyed), then starts the thread.
  tgetweb(const std::string& ASiteUrl, TStatusLine* AStatusBar, TProgressBar* AProgressBar,
          int32_t ASlot, const std::string& AFileName, TEndHandler AOnEnd);
  ~tgetweb() override;

  int32_t Slot() const { return FSlot; }

  // Test seam: shorter waits for the suite. The program never calls this; it keeps the
  // defaults of TWorkerTimings.
  static void SetTimingsForTests(const TWorkerTimings& ATimings);
  static TWorkerTimings Timings();

protected:
  void run() override;

private:
  void Execute();
  bool TryGet(const std::string& AUrl, std::string& ABody, std::string& AError);
  void FailRequest(const std::string& AError);
  void RecordState(const char* AWord);
  void ShowStatus();
  void SavePage(const std::string& ABody, const char* AWord);

  void HttpStatus(const std::string& AText);
  void HttpWorkBegin(int64_t AExpectedSize);
  void HttpWork(int64_t ACount);
  void HttpWorkEnd();
  void ShowProgress();
  // The display steps themselves; on the main thread, while the worker waits.
  void ShowProgressNow();
  void ReadProgressNow();
  // Runs AStep on the main thread and waits for it; an exception it throws is rethrown here.
  void Synchronize(const std::function<void()>& AStep);

  int32_t FWorkMax = 0;
  std::string FStatusText;
  int32_t FWorkPos = 0;
  int32_t FBarMax = 0;
  std::unique_ptr<THttpClient> FHttp;
  std::vector<std::string> FLinks;
  int32_t FSlot;
  std::string FState;
  TStatusLine* FStatusBar;
  TProgressBar* FProgressBar;
  std::string FFileName;
  std::string FSiteUrl;
  std::string FPageUrl;
  std::string FHost;
  std::string FBasePath;

  THandOff FHandOff;
  TEndHandler FOnEnd;
  TWorkerTimings FTimings;
};
