#include "search/handoff.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/flagwait.h"
#include "platform/tsan.h"

namespace {

// Main thread only.
uint64_t GHandOffs = 0;

// Hand-offs waiting for their step to run, in the order they were made. A worker that finds
// the list empty posts the one call that runs the whole list, so the main thread wakes once for
// all the steps handed over meanwhile.
std::mutex GStepsLock;
std::vector<THandOff*> GSteps;

} // namespace

THandOff::THandOff()
{
  setObjectName(QStringLiteral("THandOff"));
}

uint64_t THandOff::Count()
{
  return GHandOffs;
}

// The step goes through members, so that nothing the worker builds after its release is read
// on the main thread before the matching acquire.
void THandOff::Run(const std::function<void()>& AStep)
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
  // see Qt's own locks). This object outlives the call: its own step waits for it.
  if (First)
    QMetaObject::invokeMethod(this, "RunPendingSteps", Qt::QueuedConnection);
  WaitWhileFlagIs(FStepDone, 0);
  TsanAcquire(this);
  FPendingStep = nullptr;
  if (FPendingError)
    std::rethrow_exception(std::exchange(FPendingError, nullptr));
}

void THandOff::RunPendingSteps()
{
  // Taken out whole: a step that runs an event loop of its own may come back here.
  std::vector<THandOff*> Batch;
  {
    std::lock_guard<std::mutex> Guard(GStepsLock);
    Batch.swap(GSteps);
  }
  for (THandOff* HandOff : Batch)
    HandOff->RunPendingStep();
}

// The object outlives the wake-up: it is destroyed on the main thread, after its worker's end.
void THandOff::RunPendingStep()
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
