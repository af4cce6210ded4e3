/*
 * Checks that steps handed over by worker threads run on the main thread, in order, in batches,
 * and with their exceptions passed back. Workers call Run while the main thread waits in
 * WaitUntil, where the steps get their turn, until an atomic flag or counter shows that the
 * workers are through. The join follows that wait, because joining first would block the thread
 * the steps need. Plain variables that both sides touch are checked after the join.
 */
#include "search/handoff.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "tests/harness.h"

namespace {

using namespace std::chrono_literals;

TEST(HandOff, StepsOfOneWorkerRunInOrderOnTheMainThread)
{
  THandOff HandOff;
  std::vector<int> Ran;  // main thread only
  bool AllOnMain = true;
  std::atomic<bool> Done{false};
  std::thread Worker([&] {
    for (int I = 0; I < 200; ++I)
      HandOff.Run([&, I] {
        AllOnMain = AllOnMain && OnMainThread();
        Ran.push_back(I);
      });
    Done = true;
  });
  const bool Ended = WaitUntil([&] { return Done.load(); });
  // Joined before the assertion, which returns on failure: destroying a joinable std::thread ends
  // the process.
  Worker.join();
  ASSERT_TRUE(Ended);
  ASSERT_EQ(Ran.size(), 200u);
  for (int I = 0; I < 200; ++I)
    EXPECT_EQ(Ran[static_cast<size_t>(I)], I);
  EXPECT_TRUE(AllOnMain);
}

// Counts the queued calls delivered to hand-offs.
class TCallCounter : public QObject {
public:
  int Calls = 0;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::MetaCall && qobject_cast<THandOff*>(AWatched) != nullptr)
      ++Calls;
    // False passes the event on to its receiver, so counting a call does not swallow its steps.
    return false;
  }
};

TEST(HandOff, StepsOfManyWorkersAreServedTogether)
{
  constexpr int Workers = 4;
  std::vector<std::unique_ptr<THandOff>> HandOffs;
  for (int I = 0; I < Workers; ++I)
    HandOffs.push_back(std::make_unique<THandOff>());
  TCallCounter Counter;
  QCoreApplication::instance()->installEventFilter(&Counter);
  // The count is static and may include earlier tests, so only the difference is compared.
  const uint64_t Before = THandOff::Count();

  std::atomic<int> Handing{0};
  std::atomic<int> Finished{0};
  // The expected results are 0, 10, 20 and 30, so -1 betrays a step that never ran, even for
  // worker 0.
  std::vector<int> Results(Workers, -1);
  std::vector<std::thread> Threads;
  for (int I = 0; I < Workers; ++I)
    Threads.emplace_back([&, I] {
      int Result = -1;
      ++Handing;
      HandOffs[static_cast<size_t>(I)]->Run([&Result, I] { Result = I * 10; });
      // Read right after Run, so this also checks that Run returns only once its step has run.
      Results[static_cast<size_t>(I)] = Result;
      ++Finished;
    });
  // The main thread serves nothing until every worker has handed its step over.
  while (Handing < Workers)
    std::this_thread::sleep_for(1ms);
  // Handing rises just before Run is called, so the pause gives the workers time to queue their
  // steps.
  std::this_thread::sleep_for(200ms);
  const bool Ended = WaitUntil([&] { return Finished == Workers; });
  for (std::thread& Thread : Threads)
    Thread.join();
  QCoreApplication::instance()->removeEventFilter(&Counter);

  ASSERT_TRUE(Ended);
  for (int I = 0; I < Workers; ++I)
    EXPECT_EQ(Results[static_cast<size_t>(I)], I * 10);
  EXPECT_EQ(THandOff::Count() - Before, static_cast<uint64_t>(Workers));
  // One call for the lot; a worker that the loaded machine held back past the pause may need a
  // second one, but never one call each.
  EXPECT_GE(Counter.Calls, 1);
  EXPECT_LT(Counter.Calls, Workers);
}

TEST(HandOff, ExceptionOfAStepIsRethrownOnTheWorker)
{
  THandOff HandOff;
  std::string Caught;
  int After = 0;
  std::atomic<bool> Done{false};
  std::thread Worker([&] {
    try {
      HandOff.Run([] { throw std::runtime_error("step failed"); });
    } catch (const std::runtime_error& E) {
      Caught = E.what();
    }
    // The hand-off serves the next step as before.
    HandOff.Run([&After] { After = 1; });
    Done = true;
  });
  const bool Ended = WaitUntil([&] { return Done.load(); });
  Worker.join();
  ASSERT_TRUE(Ended);
  EXPECT_EQ(Caught, "step failed");
  EXPECT_EQ(After, 1);
}

} // namespace
