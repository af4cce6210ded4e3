// A 100,000-site import beside ExtractLinks alone on the same page. The save directory's
// progress file already says 100000, so the import marks every entry as searched earlier.

#include <filesystem>
#include <string>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "control/runcontrol.h"
#include "platform/fileio.h"
#include "search/pagetext.h"
#include "settings/funsorq.h"

namespace {

constexpr int SiteCount = 100000;

class TNullView : public TControlView, public TStatusLine, public TProgressBar {
public:
  void ShowMainStatus(const std::string&) override {}
  void ShowSiteCount(const std::string&) override {}
  void ShowEarlierCount(const std::string&) override {}
  void ShowSearchedCount(const std::string&) override {}
  void ShowTally(TTally, const std::string&) override {}
  void ShowMessage(const std::string&) override {}
  void ImportEnded(const std::string&) override {}
  TStatusLine& WorkerStatusLine(int) override { return *this; }
  TProgressBar& WorkerProgressBar(int) override { return *this; }
  void SetText(const std::string&) override {}
  void SetPosition(int32_t) override {}
  void SetMax(int32_t) override {}
  int32_t Max() const override { return 100; }
};

struct TFixture {
  std::string Dir;
  std::string File;
  std::string Page;

  TFixture()
  {
    // The closing slash matters because file names are appended to Dir directly.
    Dir = (std::filesystem::temp_directory_path() / "velmora-bench-import").string() + "/";
    std::filesystem::create_directories(Dir + "sites");
    for (int I = 0; I < SiteCount; ++I)
      Page += "<li><a href=\"http://www.site" + std::to_string(I) + ".example/\">Site " +
              std::to_string(I) + "</a></li>\n";
    File = Dir + "sites.htm";
    SaveTextFile(Page, File);
    // The count equals SiteCount so that even the last entry, at position 99999, counts as
    // searched earlier; BM_Import checks that entry.
    SaveTextFile("[option]\ncurrentid=100000", Dir + "sites/ORQoption.ini");
  }
};

// Built at the first call and then kept, so both benchmarks work on identical links.
TFixture& Fixture()
{
  static TFixture F;
  return F;
}

// Takes the page from memory, whereas BM_Import is given the file's name, so the gap between them
// includes reading it.
void BM_ExtractLinksOnly(benchmark::State& AState)
{
  for (auto _ : AState) {
    auto Links = ExtractLinks(Fixture().Page);
    benchmark::DoNotOptimize(Links.data());
  }
  AState.SetItemsProcessed(static_cast<int64_t>(AState.iterations()) * SiteCount);
}
BENCHMARK(BM_ExtractLinksOnly)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State& AState)
{
  TNullView View;
  TRunControl Control(View);
  for (auto _ : AState) {
    Control.Import({Fixture().File});
    while (Control.ImportUnderWay())
      QCoreApplication::processEvents();
    if (Control.Sites().Count() != SiteCount || Control.Sites().State(SiteCount - 1) != ssDoneEarlier)
      AState.SkipWithError("import went wrong");
  }
  AState.SetItemsProcessed(static_cast<int64_t>(AState.iterations()) * SiteCount);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
