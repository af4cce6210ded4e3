#pragma once

// tgetweb searches one site, on one of the kept worker threads (search/workerthreads.h): it
// fetches the home page and, when that holds no "@", the pages the home page links to, one at a
// time, and saves the first page that holds an "@" as file name in the save directory of the
// list it was started for (SaveDir when it was made: an import meanwhile names the folder of
// another list, whose own pages bear the same names). Its outcome is the state word it leaves in its slot
// ("get", "bad", "email", "semail"). It shows its progress on its slot's worker line through the
// synchronous hand-off, at most once a frame: a change in between waits in the worker and goes
// with the next hand-off, and the line's last change before a request ends or fails, and
// before the worker ends, is always handed off, so the line settles on what the worker showed
// last. It destroys itself after its end handler has run on the main thread.
//
// Create and start it on the main thread, which must run a Qt event loop; nothing else of it is
// to be called from outside.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "platform/httpclient.h"
#include "search/handoff.h"
#include "search/workerdisplay.h"

// Blanks a status text whose first "valid" (in any case) begins at its third byte or later, as
// an "invalid" in an error message does.
void ApplyValidFilter(std::string& AText);

// How long a worker pauses before its second home-page attempt, its HTTP client's limits, and
// the pace of its line: a change is handed to the main thread only when the last hand-off is
// at least a frame old (read on Clock), else it waits in the worker for the next one.
struct TWorkerTimings {
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  std::chrono::milliseconds RetryPause{5000};
  THttpLimits Limits;
  std::chrono::milliseconds Frame{16};
  TClock Clock = &std::chrono::steady_clock::now;
};

class tgetweb : public QObject {
  Q_OBJECT

public:
  using TEndHandler = std::function<void(tgetweb* AWorker)>;

  // Binds AOnEnd (run on the main thread after the body has returned, before the worker is
  // destroyed), then hands the worker to a worker thread.
  tgetweb(const std::string& ASiteUrl, TStatusLine* AStatusBar, TProgressBar* AProgressBar,
          int32_t ASlot, const std::string& AFileName, TEndHandler AOnEnd);
  ~tgetweb() override;

  int32_t Slot() const { return FSlot; }

  // Test seam: shorter waits for the suite. The program never calls this; it keeps the
  // defaults of TWorkerTimings.
  static void SetTimingsForTests(const TWorkerTimings& ATimings);
  static TWorkerTimings Timings();

private slots:
  // The end notification, on the main thread.
  void Ended();

private:
  // The body, on the worker thread; AContext is that thread's.
  void Run(THttpContext& AContext);
  // After the body, on its thread once that is free for the next worker: the end notification.
  void PostEnd();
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
  // What the line shows: the status text, then the bar's position and maximum.
  struct TLine {
    std::string Text;
    int32_t Position;
    int32_t Max;
  };
  TLine Line() const;
  // A change of the line: handed off when the last hand-off is a frame old, else held.
  void ShowProgress();
  // Hands the line off now, held change or not.
  void ShowProgressNow();
  // Hands off a held change, if any.
  void FlushProgress();
  void ShowHeldCount();
  // Shows ALine on the worker's line: on the main thread, while the worker waits.
  void HandOffLine(const TLine& ALine, std::chrono::steady_clock::time_point ANow);
  // When this worker's line may change next, as the workers of its slot leave it.
  std::atomic<std::chrono::steady_clock::rep>& LineNext() const;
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
  std::string FSaveDir;  // SaveDir as it stood when the worker was made
  std::string FSiteUrl;
  std::string FPageUrl;
  std::string FHost;
  std::string FBasePath;

  THandOff FHandOff;
  TEndHandler FOnEnd;
  TWorkerTimings FTimings;
  bool FHeld = false;  // a change of the line waits for the next hand-off
  std::optional<TLine> FHeldCount;  // the transfer's last count, if it was held back
  std::chrono::steady_clock::time_point FNextHandOff;
};
