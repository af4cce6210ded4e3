#pragma once

// The synchronous hand-off: a worker thread has a step run on the main thread and sleeps until
// it has run. Steps handed over by many workers at once are served by one call on the main
// thread, in the order they came. Create a THandOff on the main thread, which must run a Qt
// event loop, and destroy it there once its worker has ended (and waited for its last step);
// Run, Post and Wait are for its worker only.
//
// A worker may also hand a step over and wait for it later (Post, then Wait), so that the main
// thread runs it while the worker waits for something else, the network say. A worker has at
// most one step handed over at a time: Run and Post wait for the one before first.
//
// Run and Wait rethrow on the worker whatever the step threw on the main thread: no exception
// crosses the event loop.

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
  // Hands AStep over to run on the main thread and returns at once; Wait waits for it.
  void Post(std::function<void()> AStep);
  // Waits until the step handed over by Post has run; nothing when none is waiting.
  void Wait();

  // Steps run through any hand-off so far, for the benchmarks' probe. Main thread only.
  static uint64_t Count();

private slots:
  // Runs the steps handed over since the last call, whichever workers they are of.
  void RunPendingSteps();

private:
  void HandOver(const std::function<void()>& AStep);
  void RunPendingStep();

  const std::function<void()>* FPendingStep = nullptr;
  std::function<void()> FPostedStep;  // the step of Post, kept until it has run
  bool FPosted = false;               // the worker's own: a posted step waits for Wait
  std::exception_ptr FPendingError;
  std::atomic<int> FStepDone{0};  // set by the main thread once the pending step has run
};
