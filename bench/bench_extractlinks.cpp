// ExtractLinks on a generated 64 MB page with about 600,000 links in mixed forms.
// `bench_extractlinks --write-page FILE` writes the page for the command-line tools instead.

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "search/pagetext.h"

namespace {

std::string MakePage(size_t ASize)
{
  static const char* const Forms[] = {
    "<a href=\"http://site%d.test/\">Site %d</a>\n",
    "<A HREF='http://Site%d.Test/Index.HTM' class=x>Site %d</A>\n",
    "<a href=/page%d.htm>page %d</a>\n",
    "<link rel=stylesheet href=\"style%d.css\"><!-- %d -->\n",
    "<a href=http://site%d.test/d/e.htm onclick='f(1>2)'>%d</a>\n",
  };
  std::mt19937 Rng(42);
  std::string Page;
  Page.reserve(ASize + 256);
  char Buf[256];
  // Prose between links makes one link in about 112 bytes: 600,000 in 64 MB.
  const std::string Prose = "<p>Lorem ipsum dolor sit amet, adipiscing elit sed.</p>\n";
  for (int I = 0; Page.size() < ASize; ++I) {
    int N = std::snprintf(Buf, sizeof(Buf), Forms[Rng() % std::size(Forms)], I, I);
    Page.append(Buf, static_cast<size_t>(N));
    Page += Prose;
  }
  Page.resize(ASize);
  return Page;
}

void BM_ExtractLinks(benchmark::State& AState)
{
  static const std::string Page = MakePage(64u << 20);
  size_t Links = 0;
  for (auto _ : AState) {
    auto Result = ExtractLinks(Page);
    Links = Result.size();
    benchmark::DoNotOptimize(Result.data());
  }
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations() * Page.size()));
  AState.counters["links"] = static_cast<double>(Links);
}
BENCHMARK(BM_ExtractLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with the list freed outside the timing, as the import keeps the targets it adds.
void BM_ExtractLinksKept(benchmark::State& AState)
{
  static const std::string Page = MakePage(64u << 20);
  for (auto _ : AState) {
    auto Result = ExtractLinks(Page);
    benchmark::DoNotOptimize(Result.data());
    AState.PauseTiming();
    Result = {};
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations() * Page.size()));
}
BENCHMARK(BM_ExtractLinksKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--write-page") == 0) {
    const std::string Page = MakePage(64u << 20);
    std::ofstream(argv[2], std::ios::binary).write(Page.data(), static_cast<std::streamsize>(Page.size()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
