#pragma once

// Happens-before edges that ThreadSanitizer cannot see by itself: Debian's Qt is not built with
// it, so the blocking hand-off and the end notification pass through locks it never sees. Each
// crossing releases on one side and acquires on the other. Without TSan these do nothing.

#if defined(VELMORA_TSAN)
extern "C" void __tsan_acquire(void* AAddr);
extern "C" void __tsan_release(void* AAddr);
inline void TsanAcquire(void* AAddr) { __tsan_acquire(AAddr); }
inline void TsanRelease(void* AAddr) { __tsan_release(AAddr); }
#else
inline void TsanAcquire(void*) {}
inline void TsanRelease(void*) {}
#endif
