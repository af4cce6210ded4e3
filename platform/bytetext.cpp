#include "platform/bytetext.h"

#include <algorithm>

#include "platform/unaligned.h"

std::string LowerCase(std::string_view AText)
{
  std::string Result(AText);
  char* P = Result.data();
  char* const End = P + Result.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: 0x20 added where the byte lies in "A".."Z" (signed compares leave
  // every byte from 0x80 up alone).
  const __m128i BeforeA = _mm_set1_epi8('A' - 1);
  const __m128i AfterZ = _mm_set1_epi8('Z' + 1);
  const __m128i CaseBit = _mm_set1_epi8(0x20);
  for (; End - P >= 16; P += 16) {
    __m128i Bytes = LoadBytes16(P);
    __m128i Upper = _mm_and_si128(_mm_cmpgt_epi8(Bytes, BeforeA), _mm_cmplt_epi8(Bytes, AfterZ));
    StoreBytes16(P, _mm_or_si128(Bytes, _mm_and_si128(Upper, CaseBit)));
  }
#endif
  for (; P != End; ++P)
    *P = LowerByte(*P);
  return Result;
}

bool SameText(std::string_view A, std::string_view B)
{
  return A.size() == B.size()
    && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return LowerByte(X) == LowerByte(Y); });
}

bool StartsWithText(std::string_view AText, std::string_view APrefix)
{
  return AText.size() >= APrefix.size() && SameText(AText.substr(0, APrefix.size()), APrefix);
}

void AppendPercentByte(std::string& AOut, unsigned char AByte)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  AOut += '%';
  AOut += Hex[AByte >> 4];
  AOut += Hex[AByte & 0x0F];
}
