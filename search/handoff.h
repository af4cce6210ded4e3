#pragma once

// The synchronous hand-off: a worker thread has a step run on the main thread and sleeps until
// it has run. Steps handed over by many workers at once are served by one call on the main
// thread, in the order they came. Create a THandOff on the main thread, which must run a Qt
// event loop, and destroy it there once its worker has ended; Run is for its worker only.
//
// Run rethrows on the worker whatever the step threw on the main thread: no exception crosses
// the event loop.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

#include <QObject>

class THandOff : public QObject {
  Q_OBJECT

public:
  THandOff();

  // Runs AStep on the main thread and waits for it. A worker has at most one step handed over
  // at a time, so its steps run in the order it handed them over.
  void Run(const std::function<void()>& AStep);

  // Steps run through any hand-off so far, for the benchmarks' probe. Main thread only.
  static uint64_t Count();

private slots:
  // Runs the steps handed over since the last call, whichever workers they are of.
  void RunPendingSteps();

private:
  void RunPendingStep();

  const std::function<void()>* FPendingStep = nullptr;
  std::exception_ptr FPendingError;
  std::atomic<int> FStepDone{0};  // set by the main thread once the pending step has run
};
