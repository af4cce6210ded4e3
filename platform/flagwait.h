#pragma once

// One thread sleeps until another sets a flag, without spinning first. std::atomic::wait in
// libstdc++ yields the processor a few times before it sleeps; a worker waiting for the main
// thread gives up its core that way, in a system call each time, only to find the flag unset.
// Here the waiter goes straight to the futex.

#include <atomic>

// Returns once AFlag no longer holds AValue; what the setter wrote before its release store
// is then visible.
void WaitWhileFlagIs(const std::atomic<int>& AFlag, int AValue);

// Wakes every thread waiting on AFlag; call after storing its new value.
void WakeFlagWaiters(std::atomic<int>& AFlag);
