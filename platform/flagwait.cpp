#include "platform/flagwait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the kernel waits on the flag's own word");

namespace {

long Futex(const std::atomic<int>& AFlag, int AOperation, int AValue)
{
  return ::syscall(SYS_futex, reinterpret_cast<const int*>(&AFlag), AOperation, AValue, nullptr, nullptr, 0);
}

} // namespace

void WaitWhileFlagIs(const std::atomic<int>& AFlag, int AValue)
{
  // The kernel sleeps only while the word still holds AValue; a wake-up, a signal or a value
  // changed meanwhile all come back here to look again.
  while (AFlag.load(std::memory_order_acquire) == AValue)
    Futex(AFlag, FUTEX_WAIT_PRIVATE, AValue);
}

void WakeFlagWaiters(std::atomic<int>& AFlag)
{
  Futex(AFlag, FUTEX_WAKE_PRIVATE, INT_MAX);
}
