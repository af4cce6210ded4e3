#include "settings/countstore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/procstat.h"

namespace {

using namespace std::chrono_literals;

// A write that waits until the test opens it, and records the counts written in order.
class THeldWrite {
public:
  void operator()(int32_t ACount)
  {
    std::unique_lock<std::mutex> Lock(FLock);
    FEntered = true;
    FChanged.wait(Lock, [&] { return FOpen; });
    FWritten.push_back(ACount);
  }
  void Open()
  {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  bool Entered()
  {
    std::lock_guard<std::mutex> Guard(FLock);
    return FEntered;
  }
  std::vector<int32_t> Written()
  {
    std::lock_guard<std::mutex> Guard(FLock);
    return FWritten;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FEntered = false;
  bool FOpen = false;
  std::vector<int32_t> FWritten;
};

// Polls ADone every millisecond until it holds or ALimit has passed.
template <class TDone>
bool PollUntil(TDone ADone, std::chrono::milliseconds ALimit = 30s)
{
  const auto Deadline = std::chrono::steady_clock::now() + ALimit;
  while (!ADone()) {
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// With the writer held in a write, exactly MaxBehind counts are taken; the next Store waits
// until that write is done, and every count reaches the file in order, the last one last.
TEST(CountStore, StoreWaitsWhenMaxBehindCountsAreUnwritten)
{
  constexpr int32_t Total = 3 * TCountStore::MaxBehind;
  THeldWrite Held;
  TCountStore Store([&Held](const std::string&, int32_t ACount, const std::string&) { Held(ACount); });
  std::atomic<long> Tid{0};
  std::atomic<int32_t> Returned{0};
  std::atomic<bool> Done{false};
  std::thread Storing([&] {
    Tid = ::gettid();
    for (int32_t Count = 1; Count <= Total; ++Count) {
      EXPECT_TRUE(Store.Store("progress.ini", Count).empty());
      Returned = Count;
    }
    Done = true;
  });
  // Either the storing thread sleeps in a Store past the bound, or it got through them all.
  ASSERT_TRUE(PollUntil([&] {
    return Done || (Held.Entered() && Returned >= TCountStore::MaxBehind && ThreadState(Tid) == 'S');
  }));
  EXPECT_EQ(Returned, TCountStore::MaxBehind);
  EXPECT_TRUE(Held.Written().empty());

  Held.Open();
  Storing.join();
  EXPECT_TRUE(Store.Flush().empty());
  const std::vector<int32_t> Written = Held.Written();
  ASSERT_FALSE(Written.empty());
  EXPECT_LE(Written.front(), TCountStore::MaxBehind);
  EXPECT_TRUE(std::is_sorted(Written.begin(), Written.end()));
  EXPECT_EQ(Written.back(), Total);
}

} // namespace
