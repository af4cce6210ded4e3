// What storing the searched count after a verdict costs the main thread: the count store
// (written on its own thread, synced to the disk), with and without the verdict's line for the
// record beside it, beside a write of the progress file on the calling thread, each with a
// clean progress file and with one of 1 MB. Verdicts come 1 ms apart, about as fast as
// ten workers finish sites on a local farm; only the call that stores the count is timed.
// The files are under $VELMORA_BENCH_DIR (default: the current directory), which should be on
// the file system to measure (ext4 here).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/countstore.h"
#include "settings/verdictrecord.h"

namespace {

using TClock = std::chrono::steady_clock;

std::string ProgressFile(bool ALarge)
{
  const char* Dir = std::getenv("VELMORA_BENCH_DIR");
  const std::string Name = std::string(Dir ? Dir : ".") + "/bench-ORQoption.ini";
  std::string Text;
  if (ALarge) {
    Text = "[other]\n";
    for (int I = 0; Text.size() < (1u << 20) - 100; ++I)
      Text += "key" + std::to_string(I) + "=value " + std::to_string(I) + "\n";
  }
  SaveTextFile(Text + "[option]\ncurrentid=0", Name);
  return Name;
}

template <class TStoreOne>
void Verdicts(benchmark::State& AState, TStoreOne AStore)
{
  int32_t Count = 0;
  for (auto _ : AState) {
    const auto Begin = TClock::now();
    AStore(++Count);
    AState.SetIterationTime(std::chrono::duration<double>(TClock::now() - Begin).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void BM_CountStore(benchmark::State& AState)
{
  const std::string File = ProgressFile(AState.range(0) != 0);
  TCountStore Store;
  Verdicts(AState, [&](int32_t ACount) { benchmark::DoNotOptimize(Store.Store(File, ACount)); });
  Store.Flush();
}

void BM_CountStoreAndRecord(benchmark::State& AState)
{
  const std::string File = ProgressFile(AState.range(0) != 0);
  std::filesystem::remove(VerdictRecordBeside(File));
  TCountStore Store;
  Verdicts(AState, [&](int32_t ACount) {
    const std::string Site = "http://www.site" + std::to_string(ACount) + ".example/";
    benchmark::DoNotOptimize(
      Store.Store(File, ACount, "sites.htm", VerdictLine(ACount - 1, "ssNotFound", Site, "", "")));
  });
  Store.Flush();
}

void BM_WriteOnMainThread(benchmark::State& AState)
{
  const std::string File = ProgressFile(AState.range(0) != 0);
  Verdicts(AState, [&](int32_t ACount) { WriteProfileString(File, "option", "currentid", std::to_string(ACount)); });
}

} // namespace

// Argument: 0 a clean progress file, 1 one of 1 MB.
BENCHMARK(BM_CountStore)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_CountStoreAndRecord)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_WriteOnMainThread)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK_MAIN();
