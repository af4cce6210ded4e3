#include "control/siteimport.h"

#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "search/pagetext.h"
#include "tests/savedpages.h"

namespace {

// The event loop the job posts its slices to: each waits here until the test runs it.
class TFakeLoop {
public:
  TSiteImport::TPost Poster()
  {
    return [this](std::function<void()> AStep) { FSteps.push_back(std::move(AStep)); };
  }
  bool Empty() const { return FSteps.empty(); }
  // Runs the step posted first; false when none waits.
  bool RunOne()
  {
    if (FSteps.empty())
      return false;
    std::function<void()> Step = std::move(FSteps.front());
    FSteps.pop_front();
    Step();
    return true;
  }

private:
  std::deque<std::function<void()>> FSteps;
};

// A file as the job reads it: its bytes in blocks of BlockSize, or an error after Fails bytes.
struct TFakeFile {
  TFakeFile(std::string ABytes, size_t ABlockSize = 65536, std::optional<size_t> AFails = {}, int AError = EIO)
    : Bytes(std::move(ABytes)), BlockSize(ABlockSize), Fails(AFails), Error(AError)
  {
  }
  std::string Bytes;
  size_t BlockSize;
  std::optional<size_t> Fails;  // the read that would go past this many bytes throws Error
  int Error;
};

class TFakeSource : public TBlockSource {
public:
  TFakeSource(std::string AName, const TFakeFile& AFile) : FName(std::move(AName)), FFile(AFile) {}
  std::string_view Next() override
  {
    const size_t Size = std::min(FFile.BlockSize, FFile.Bytes.size() - FAt);
    if (FFile.Fails && FAt + Size > *FFile.Fails)
      throw EInOutError(FName, FFile.Error);
    const std::string_view Block = std::string_view(FFile.Bytes).substr(FAt, Size);
    FAt += Size;
    return Block;
  }

private:
  std::string FName;
  const TFakeFile& FFile;
  size_t FAt = 0;
};

// What the job told, in order.
class TRecordingSink : public TImportSink {
public:
  void FileStarted(const std::string& AFile) override { Opened.push_back(AFile); }
  void SiteFound(std::string ASite) override { Sites.push_back(std::move(ASite)); }
  void Progress() override
  {
    ++Progresses;
    if (OnProgress)
      OnProgress();
  }
  void ImportEnded(const TImportEnd& AEnd) override
  {
    EXPECT_FALSE(End) << "ended twice";
    End = AEnd;
    if (OnEnded)
      OnEnded();
  }

  std::vector<std::string> Opened;
  std::vector<std::string> Sites;
  int Progresses = 0;
  std::optional<TImportEnd> End;
  std::function<void()> OnProgress;
  std::function<void()> OnEnded;
};

// A job over the files of AFiles (a name not among them is no file), its slices run by a fake
// loop.
struct TImportRun {
  explicit TImportRun(std::map<std::string, TFakeFile> AFiles, uint64_t ASliceBytes = TSiteImport::SliceBytes)
    : Files(std::move(AFiles)), SliceBytes(ASliceBytes)
  {
  }

  std::unique_ptr<TSiteImport> Make(const std::vector<std::string>& ANames)
  {
    return std::make_unique<TSiteImport>(ANames, Sink, Loop.Poster(), [this](const std::string& AName) {
      const auto File = Files.find(AName);
      return File == Files.end() ? nullptr : std::make_unique<TFakeSource>(AName, File->second);
    }, SliceBytes);
  }

  // Runs the job to its end; the number of turns after the first slice.
  int Run(TSiteImport& AJob)
  {
    AJob.Start();
    int Turns = 0;
    while (Loop.RunOne())
      ++Turns;
    return Turns;
  }

  std::map<std::string, TFakeFile> Files;
  uint64_t SliceBytes;
  TFakeLoop Loop;
  TRecordingSink Sink;
};

const std::string Page = "<html><body>\n<a href=\"http://a.test/\">A</a> <a href='HTTP://B.TEST/x?y=1&z=2'>B</a>\n"
                         "<a href=https://c.test/>C</a> <a href=\"/rel.htm\">rel</a> <a href=http:d.test>D</a>\n"
                         "</body></html>\n";
const std::vector<std::string> PageSites = {"http://a.test/", "http://b.test/x?y=1&z=2", "http:d.test"};
// Past the first kilobyte, which the saved-page reader holds until it knows what the file is.
const std::string LongPage = std::string(1100, ' ') + Page;
// LongPage, then a link in the bytes that fail to be read.
const std::string FailingPage = LongPage + std::string(500, ' ') + "<a href=http://late.test/>";

std::vector<std::string> Twice(const std::vector<std::string>& ASites)
{
  std::vector<std::string> Result = ASites;
  Result.insert(Result.end(), ASites.begin(), ASites.end());
  return Result;
}

// Whatever the blocks and the slices, the job hands on the sites of its files in their order,
// names each file that gave none, and ends once, with the error that cut it short if any; the
// files after an error are not opened.
TEST(SiteImport, SourcesInSlices)
{
  const std::string Mht = Mhtml({{"text/html; charset=utf-8", "quoted-printable", QuotedPrintable(Page)}});
  const std::string Utf16 = "\xFF\xFE" + Utf16Le(Page);
  const struct TRow {
    const char* Name;
    std::map<std::string, TFakeFile> Files;
    std::vector<std::string> Import;
    uint64_t SliceBytes;
    std::vector<std::string> Sites;
    std::vector<std::string> Opened;
    std::vector<std::string> Words;
    std::string Error;
  } Rows[] = {
    {"whole", {{"p.htm", {Page}}}, {"p.htm"}, TSiteImport::SliceBytes, PageSites, {"p.htm"}, {}, ""},
    {"a byte a block, a block a slice", {{"p.htm", {Page, 1}}}, {"p.htm"}, 1, PageSites, {"p.htm"}, {}, ""},
    {"7-byte blocks, 20-byte slices", {{"p.htm", {Page, 7}}}, {"p.htm"}, 20, PageSites, {"p.htm"}, {}, ""},
    {"MHTML cut every 5 bytes", {{"p.mht", {Mht, 5}}}, {"p.mht"}, 64, PageSites, {"p.mht"}, {}, ""},
    {"UTF-16 cut at odd bytes", {{"p.htm", {Utf16, 3}}}, {"p.htm"}, 16, PageSites, {"p.htm"}, {}, ""},
    {"files in order, a slice each",
     {{"p.htm", {Page}}, {"nolinks.htm", {"<p>no link</p>"}}, {"nohttp.htm", {"<a href=/x.htm><a href=ftp://b/>"}}},
     {"p.htm", "missing.htm", "nolinks.htm", "nohttp.htm", "p.htm"}, 1, Twice(PageSites),
     {"p.htm", "missing.htm", "nolinks.htm", "nohttp.htm", "p.htm"},
     {NoSitesText("missing.htm", NoSuchFileReason), NoSitesText("nolinks.htm", NoHrefReason),
      NoSitesText("nohttp.htm", NoHttpReason)}, ""},
    // Links too long to be sites: all of a file's, or some.
    {"links too long",
     {{"long.htm", {"<a href=http://a.test/" + std::string(MaxTargetLength, 'p') + "><a href=/x.htm>"}},
      {"some.htm", {"<a href=http://b.test/" + std::string(MaxTargetLength, 'q') + "><a href=http://c.test/>"}}},
     {"long.htm", "some.htm"}, TSiteImport::SliceBytes, {"http://c.test/"}, {"long.htm", "some.htm"},
     {NoSitesText("long.htm", LongLinksReason()), LongLinksText("some.htm", 1)}, ""},
    {"a part not read", {{"u.mht", {Mhtml({{"text/html", "x-uuencode", "begin 644 page.htm"}})}}}, {"u.mht"},
     TSiteImport::SliceBytes, {}, {"u.mht"}, {NoSitesText("u.mht", "MHTML 网页部分的编码 x-uuencode 不能读取")}, ""},
    // The page's links are in the blocks read before the error; the second file is never opened.
    {"a read that fails", {{"bad.htm", {FailingPage, 100, LongPage.size() + 100}}, {"p.htm", {Page}}},
     {"bad.htm", "p.htm"}, 40, PageSites, {"bad.htm"}, {}, EInOutError("bad.htm", EIO).what()},
    {"a file that never ends", {{"big.htm", {FailingPage, 100, LongPage.size() + 100, EFBIG}}}, {"big.htm"},
     TSiteImport::SliceBytes, PageSites, {"big.htm"}, {},
     "文件读写错误: big.htm: 超过 1024 MB, 不是保存的网页, 不再读下去"},
    {"no files", {}, {}, TSiteImport::SliceBytes, {}, {}, {}, ""},
  };
  for (const TRow& Row : Rows) {
    TImportRun Run(Row.Files, Row.SliceBytes);
    const std::unique_ptr<TSiteImport> Job = Run.Make(Row.Import);
    EXPECT_FALSE(Job->UnderWay()) << Row.Name;
    const int Turns = Run.Run(*Job);
    EXPECT_EQ(Run.Sink.Sites, Row.Sites) << Row.Name;
    EXPECT_EQ(Run.Sink.Opened, Row.Opened) << Row.Name;
    ASSERT_TRUE(Run.Sink.End) << Row.Name;
    EXPECT_EQ(Run.Sink.End->Sites, Row.Sites.size()) << Row.Name;
    EXPECT_EQ(Run.Sink.End->Words, Row.Words) << Row.Name;
    EXPECT_EQ(Run.Sink.End->Error, Row.Error) << Row.Name;
    // Every turn but the last follows a slice's end.
    EXPECT_EQ(Run.Sink.Progresses, Turns) << Row.Name;
    if (Row.SliceBytes < 64) {
      EXPECT_GT(Turns, 3) << Row.Name;
    }
    EXPECT_FALSE(Job->UnderWay()) << Row.Name;
    EXPECT_EQ(Job->File(), "") << Row.Name;
  }
}

// The first slice runs in Start: what fits in it is done before any turn of the loop.
TEST(SiteImport, FirstSliceRunsAtOnce)
{
  // The file's opening counts as a block.
  TImportRun Run({{"p.htm", {LongPage, 100}}, {"q.htm", {Page}}}, TFileBlocks::BlockSize + 1200);
  const std::unique_ptr<TSiteImport> Job = Run.Make({"p.htm", "q.htm"});
  Job->Start();
  EXPECT_EQ(Run.Sink.Opened, std::vector<std::string>{"p.htm"});
  EXPECT_FALSE(Run.Sink.Sites.empty());
  EXPECT_TRUE(Job->UnderWay());
  EXPECT_EQ(Job->File(), "p.htm");
  EXPECT_FALSE(Run.Loop.Empty());

  TImportRun Small({{"p.htm", {Page}}});
  const std::unique_ptr<TSiteImport> Whole = Small.Make({"p.htm", "p.htm"});
  Whole->Start();
  EXPECT_EQ(Small.Sink.Sites, Twice(PageSites));
  EXPECT_TRUE(Small.Sink.End);
  EXPECT_TRUE(Small.Loop.Empty());
}

// Stopped between two slices, or destroyed with a slice posted or from the sink's own calls,
// once the first site is in: nothing more is handed on, no end is told, and the slice still
// posted does nothing.
TEST(SiteImport, StoppedInTheMiddle)
{
  const struct {
    const char* Name;
    std::function<void(std::unique_ptr<TSiteImport>&)> Act;
    bool FromSink;  // in the sink's Progress, else between two turns
  } Rows[] = {
    {"stopped between slices", [](std::unique_ptr<TSiteImport>& AJob) { AJob->Stop(); }, false},
    {"destroyed between slices", [](std::unique_ptr<TSiteImport>& AJob) { AJob.reset(); }, false},
    {"stopped by its sink", [](std::unique_ptr<TSiteImport>& AJob) { AJob->Stop(); }, true},
    {"destroyed by its sink", [](std::unique_ptr<TSiteImport>& AJob) { AJob.reset(); }, true},
  };
  for (const auto& Row : Rows) {
    TImportRun Run({{"p.htm", {LongPage, 30}}}, 30);
    std::unique_ptr<TSiteImport> Job = Run.Make({"p.htm", "p.htm"});
    std::optional<size_t> AtStop;
    const auto Act = [&] {
      if (AtStop || Run.Sink.Sites.empty())
        return false;
      AtStop = Run.Sink.Sites.size();
      Row.Act(Job);
      return true;
    };
    if (Row.FromSink)
      Run.Sink.OnProgress = Act;
    Job->Start();
    while (Run.Loop.RunOne())
      if (!Row.FromSink)
        Act();
    ASSERT_TRUE(AtStop) << Row.Name;
    EXPECT_EQ(Run.Sink.Sites.size(), *AtStop) << Row.Name;
    EXPECT_LT(*AtStop, Twice(PageSites).size()) << Row.Name;
    EXPECT_FALSE(Run.Sink.End) << Row.Name;
    EXPECT_EQ(Job != nullptr && Job->UnderWay(), false) << Row.Name;
  }
}

// The sink may start its next import from the end of the last, dropping the job that ended.
TEST(SiteImport, SinkDropsTheJobAtItsEnd)
{
  TImportRun Run({{"p.htm", {Page, 10}}}, 10);
  std::unique_ptr<TSiteImport> Job = Run.Make({"p.htm"});
  Run.Sink.OnEnded = [&] { Job = Run.Make({}); };
  Run.Run(*Job);
  EXPECT_EQ(Run.Sink.Sites, PageSites);
  ASSERT_TRUE(Run.Sink.End);
  EXPECT_FALSE(Job->UnderWay());
}

} // namespace
