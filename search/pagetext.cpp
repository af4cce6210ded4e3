#include "search/pagetext.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

// The 32-byte scan is built for x86-64 whatever the compiler's own target, and chosen at run
// time on a processor that has AVX2.
#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_HAVE_AVX2 1
#include <immintrin.h>
#else
#define VELMORA_HAVE_AVX2 0
#endif

#include "platform/bytetext.h"
#include "platform/textcode.h"
#include "platform/unaligned.h"

namespace {

// True when the five bytes at P are "href=" in any ASCII case. OR-ing 0x20 maps only "H" onto
// "h" (and likewise for r, e, f), so the test is exact.
inline bool IsHrefAt(const char* P)
{
  return (P[0] | 0x20) == 'h' && (P[1] | 0x20) == 'r' && (P[2] | 0x20) == 'e' &&
         (P[3] | 0x20) == 'f' && P[4] == '=';
}

// The first of the candidates AMask marks (bit I for P + I) that is an "href=", or nullptr.
inline const char* FirstHrefOf(const char* P, unsigned AMask)
{
  for (; AMask != 0; AMask &= AMask - 1)
    if (IsHrefAt(P + __builtin_ctz(AMask)))
      return P + __builtin_ctz(AMask);
  return nullptr;
}

const char* FindHrefBytes(const char* P, const char* AEnd)
{
  for (; AEnd - P >= 5; ++P)
    if (IsHrefAt(P))
      return P;
  return AEnd;
}

#if defined(__SSE2__)
// Sixteen candidates at a time: an "h" in any case with a "=" four bytes later.
const char* FindHrefSse2(const char* P, const char* AEnd)
{
  const __m128i CaseBit = _mm_set1_epi8(0x20);
  const __m128i H = _mm_set1_epi8('h');
  const __m128i Eq = _mm_set1_epi8('=');
  while (AEnd - P >= 16 + 4) {
    __m128i First = LoadBytes16(P);
    __m128i Fifth = LoadBytes16(P + 4);
    __m128i Hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(First, CaseBit), H),
                                _mm_cmpeq_epi8(Fifth, Eq));
    if (const char* Href = FirstHrefOf(P, static_cast<unsigned>(_mm_movemask_epi8(Hit))))
      return Href;
    P += 16;
  }
  return FindHrefBytes(P, AEnd);
}
#endif

#if VELMORA_HAVE_AVX2
__attribute__((target("avx2"))) __m256i LoadBytes32(const char* AAt)
{
  __m256i Bytes;
  std::memcpy(&Bytes, AAt, sizeof Bytes);
  return Bytes;
}

// The same test on 32 candidates at a time; the last ones go to the 16-byte loop.
__attribute__((target("avx2"))) const char* FindHrefAvx2(const char* P, const char* AEnd)
{
  const __m256i CaseBit = _mm256_set1_epi8(0x20);
  const __m256i H = _mm256_set1_epi8('h');
  const __m256i Eq = _mm256_set1_epi8('=');
  while (AEnd - P >= 32 + 4) {
    __m256i First = LoadBytes32(P);
    __m256i Fifth = LoadBytes32(P + 4);
    __m256i Hit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(First, CaseBit), H),
                                   _mm256_cmpeq_epi8(Fifth, Eq));
    if (const char* Href = FirstHrefOf(P, static_cast<unsigned>(_mm256_movemask_epi8(Hit))))
      return Href;
    P += 32;
  }
  return FindHrefSse2(P, AEnd);
}
#endif

TByteScan WidestScan()
{
#if VELMORA_HAVE_AVX2
  // Called before main(): the processor's features may not have been read yet.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    return TByteScan::Avx2;
#endif
#if defined(__SSE2__)
  return TByteScan::Sse2;
#else
  return TByteScan::Bytes;
#endif
}

// The scan in use: the plain loop until the widest is put in its place before main() runs, or
// another one a test asked for.
std::atomic<TByteScan> ChosenScan{TByteScan::Bytes};
const TByteScan Widest = [] {
  const TByteScan Scan = WidestScan();
  ChosenScan.store(Scan, std::memory_order_relaxed);
  return Scan;
}();

// The position of the first "href=" in [ABegin, AEnd), or AEnd.
const char* FindHref(const char* ABegin, const char* AEnd)
{
  const TByteScan Scan = ChosenScan.load(std::memory_order_relaxed);
#if VELMORA_HAVE_AVX2
  if (Scan == TByteScan::Avx2)
    return FindHrefAvx2(ABegin, AEnd);
#endif
#if defined(__SSE2__)
  if (Scan == TByteScan::Sse2)
    return FindHrefSse2(ABegin, AEnd);
#endif
  return FindHrefBytes(ABegin, AEnd);
}

// True when [P, AEnd) begins with "http:" in any ASCII case, as IsHrefAt tests "href=".
inline bool IsHttpAt(const char* P, const char* AEnd)
{
  return AEnd - P >= 5 && (P[0] | 0x20) == 'h' && (P[1] | 0x20) == 't' && (P[2] | 0x20) == 't' &&
         (P[3] | 0x20) == 'p' && P[4] == ':';
}

inline bool IsDelimiter(char C)
{
  return C == ' ' || C == '"' || C == '\'';
}

// The first blank or quote in [ABegin, AEnd), or AEnd. Bytes up to APageEnd may be read.
const char* FindDelimiter(const char* ABegin, const char* AEnd, const char* APageEnd)
{
  const char* P = ABegin;
#if defined(__SSE2__)
  const bool Wide = ChosenScan.load(std::memory_order_relaxed) != TByteScan::Bytes;
  const __m128i Blank = _mm_set1_epi8(' ');
  const __m128i Double = _mm_set1_epi8('"');
  const __m128i Single = _mm_set1_epi8('\'');
  while (Wide && P < AEnd && APageEnd - P >= 16) {
    __m128i Bytes = LoadBytes16(P);
    __m128i Hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Blank), _mm_cmpeq_epi8(Bytes, Double)),
                               _mm_cmpeq_epi8(Bytes, Single));
    unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Hit));
    if (Mask != 0) {
      const char* Found = P + __builtin_ctz(Mask);
      return Found < AEnd ? Found : AEnd;
    }
    P += 16;
  }
  if (P >= AEnd)
    return AEnd;
#endif
  (void)APageEnd;
  while (P != AEnd && !IsDelimiter(*P))
    ++P;
  return P;
}

// The target inside one value: leading blanks and quotes skipped, then up to the next one.
std::string_view TargetOf(const char* ABegin, const char* AEnd, const char* APageEnd)
{
  while (ABegin != AEnd && IsDelimiter(*ABegin))
    ++ABegin;
  const char* Stop = FindDelimiter(ABegin, AEnd, APageEnd);
  return std::string_view(ABegin, static_cast<size_t>(Stop - ABegin));
}

// A value: the ">" that ends it (nullptr when none follows) and its target as TargetOf gives it
// (empty when no ">" follows).
struct TValue {
  const char* Gt;
  std::string_view Target;
};

TValue ValueAtBytes(const char* ATail, const char* AEnd)
{
  const char* Gt = static_cast<const char*>(std::memchr(ATail, '>', static_cast<size_t>(AEnd - ATail)));
  if (Gt == nullptr)
    return {nullptr, {}};
  return {Gt, TargetOf(ATail, Gt, AEnd)};
}

// The value from the 32 bytes at ATail, whose bit I in AGt says byte I is ">" and in ADelim that
// it is a blank or quote; what the window does not settle is read on past it.
inline TValue ValueOfWindow(const char* ATail, const char* AEnd, uint32_t AGt, uint32_t ADelim)
{
  const char* Gt;
  uint32_t Inside = ~uint32_t{0};  // the window's bytes that belong to the value
  if (AGt != 0) {
    const unsigned GtAt = static_cast<unsigned>(__builtin_ctz(AGt));
    Gt = ATail + GtAt;
    Inside = (uint32_t{1} << GtAt) - 1;
  } else {
    Gt = static_cast<const char*>(std::memchr(ATail + 32, '>', static_cast<size_t>(AEnd - ATail - 32)));
    if (Gt == nullptr)
      return {nullptr, {}};
  }
  const uint32_t Taken = ~ADelim & Inside;
  if (Taken == 0)
    return {Gt, TargetOf(ATail, Gt, AEnd)};
  const unsigned Start = static_cast<unsigned>(__builtin_ctz(Taken));
  // A blank, a quote or the ">" ends the target.
  const uint32_t Stops = (ADelim | AGt) & ~((uint32_t{1} << Start) - 1);
  if (Stops == 0)
    return {Gt, TargetOf(ATail + Start, Gt, AEnd)};
  const unsigned Stop = static_cast<unsigned>(__builtin_ctz(Stops));
  return {Gt, std::string_view(ATail + Start, Stop - Start)};
}

#if defined(__SSE2__)
TValue ValueAtSse2(const char* ATail, const char* AEnd)
{
  if (AEnd - ATail < 32)
    return ValueAtBytes(ATail, AEnd);
  const __m128i Gt = _mm_set1_epi8('>');
  const __m128i Blank = _mm_set1_epi8(' ');
  const __m128i Double = _mm_set1_epi8('"');
  const __m128i Single = _mm_set1_epi8('\'');
  const __m128i Low = LoadBytes16(ATail);
  const __m128i High = LoadBytes16(ATail + 16);
  const auto DelimOf = [&](__m128i ABytes) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(ABytes, Blank), _mm_cmpeq_epi8(ABytes, Double)), _mm_cmpeq_epi8(ABytes, Single))));
  };
  const uint32_t GtMask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Low, Gt))) |
                          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(High, Gt))) << 16;
  return ValueOfWindow(ATail, AEnd, GtMask, DelimOf(Low) | DelimOf(High) << 16);
}
#endif

// The value that begins at ATail, right after an "href=".
TValue ValueAt(const char* ATail, const char* AEnd)
{
#if defined(__SSE2__)
  // The AVX2 scan takes this window too: one per link is too little work for a wider load.
  if (ChosenScan.load(std::memory_order_relaxed) != TByteScan::Bytes)
    return ValueAtSse2(ATail, AEnd);
#endif
  return ValueAtBytes(ATail, AEnd);
}

} // namespace

void ForEachLink(std::string_view APage, const std::function<void(std::string_view ATarget)>& AVisit)
{
  const char* P = APage.data();
  const char* End = P + APage.size();
  // Once no ">" follows, every later "href=" has an empty value: never scan for it again.
  bool NoMoreGt = false;
  for (;;) {
    const char* Href = FindHref(P, End);
    if (Href == End)
      break;
    const char* Tail = Href + 5;
    const TValue Value = NoMoreGt ? TValue{nullptr, {}} : ValueAt(Tail, End);
    if (Value.Gt == nullptr) {
      NoMoreGt = true;
      AVisit(std::string_view());
      P = Tail;
    } else {
      AVisit(Value.Target);
      P = Value.Gt + 1;
    }
  }
}

std::string LowerCaseTarget(std::string_view ATarget)
{
  bool HighBytes = false;
  std::string Lower = LowerCase(ATarget, &HighBytes);
  if (!HighBytes)
    return Lower;
  // A GBK character's second byte may look like a capital: it keeps its value.
  if (const std::optional<std::string> Shape = Gb18030Shape(ATarget))
    for (size_t I = 0; I < Lower.size(); ++I)
      if ((*Shape)[I] == '\x80')
        Lower[I] = ATarget[I];
  return Lower;
}

std::vector<std::string> ExtractLinks(std::string_view APage)
{
  std::vector<std::string> Links;
  // Room for one link in every 64 bytes, about what a page of nothing but links holds: growing
  // the list instead moves every target again at each doubling. Room not used is never touched.
  Links.reserve(APage.size() / 64);
  ForEachLink(APage, [&Links](std::string_view ATarget) { Links.push_back(LowerCaseTarget(ATarget)); });
  return Links;
}

std::vector<TByteScan> ByteScans()
{
  std::vector<TByteScan> Scans;
  for (TByteScan Scan : {TByteScan::Bytes, TByteScan::Sse2, TByteScan::Avx2})
    if (Scan <= Widest)
      Scans.push_back(Scan);
  return Scans;
}

void UseByteScan(TByteScan AScan)
{
  ChosenScan.store(AScan, std::memory_order_relaxed);
}

bool IsHttpTarget(std::string_view ATarget)
{
  return IsHttpAt(ATarget.data(), ATarget.data() + ATarget.size());
}

TSiteParts SplitSiteUrl(std::string_view AAddress)
{
  std::string Host = LowerCaseTarget(AAddress);
  if (Host.starts_with("http://"))
    Host.erase(0, 7);
  if (Host.starts_with("http:"))
    Host.erase(0, 5);
  std::string BasePath;
  size_t LastSlash = Host.rfind('/');
  if (LastSlash != std::string::npos) {
    BasePath = Host.substr(0, LastSlash);
    Host.erase(Host.find('/'));
  }
  if (BasePath.empty())
    BasePath = Host;
  return {Host, BasePath};
}

namespace {

// Counts the "href=" wholly inside [ABegin, AEnd).
uint64_t CountHrefs(const char* ABegin, const char* AEnd)
{
  uint64_t Count = 0;
  for (const char* P = FindHref(ABegin, AEnd); P != AEnd; P = FindHref(P + 5, AEnd))
    ++Count;
  return Count;
}

} // namespace

void TLinkScanner::EndLink(std::string_view ATarget)
{
  ++FLinks;
  if (!IsHttpTarget(ATarget))
    return;
  if (ATarget.size() > MaxTargetLength)
    ++FTooLong;
  else
    FVisit(ATarget);
}

// Bytes of the open value before its ">": the target is taken from them as TargetOf does.
void TLinkScanner::TakeValue(const char* ABegin, const char* AEnd)
{
  const char* P = ABegin;
  if (FTarget == TTarget::Skipping) {
    while (P != AEnd && IsDelimiter(*P))
      ++P;
    if (P == AEnd)
      return;
    FTarget = TTarget::Taking;
  }
  if (FTarget != TTarget::Taking)
    return;
  const char* Stop = P;
  while (Stop != AEnd && !IsDelimiter(*Stop))
    ++Stop;
  if (FKeep) {
    const size_t Length = static_cast<size_t>(Stop - P);
    if (FTaken.size() + Length <= MaxTargetLength) {
      FTaken.append(P, Length);
      // Five bytes tell whether it can be an http: target; one that can is kept whole.
      if (FTaken.size() >= 5 && !IsHttpTarget(FTaken)) {
        FKeep = false;
        FTaken.clear();
      }
    } else {
      // No site, however it goes on: its first five bytes tell whether it is counted as one
      // too long, and nothing of it is kept.
      FTaken.append(P, std::min(Length, size_t{5}));
      FLongHttp = IsHttpTarget(FTaken);
      FKeep = false;
      std::string().swap(FTaken);
    }
  }
  if (Stop != AEnd)
    FTarget = TTarget::Ended;
}

void TLinkScanner::StartValue()
{
  FInValue = true;
  FValueFresh = true;
  FTarget = TTarget::Skipping;
  FKeep = true;
}

// The last bytes of [ARegion, AEnd), the part of the piece not yet searched for "href=" (with
// the carry before it when that is the whole piece), are where the next piece's may begin.
void TLinkScanner::KeepCarry(const char* ARegion, const char* ABegin, const char* AEnd)
{
  const size_t Size = static_cast<size_t>(AEnd - ARegion);
  if (ARegion == ABegin && Size < sizeof FCarry) {
    const size_t Old = std::min(FCarryLen, sizeof FCarry - Size);
    std::memmove(FCarry, FCarry + FCarryLen - Old, Old);
    std::memcpy(FCarry + Old, ARegion, Size);
    FCarryLen = Old + Size;
    return;
  }
  FCarryLen = std::min(Size, sizeof FCarry);
  std::memcpy(FCarry, AEnd - FCarryLen, FCarryLen);
}

void TLinkScanner::Feed(std::string_view APiece)
{
  if (APiece.empty())
    return;
  const char* const Begin = APiece.data();
  const char* const End = Begin + APiece.size();
  const char* P = Begin;
  FValueFresh = false;

  // An "href=" that begins in the pieces before and ends in this one.
  if (FCarryLen > 0) {
    char Join[2 * sizeof FCarry];
    const size_t Head = std::min(sizeof FCarry, APiece.size());
    std::memcpy(Join, FCarry, FCarryLen);
    std::memcpy(Join + FCarryLen, Begin, Head);
    const char* JoinEnd = Join + FCarryLen + Head;
    const char* Found = FindHref(Join, JoinEnd);
    if (Found != JoinEnd && Found < Join + FCarryLen) {
      if (FInValue) {
        ++FInnerHrefs;
      } else {
        StartValue();
        P = Begin + (Found + 5 - (Join + FCarryLen));
      }
    }
  }

  if (FInValue) {
    const char* Gt = static_cast<const char*>(std::memchr(P, '>', static_cast<size_t>(End - P)));
    if (Gt == nullptr) {
      KeepOpenValue(P, Begin, End);
      return;
    }
    if (FValueFresh) {
      // The whole value is in this piece: the target is looked at where it stands.
      EndLink(TargetOf(P, Gt, End));
    } else {
      TakeValue(P, Gt);
      if (FLongHttp) {
        ++FLinks;
        ++FTooLong;
      } else {
        EndLink(FKeep && FTarget != TTarget::Skipping ? std::string_view(FTaken) : std::string_view());
      }
    }
    FInValue = false;
    FLongHttp = false;
    FTaken.clear();
    FInnerHrefs = 0;
    P = Gt + 1;
  }

  // The links wholly in this piece, each looked at where it stands.
  for (;;) {
    const char* Href = FindHref(P, End);
    if (Href == End) {
      KeepCarry(P, Begin, End);
      return;
    }
    const TValue Value = ValueAt(Href + 5, End);
    if (Value.Gt == nullptr) {
      StartValue();
      KeepOpenValue(Href + 5, Begin, End);
      return;
    }
    EndLink(Value.Target);
    P = Value.Gt + 1;
  }
}

// [AFrom, AEnd) is the open value's last part in this piece: no ">" comes in it.
void TLinkScanner::KeepOpenValue(const char* AFrom, const char* ABegin, const char* AEnd)
{
  TakeValue(AFrom, AEnd);
  FInnerHrefs += CountHrefs(AFrom, AEnd);
  KeepCarry(AFrom, ABegin, AEnd);
}

void TLinkScanner::Finish()
{
  // No ">" came: the open value and every "href=" inside it are empty targets.
  if (FInValue)
    FLinks += 1 + FInnerHrefs;
  FInValue = false;
  FValueFresh = false;
  FLongHttp = false;
  FTaken.clear();
  FInnerHrefs = 0;
  FCarryLen = 0;
}
