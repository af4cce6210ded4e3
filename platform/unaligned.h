#pragma once

// Loads and stores of 16 bytes at any address, for the SSE2 byte scans. Through memcpy, which
// compiles to the same unaligned move as _mm_loadu_si128, so no pointer of a wider alignment is
// ever made from a byte pointer.

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

inline __m128i LoadBytes16(const char* AAt)
{
  __m128i Bytes;
  std::memcpy(&Bytes, AAt, sizeof Bytes);
  return Bytes;
}

inline void StoreBytes16(char* AAt, __m128i ABytes)
{
  std::memcpy(AAt, &ABytes, sizeof ABytes);
}
#endif
