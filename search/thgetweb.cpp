#include "search/thgetweb.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <exception>
#include <thread>
#include <utility>

#include "platform/bytetext.h"
#include "platform/fileio.h"
#include "platform/tsan.h"
#include "search/pagetext.h"
#include "search/workerthreads.h"
#include "search/workertexts.h"
#include "settings/funsorq.h"

namespace {

// Set only by the test seam, before any worker starts; read on the main thread in the
// constructor.
TWorkerTimings GTimings;

// When each slot's line may change next, in ticks of the timings' clock, as its last worker
// left it: the pace is the line's, so a worker that follows another on a line does not change
// it twice in a frame. One worker at a time uses a slot's.
std::array<std::atomic<std::chrono::steady_clock::rep>, SlotCount> GLineNext{};

int32_t ClampToInt32(int64_t AValue)
{
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, INT32_MIN, INT32_MAX));
}

} // namespace

void tgetweb::SetTimingsForTests(const TWorkerTimings& ATimings)
{
  GTimings = ATimings;
  // Times of another clock mean nothing on this one.
  for (auto& Next : GLineNext)
    Next.store(0, std::memory_order_relaxed);
}

TWorkerTimings tgetweb::Timings()
{
  return GTimings;
}

tgetweb::tgetweb(const std::string& ASiteUrl, TStatusLine* AStatusBar,
                 TProgressBar* AProgressBar, int32_t ASlot, const std::string& AFileName,
                 TEndHandler AOnEnd)
  : FSlot(ASlot), FStatusBar(AStatusBar), FProgressBar(AProgressBar), FFileName(AFileName),
    FSaveDir(SaveDir.Get()), FSiteUrl(ASiteUrl), FOnEnd(std::move(AOnEnd)), FTimings(GTimings)
{
  setObjectName(QStringLiteral("tgetweb"));
  // The end handler is bound before the body can end.
  TsanRelease(this);
  RunOnWorkerThread([this](THttpContext& AContext) { Run(AContext); }, [this] { PostEnd(); });
}

tgetweb::~tgetweb() = default;

void tgetweb::Run(THttpContext& AContext)
{
  TsanAcquire(this);
  FNextHandOff = std::chrono::steady_clock::time_point(
    std::chrono::steady_clock::duration(LineNext().load(std::memory_order_relaxed)));
  try {
    FHttp = std::make_unique<THttpClient>(AContext);
    FHttp->SetLimits(FTimings.Limits);
    FHttp->SetEvents({
      [this](const std::string& AText) { HttpStatus(AText); },
      [this](int64_t ASize) { HttpWorkBegin(ASize); },
      [this](int64_t ACount) { HttpWork(ACount); },
      [this] { HttpWorkEnd(); },
    });
    Execute();
    FlushProgress();
  } catch (...) {
    // An error outside a request ends the worker; its slot keeps the state recorded so far.
  }
  // The client goes on the thread that used it, and leaves the thread's context unconnected.
  FHttp.reset();
}

void tgetweb::PostEnd()
{
  TsanRelease(this);
  // The worker lives on the main thread, so this runs there. Invoked by name, so that Qt builds
  // the call and we hand it nothing (ThreadSanitizer cannot see Qt's own locks). From here on
  // the main thread may destroy the worker: this thread touches it no more.
  QMetaObject::invokeMethod(this, "Ended", Qt::QueuedConnection);
}

void tgetweb::Ended()
{
  TsanAcquire(this);
  if (FOnEnd)
    FOnEnd(this);
  deleteLater();
}

void tgetweb::Execute()
{
  std::string Body;
  std::string Error;
  if (TryGet(FSiteUrl, Body, Error)) {
    RecordState("get");
  } else {
    RecordState("bad");
    FStatusText = RetryText();
    ShowStatus();
    std::this_thread::sleep_for(FTimings.RetryPause);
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

// One GET; on failure the previous body stays and AError holds the message. The line's last
// change of a request that succeeded is shown before the worker goes on.
bool tgetweb::TryGet(const std::string& AUrl, std::string& ABody, std::string& AError)
{
  try {
    std::string Body = FHttp->Get(AUrl);
    FHeldCount.reset();
    FlushProgress();
    ABody = std::move(Body);
    return true;
  } catch (const std::exception& E) {
    AError = E.what();
    ShowHeldCount();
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

// The worker's own texts (the retry notice, a failure) end a request: always shown.
void tgetweb::ShowStatus()
{
  ApplyValidFilter(FStatusText);
  ShowProgressNow();
}

// Saves a page that holds an "@". A page that cannot be written is no result: the site counts
// as failed and the status line says why.
void tgetweb::SavePage(const std::string& ABody, const char* AWord)
{
  FState = AWord;
  try {
    SaveTextFile(ABody, FSaveDir + FFileName);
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
  FHeldCount.reset();
  FWorkPos = 0;
  FWorkMax = ClampToInt32(AExpectedSize);
  if (AExpectedSize > 0)
    FStatusText = PageSizeText(AExpectedSize);
  ApplyValidFilter(FStatusText);
  ShowProgress();
}

void tgetweb::HttpWork(int64_t ACount)
{
  // The bar's maximum is the one this transfer's work begin set: only this worker writes its
  // line, so it needs no reading back from the main thread.
  FBarMax = FWorkMax;
  if (FBarMax <= 0) {
    FStatusText = ReceivedText(ACount);
  } else {
    FStatusText = ReceivedOfText(ACount, FBarMax);
    FWorkPos = ClampToInt32(ACount);
  }
  ApplyValidFilter(FStatusText);
  if (ACount <= static_cast<int64_t>(MaxPageBytes)) {
    // This count takes the place of a held one.
    FHeldCount.reset();
    ShowProgress();
    if (FHeld)
      FHeldCount = Line();
    return;
  }
  // The count that cut the page off is shown before the transfer fails.
  FHeldCount.reset();
  ShowProgressNow();
  throw EHttpError("");
}

void tgetweb::HttpWorkEnd()
{
  FStatusText = TransferEndText();
  FWorkPos = 0;
  ShowProgress();
}

void tgetweb::ShowProgress()
{
  const auto Now = FTimings.Clock();
  if (Now < FNextHandOff) {
    FHeld = true;
    return;
  }
  // A held count is not overtaken by a later text of its transfer (its end, a status): it goes
  // first, and the change waits for the next hand-off.
  if (const std::optional<TLine> Count = std::exchange(FHeldCount, std::nullopt)) {
    HandOffLine(*Count, Now);
    FHeld = true;
    return;
  }
  HandOffLine(Line(), Now);
}

void tgetweb::ShowProgressNow()
{
  HandOffLine(Line(), FTimings.Clock());
}

void tgetweb::FlushProgress()
{
  if (FHeld)
    ShowProgressNow();
}

// A request failed: the count its transfer reached (the one that cut a page off, say) is seen
// before the failure text, though it was held back. The request's own error is what counts:
// one of this hand-off is not heard.
void tgetweb::ShowHeldCount()
{
  const std::optional<TLine> Count = std::exchange(FHeldCount, std::nullopt);
  if (!Count)
    return;
  try {
    HandOffLine(*Count, FTimings.Clock());
  } catch (...) {
  }
  FHeld = true;  // the line as it is now still waits
}

tgetweb::TLine tgetweb::Line() const
{
  return {FStatusText, FWorkPos, FWorkMax};
}

void tgetweb::HandOffLine(const TLine& ALine, std::chrono::steady_clock::time_point ANow)
{
  Synchronize([this, &ALine] {
    FStatusBar->SetText(ALine.Text);
    FProgressBar->SetPosition(ALine.Position);
    FProgressBar->SetMax(ALine.Max);
  });
  FHeld = false;
  FNextHandOff = ANow + FTimings.Frame;
  LineNext().store(FNextHandOff.time_since_epoch().count(), std::memory_order_relaxed);
}

std::atomic<std::chrono::steady_clock::rep>& tgetweb::LineNext() const
{
  return GLineNext[static_cast<size_t>(std::clamp(FSlot, 0, SlotCount - 1))];
}

void tgetweb::Synchronize(const std::function<void()>& AStep)
{
  FHandOff.Run(AStep);
}
