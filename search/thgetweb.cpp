#include "search/thgetweb.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/bytetext.h"
#include "platform/fileio.h"
#include "platform/flagwait.h"
#include "platform/tsan.h"
#include "search/pagetext.h"
#include "settings/funsorq.h"

namespace {

// Set only by the test seam, before any worker starts; read on the main thread in the
// constructor.
TWorkerTimings GTimings;

// Main thread only.
uint64_t GHandOffs = 0;

// Workers waiting for their step, in the order they handed it over. A worker that finds the
// list empty posts the one call that runs the whole list, so the main thread wakes once for all
// the steps handed over meanwhile.
std::mutex GStepsLock;
std::vector<tgetweb*> GSteps;

int32_t ClampToInt32(int64_t AValue)
{
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, INT32_MIN, INT32_MAX));
}

} // namespace

void tgetweb::SetTimingsForTests(const TWorkerTimings& ATimings)
{
  GTimings = ATimings;
}

TWorkerTimings tgetweb::Timings()
{
  return GTimings;
}

uint64_t tgetweb::HandOffs()
{
  return GHandOffs;
}

tgetweb::tgetweb(const std::string& ASiteUrl, TStatusLine* AStatusBar,
                 TProgressBar* AProgressBar, int32_t ASlot, const std::string& AFileName,
                 TEndHandler AOnEnd)
  : FHttp(std::make_unique<THttpClient>()), FSlot(ASlot), FStatusBar(AStatusBar),
    FProgressBar(AProgressBar), FFileName(AFileName), FSiteUrl(ASiteUrl),
    FOnEnd(std::move(AOnEnd)), FTimings(GTimings)
{
  FHttp->SetLimits(FTimings.Limits);
  FHttp->SetEvents({
    [this](const std::string& AText) { HttpStatus(AText); },
    [this](int64_t ASize) { HttpWorkBegin(ASize); },
    [this](int64_t ACount) { HttpWork(ACount); },
    [this] { HttpWorkEnd(); },
  });
  // The worker object lives on the main thread, so this runs there once the body has returned;
  // the end handler is bound before the thread can end.
  connect(this, &QThread::finished, this, [this] {
    TsanAcquire(this);
    if (FOnEnd)
      FOnEnd(this);
    deleteLater();
  });
  setObjectName(QStringLiteral("tgetweb"));
  TsanRelease(this);
  start();
}

tgetweb::~tgetweb() = default;

void tgetweb::run()
{
  TsanAcquire(this);
  try {
    Execute();
  } catch (...) {
    // An error outside a request ends the worker; its slot keeps the state recorded so far.
  }
  // The end handler must not outlive the thread's use of the client.
  FHttp.reset();
  TsanRelease(this);
}

void tgetweb::Execute()
{
  std::string Body;
  std::string Error;
  if (TryGet(FSiteUrl, Body, Error)) {
    RecordState("get");
  } else {
    RecordState("bad");
    FStatusText = "5秒种后再试一次";
    ShowStatus();
    QThread::msleep(static_cast<unsigned long>(FTimings.RetryPause.count()));
  }

  if (FState == "bad") {
    FHttp->SetProtocolVersion(THttpVersion::Http10);
    if (!TryGet(FSiteUrl, Body, Error)) {
      FailRequest(Error);
      return;
    }
    RecordState("get");
  }

  if (Body.find('@') != std::string::npos) {
    SavePage(Body, "email");
    return;
  }

  FLinks = ExtractLinks(Body);
  TSiteParts Parts = SplitSiteUrl(FSiteUrl);
  FHost = std::move(Parts.Host);
  FBasePath = std::move(Parts.BasePath);

  for (const std::string& Target : FLinks) {
    if (Target.starts_with("http:"))
      FPageUrl = Target;
    else if (Target.starts_with("/"))
      FPageUrl = FHost + Target;
    else
      FPageUrl = FBasePath + "/" + Target;

    if (!TryGet(FPageUrl, Body, Error)) {
      FailRequest(Error);
      continue;
    }
    RecordState("get");
    if (Body.find('@') != std::string::npos) {
      SavePage(Body, "semail");
      return;
    }
  }
}

// One GET; on failure the previous body stays and AError holds the message.
bool tgetweb::TryGet(const std::string& AUrl, std::string& ABody, std::string& AError)
{
  try {
    ABody = FHttp->Get(AUrl);
    return true;
  } catch (const std::exception& E) {
    AError = E.what();
    return false;
  }
}

void tgetweb::FailRequest(const std::string& AError)
{
  Slots[static_cast<size_t>(FSlot)].LastError = AError;
  FStatusText = AError;
  RecordState("bad");
  ShowStatus();
}

void tgetweb::RecordState(const char* AWord)
{
  FState = AWord;
  Slots[static_cast<size_t>(FSlot)].State = FState;
}

void tgetweb::ShowStatus()
{
  ApplyValidFilter(FStatusText);
  ShowProgress();
}

// Saves a page that holds an "@". A page that cannot be written is no result: the site counts
// as failed and the status line says why.
void tgetweb::SavePage(const std::string& ABody, const char* AWord)
{
  FState = AWord;
  try {
    SaveTextFile(ABody, SaveDir.Get() + FFileName);
  } catch (const std::exception& E) {
    FailRequest(E.what());
    return;
  }
  Slots[static_cast<size_t>(FSlot)].State = FState;
}

void ApplyValidFilter(std::string& AText)
{
  size_t At = LowerCase(AText).find("valid");
  if (At != std::string::npos && At >= 2)
    AText.clear();
}

void tgetweb::HttpStatus(const std::string& AText)
{
  FStatusText = AText;
  ApplyValidFilter(FStatusText);
  ShowProgress();
}

void tgetweb::HttpWorkBegin(int64_t AExpectedSize)
{
  FWorkPos = 0;
  FWorkMax = ClampToInt32(AExpectedSize);
  if (AExpectedSize > 0)
    FStatusText = "网页大小:" + std::to_string(AExpectedSize) + "字节";
  ApplyValidFilter(FStatusText);
  ShowProgress();
}

void tgetweb::HttpWork(int64_t ACount)
{
  // ReadProgress and ShowProgress in one hand-off: the worker line is read and written as
  // before, in the same order, and nothing of this worker's comes between the two.
  Synchronize([this, ACount] {
    ReadProgressNow();
    if (FBarMax <= 0) {
      FStatusText = "取得" + std::to_string(ACount) + "字节";
    } else {
      FStatusText = "已取" + std::to_string(ACount) + "字节/共" + std::to_string(FBarMax) + "字节";
      FWorkPos = ClampToInt32(ACount);
    }
    ApplyValidFilter(FStatusText);
    ShowProgressNow();
  });
  if (ACount > PageLimit)
    throw EHttpError("");
}

void tgetweb::HttpWorkEnd()
{
  FStatusText = "取毕";
  FWorkPos = 0;
  ShowProgress();
}

void tgetweb::ShowProgress()
{
  Synchronize([this] { ShowProgressNow(); });
}

void tgetweb::ShowProgressNow()
{
  FStatusBar->SetText(FStatusText);
  FProgressBar->SetPosition(FWorkPos);
  FProgressBar->SetMax(FWorkMax);
}

void tgetweb::ReadProgressNow()
{
  FBarMax = FProgressBar->Max();
}

// The step goes through members, so that nothing the worker builds after its release is read
// on the main thread before the matching acquire. The worker sleeps until the main thread has
// run the step; it has at most one step handed over at a time, so its steps run in order.
void tgetweb::Synchronize(const std::function<void()>& AStep)
{
  FPendingStep = &AStep;
  FPendingError = nullptr;
  FStepDone.store(0, std::memory_order_relaxed);
  TsanRelease(this);
  bool First;
  {
    std::lock_guard<std::mutex> Guard(GStepsLock);
    First = GSteps.empty();
    GSteps.push_back(this);
  }
  // Invoked by name, so that Qt builds the call and we hand it nothing (ThreadSanitizer cannot
  // see Qt's own locks). This worker outlives the call: its own step waits for it.
  if (First)
    QMetaObject::invokeMethod(this, "RunPendingSteps", Qt::QueuedConnection);
  WaitWhileFlagIs(FStepDone, 0);
  TsanAcquire(this);
  FPendingStep = nullptr;
  if (FPendingError)
    std::rethrow_exception(std::exchange(FPendingError, nullptr));
}

void tgetweb::RunPendingSteps()
{
  // Taken out whole: a step that runs an event loop of its own may come back here.
  std::vector<tgetweb*> Batch;
  {
    std::lock_guard<std::mutex> Guard(GStepsLock);
    Batch.swap(GSteps);
  }
  for (tgetweb* Worker : Batch)
    Worker->RunPendingStep();
}

// The worker object outlives the wake-up: it is destroyed on the main thread, after its end.
void tgetweb::RunPendingStep()
{
  TsanAcquire(this);
  ++GHandOffs;
  try {
    (*FPendingStep)();
  } catch (...) {
    FPendingError = std::current_exception();
  }
  TsanRelease(this);
  FStepDone.store(1, std::memory_order_release);
  WakeFlagWaiters(FStepDone);
}
