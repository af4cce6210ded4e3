// The import's link scanner (TLinkScanner) in each byte scan the processor has, beside the
// plain C scan of bench/tools/linkscan.c, on two 64 MB pages without http: links: the page of
// bench/headless.sh (a link in every 105-byte line) and one with a link in every 512 bytes.
// Both are fed in 64 KB blocks copied into one buffer used again, as read() fills it in the
// import, so each block is scanned from the cache; the copy is timed for both.
//   build-bench/bench/bench_linkscan [--benchmark_repetitions=N]

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "search/pagetext.h"

namespace {

constexpr size_t BlockSize = 1 << 16;

// ALines lines of ALineSize bytes: a link in one of headless.sh's five forms, padded with prose.
std::string MakePage(size_t ALines, size_t ALineSize)
{
  std::string Prose;
  while (Prose.size() < ALineSize)
    Prose += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
             "incididunt ut labore.</p>";
  std::string Page;
  Page.reserve(ALines * ALineSize);
  char Link[128];
  for (size_t I = 0; I < ALines; ++I) {
    static const char* const Forms[] = {
      "<a href=\"https://site%zu.test/\">Site %zu</a>", "<A HREF='/Page/%zu.HTM' class=x>Page %zu</A>",
      "<link rel=stylesheet href=\"style%zu.css\">", "<a href=mailto:info%zu@site.test>mail</a>",
      "<a href=ftp://files.test/%zu.zip onclick='f(1>2)'>file</a>"};
    const size_t Form = I % std::size(Forms);
    // The forms with one number leave the second one unused.
    const int Size = std::snprintf(Link, sizeof Link, Forms[Form], I, I);
    Page.append(Link, static_cast<size_t>(Size));
    Page.append(Prose, 0, ALineSize - 1 - static_cast<size_t>(Size));
    Page += '\n';
  }
  return Page;
}

const std::string& DensePage()
{
  static const std::string Page = MakePage(640000, 105);
  return Page;
}

const std::string& SparsePage()
{
  static const std::string Page = MakePage(131072, 512);
  return Page;
}

// Copies APage block by block into one buffer and hands each block to AScan.
template <class TScan>
void InBlocks(const std::string& APage, TScan&& AScan)
{
  static std::vector<char> Buffer(BlockSize);
  for (size_t At = 0; At < APage.size(); At += BlockSize) {
    const size_t Size = std::min(BlockSize, APage.size() - At);
    std::memcpy(Buffer.data(), APage.data() + At, Size);
    AScan(Buffer.data(), Size);
  }
}

void Scanner(benchmark::State& AState, const std::string& APage)
{
  const auto Scan = static_cast<TByteScan>(AState.range(0));
  const std::vector<TByteScan> Scans = ByteScans();
  if (std::find(Scans.begin(), Scans.end(), Scan) == Scans.end()) {
    AState.SkipWithError("this processor lacks the scan");
    return;
  }
  UseByteScan(Scan);
  uint64_t Links = 0;
  for (auto _ : AState) {
    TLinkScanner Found([](std::string_view ATarget) { benchmark::DoNotOptimize(ATarget.data()); });
    InBlocks(APage, [&](const char* ABlock, size_t ASize) { Found.Feed(std::string_view(ABlock, ASize)); });
    Found.Finish();
    Links = Found.Links();
  }
  UseByteScan(Scans.back());
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations() * APage.size()));
  AState.counters["links"] = static_cast<double>(Links);
}

bool IsDelim(char C)
{
  return C == ' ' || C == '"' || C == '\'';
}

bool IsHrefEnd(const char* ABuf, const char* P)
{
  return P - ABuf >= 4 && (P[-4] | 0x20) == 'h' && (P[-3] | 0x20) == 'r' && (P[-2] | 0x20) == 'e' &&
         (P[-1] | 0x20) == 'f';
}

// linkscan.c's loop: memchr for each "=", then for the ">"; a link cut by a block's end is moved
// to the front of the buffer and the next block copied after it.
void PlainScan(benchmark::State& AState, const std::string& APage)
{
  uint64_t Links = 0;
  std::vector<char> Buffer(2 * BlockSize + 8);
  for (auto _ : AState) {
    uint64_t Count = 0, Http = 0;
    size_t Kept = 0;
    for (size_t At = 0;; At += BlockSize) {
      const size_t Got = std::min(BlockSize, APage.size() - std::min(At, APage.size()));
      if (Buffer.size() - Kept < BlockSize)
        Buffer.resize(2 * Buffer.size());
      char* const Buf = Buffer.data();
      std::memcpy(Buf + Kept, APage.data() + At, Got);
      const bool Eof = Got == 0;
      const char* End = Buf + Kept + Got;
      const char* P = Buf;
      const char* From = Buf;
      const char* Carry = nullptr;
      while ((P = static_cast<const char*>(std::memchr(P, '=', static_cast<size_t>(End - P)))) != nullptr) {
        if (!IsHrefEnd(From, P)) {
          ++P;
          continue;
        }
        const char* Tail = P + 1;
        const char* Gt = static_cast<const char*>(std::memchr(Tail, '>', static_cast<size_t>(End - Tail)));
        if (Gt == nullptr && !Eof) {
          Carry = P - 4;
          break;
        }
        ++Count;
        if (Gt == nullptr)
          Gt = Tail;
        const char* T = Tail;
        while (T < Gt && IsDelim(*T))
          ++T;
        if (Gt - T >= 5 && (T[0] | 0x20) == 'h' && (T[1] | 0x20) == 't' && (T[2] | 0x20) == 't' &&
            (T[3] | 0x20) == 'p' && T[4] == ':') {
          const char* S = T;
          while (S < Gt && !IsDelim(*S))
            ++S;
          Http += S - T >= 5;
        }
        P = Gt > Tail ? Gt + 1 : Tail;
        From = P;
      }
      if (Carry == nullptr)
        Carry = End - From > 4 ? End - 4 : From;
      Kept = static_cast<size_t>(End - Carry);
      std::memmove(Buf, Carry, Kept);
      if (Eof)
        break;
    }
    benchmark::DoNotOptimize(Http);
    Links = Count;
  }
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations() * APage.size()));
  AState.counters["links"] = static_cast<double>(Links);
}

void BM_Scanner_Dense(benchmark::State& AState) { Scanner(AState, DensePage()); }
void BM_Scanner_Sparse(benchmark::State& AState) { Scanner(AState, SparsePage()); }
void BM_PlainScan_Dense(benchmark::State& AState) { PlainScan(AState, DensePage()); }
void BM_PlainScan_Sparse(benchmark::State& AState) { PlainScan(AState, SparsePage()); }

// Arg: the TByteScan (0 plain loop, 1 SSE2, 2 AVX2).
BENCHMARK(BM_PlainScan_Dense)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Scanner_Dense)->ArgName("scan")->DenseRange(1, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainScan_Sparse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Scanner_Sparse)->ArgName("scan")->DenseRange(1, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
