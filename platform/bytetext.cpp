#include "platform/bytetext.h"

#include <algorithm>

#include "platform/unaligned.h"

std::string LowerCase(std::string_view AText, bool* AHighBytes)
{
  std::string Result(AText);
  const char* const From = AText.data();
  char* const To = Result.data();
  const size_t Size = AText.size();
  size_t At = 0;
  unsigned Seen = 0;  // the bytes' high bits
#if defined(__SSE2__)
  // Sixteen bytes at a time: 0x20 added where the byte lies in "A".."Z" (signed compares leave
  // every byte from 0x80 up alone).
  const __m128i BeforeA = _mm_set1_epi8('A' - 1);
  const __m128i AfterZ = _mm_set1_epi8('Z' + 1);
  const __m128i CaseBit = _mm_set1_epi8(0x20);
  __m128i High = _mm_setzero_si128();
  const auto LowerAt = [&](size_t AAt) {
    const __m128i Bytes = LoadBytes16(From + AAt);
    const __m128i Upper = _mm_and_si128(_mm_cmpgt_epi8(Bytes, BeforeA), _mm_cmplt_epi8(Bytes, AfterZ));
    High = _mm_or_si128(High, Bytes);
    StoreBytes16(To + AAt, _mm_or_si128(Bytes, _mm_and_si128(Upper, CaseBit)));
  };
  if (Size >= 16) {
    for (; Size - At >= 16; At += 16)
      LowerAt(At);
    // The last bytes in one window that overlaps the one before, read from the text as given.
    if (At != Size)
      LowerAt(Size - 16);
    At = Size;
  }
  Seen = static_cast<unsigned>(_mm_movemask_epi8(High));
#endif
  for (; At != Size; ++At) {
    Seen |= static_cast<unsigned char>(From[At]) & 0x80u;
    To[At] = LowerByte(From[At]);
  }
  if (AHighBytes != nullptr)
    *AHighBytes = Seen != 0;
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

void AppendHexByte(std::string& AOut, unsigned char AByte)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  AOut += Hex[AByte >> 4];
  AOut += Hex[AByte & 0x0F];
}

void AppendPercentByte(std::string& AOut, unsigned char AByte)
{
  AOut += '%';
  AppendHexByte(AOut, AByte);
}
