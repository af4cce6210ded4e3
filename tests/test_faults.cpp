// Faults of the machine around a run: the save directory taken away or made read-only while
// workers run, a full disk, settings files that cannot be read or are absurd, import files that
// are not what they seem. In each the program reports the fault, loses nothing it had, and the
// run goes on to its end.

#include "control/runcontrol.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "tests/procstat.h"
#include "tests/recordingview.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"
#include "tests/tmpfs.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string CountNotStored = "无法保存已查找网站数: ";

bool Contains(const std::string& AText, const std::string& APart)
{
  return AText.find(APart) != std::string::npos;
}

bool AnyContains(const std::vector<std::string>& ATexts, const std::string& APart)
{
  return std::any_of(ATexts.begin(), ATexts.end(), [&](const std::string& T) { return Contains(T, APart); });
}

std::vector<std::string> TempFilesIn(const std::string& ADir)
{
  std::vector<std::string> Found;
  std::error_code Ec;
  for (fs::directory_iterator It(ADir, Ec), End; !Ec && It != End; It.increment(Ec))
    if (Contains(It->path().filename().string(), ".tmp"))
      Found.push_back(It->path().filename().string());
  return Found;
}

class Faults : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_TRUE(WaitUntil([&] { return Control.RunningWorkers() == 0; }, 60s)); }

  // Adds ACount sites of AServer, at the targets /0, /1 and so on.
  void AddMailSites(TTestServer& AServer, int ACount)
  {
    for (int I = 0; I < ACount; ++I)
      Control.AddSite(AServer.Url("/" + std::to_string(I)));
  }

  std::vector<std::string> AllWorkerTexts() const
  {
    std::vector<std::string> All;
    for (const auto& Line : View.Lines)
      All.insert(All.end(), Line.Texts.begin(), Line.Texts.end());
    return All;
  }

  TTempDir Tmp;
  TGlobalsGuard Globals{Tmp.Dir()};
  TRecordingView View;
  TRunControl Control{View};
};

std::string MailPage(int AIndex)
{
  return "<p>site " + std::to_string(AIndex) + ": write to info@site.test</p>";
}

TTestServer SlowMailServer(std::chrono::milliseconds ADelay)
{
  return TTestServer([ADelay](const TTestRequest& ARequest, TTestConnection& AConnection) {
    if (!AConnection.Wait(ADelay))
      return;
    AConnection.Send(HttpReply(200, "OK", MailPage(std::stoi(ARequest.Target.substr(1)))));
  });
}

// The save directory is taken away or made read-only after the first verdicts, while workers
// still run: every site still gets its verdict and is counted; a page that cannot be written
// makes its site fail with the reason on the worker line; the count that cannot be stored is
// said on the main status line; every page saved before is whole.
TEST_F(Faults, SaveDirectoryBrokenWhileWorkersRun)
{
  enum TBreak { Removed, ReadOnly };
  for (const TBreak Break : {Removed, ReadOnly}) {
    SCOPED_TRACE(Break == Removed ? "removed" : "read-only");
    const std::string Dir = Tmp.Dir() + (Break == Removed ? "gone" : "locked") + "/";
    fs::create_directory(Dir);
    SaveDir.Set(Dir);
    CurrentId = 0;
    Control.ClearList();
    View = {};
    TTestServer Server = SlowMailServer(300ms);
    AddMailSites(Server, 20);

    Control.Start();
    ASSERT_TRUE(WaitUntil([&] { return !View.Verdicts.empty(); }, 30s));
    std::unique_ptr<TTmpfs> Lock;
    if (Break == Removed) {
      // Workers keep saving into it meanwhile: a file they add while it is emptied makes the
      // last rmdir fail, so empty it again until it is gone.
      std::error_code Ec;
      for (int Try = 0; Try < 100 && fs::exists(Dir); ++Try)
        fs::remove_all(Dir, Ec);
      ASSERT_FALSE(fs::exists(Dir)) << Ec.message();
    } else if (::geteuid() == 0) {
      Lock = std::make_unique<TTmpfs>(Dir, "ro,size=64k");
      if (!Lock->Mounted()) {
        Control.Stop();
        GTEST_SKIP() << "cannot mount a read-only file system here";
      }
    } else {
      fs::permissions(Dir, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ASSERT_TRUE(WaitUntil([&] { return Control.RunningWorkers() == 0 && !Control.HasWaiting(); }, 60s));
    if (Lock)
      Lock->Unmount();
    std::error_code Ignored;
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, Ignored);

    EXPECT_EQ(CurrentId, 20);
    ASSERT_EQ(View.Verdicts.size(), 20u);
    EXPECT_EQ(Control.HomeFoundCount() + Control.FailedCount(), 20);
    EXPECT_GT(Control.FailedCount(), 0);
    for (const auto& [Position, State] : View.Verdicts) {
      const std::string Page = Dir + "ORQ" + std::to_string(Position) + ".htm";
      if (State == ssHomeFound && Break == ReadOnly) {
        EXPECT_EQ(LoadTextFile(Page), MailPage(Position) + "\r\n") << Page;
      }
      if (State == ssFailed) {
        EXPECT_FALSE(FileExists(Page)) << Page;
      }
    }
    const std::string Why = Break == Removed ? "No such file or directory" : "";
    EXPECT_TRUE(AnyContains(AllWorkerTexts(), ".htm: " + Why)) << "no worker line says why";
    EXPECT_TRUE(AnyContains(View.MainStatus, CountNotStored)) << "the lost count is not reported";
    EXPECT_TRUE(View.MainStatus.back().starts_with("查找Email完毕")) << View.MainStatus.back();
    EXPECT_TRUE(TempFilesIn(Dir).empty());
  }
}

// A full disk, on a tiny file system of the test's own: the page and the progress file fail to
// be written, the old progress file stays as it was, no half-written file is left behind; once
// there is room again the next run writes both.
TEST_F(Faults, FullDisk)
{
  const std::string Dir = Tmp.Dir() + "full/";
  TTmpfs Small(Dir, "size=256k");
  if (!Small.Mounted())
    GTEST_SKIP() << "cannot mount a file system here (needs root)";
  SaveDir.Set(Dir);
  CurrentId = 5;
  SaveCurrentId();
  const std::string Before = LoadTextFile(Dir + "ORQoption.ini");
  {
    // Fill every block that is left.
    std::ofstream Filler(Dir + "filler", std::ios::binary);
    const std::string Block(4096, 'f');
    while (Filler.write(Block.data(), Block.size()))
      Filler.flush();
  }
  TSiteFarm Farm;
  const std::string Page = std::string(20000, 'x') + "@";
  Farm.Page("/", Page);
  Control.AddSite(Farm.Url("/"));
  Control.AddSite(Farm.Url("/?2"));
  Farm.Page("/?2", Page);

  ASSERT_TRUE(RunToEnd(Control, View, 30s));
  EXPECT_EQ(View.Verdicts, (std::map<int, TSiteState>{{0, ssFailed}, {1, ssFailed}}));
  EXPECT_TRUE(AnyContains(AllWorkerTexts(), "ORQ0.htm: No space left on device"));
  EXPECT_TRUE(AnyContains(View.MainStatus, CountNotStored + "文件读写错误: " + Dir));
  EXPECT_EQ(LoadTextFile(Dir + "ORQoption.ini"), Before);
  EXPECT_FALSE(FileExists(Dir + "ORQ0.htm"));
  EXPECT_EQ(TempFilesIn(Dir), std::vector<std::string>{});

  fs::remove(Dir + "filler");
  Control.MarkAllNew();
  View = {};
  ASSERT_TRUE(RunToEnd(Control, View, 30s));
  EXPECT_EQ(View.Verdicts, (std::map<int, TSiteState>{{0, ssHomeFound}, {1, ssHomeFound}}));
  EXPECT_EQ(LoadTextFile(Dir + "ORQ1.htm"), Page + "\r\n");
  EXPECT_EQ(ReadProfileString(Dir + "ORQoption.ini", "option", "currentid", ""), "2");
}

enum class TBadFile { Unreadable, Binary, Huge };

// Makes AName a settings file of the given kind. Unreadable even for root: a link to a file
// that exists but fails every read. Huge: 4 GB, sparse, so it costs no disk.
void MakeBadFile(const std::string& AName, TBadFile AKind)
{
  fs::remove(AName);
  switch (AKind) {
  case TBadFile::Unreadable:
    fs::create_symlink("/proc/self/mem", AName);
    break;
  case TBadFile::Binary: {
    std::mt19937 Random(11);
    std::string Bytes(64 * 1024, '\0');
    for (char& C : Bytes)
      C = static_cast<char>(Random());
    SaveTextFile(Bytes, AName);
    break;
  }
  case TBadFile::Huge: {
    const int Fd = ::open(AName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    const std::string Start = "[option]\ncurrentid=40\n";
    ASSERT_EQ(::write(Fd, Start.data(), Start.size()), static_cast<ssize_t>(Start.size()));
    ASSERT_EQ(::ftruncate(Fd, 4LL << 30), 0);
    ::close(Fd);
    break;
  }
  }
}

// Settings files that cannot be read, hold bytes that are no text, or are gigabytes long:
// reading them gives the defaults at once, without reading gigabytes; writing a file that can
// be read replaces its key; a file that cannot be read whole is left alone and the write fails
// naming it. For the progress file, through an import and a run: the run goes on to its end.
TEST_F(Faults, BadSettingsFiles)
{
  struct {
    const char* Name;
    TBadFile Kind;
    bool Writable;
  } const Cases[] = {
    {"unreadable", TBadFile::Unreadable, false},
    {"binary", TBadFile::Binary, true},
    {"huge", TBadFile::Huge, false},
  };
  TSiteFarm Farm;
  Farm.Page("/", "no address");
  const std::string List = Tmp.File("list.htm");
  SaveTextFile("<a href=" + Farm.Url("/") + "><a href=" + Farm.Url("/?2") + ">", List);
  Farm.Page("/?2", "a@b");
  fs::create_directory(Tmp.Dir() + "list");
  const std::string Progress = Tmp.Dir() + "list/ORQoption.ini";
  const std::string Options = Tmp.File("ORQoptions.ini");

  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const int64_t Before = ResidentKb();
    const bool CanMeasure = ResetPeakResident();
    const auto Begin = std::chrono::steady_clock::now();

    // The program settings file: the first-start marker.
    MakeBadFile(Options, Case.Kind);
    LoadFirstStart();
    EXPECT_EQ(FirstStart, "");
    FirstStart = "No";
    if (Case.Writable) {
      SaveFirstStart();
      LoadFirstStart();
      EXPECT_EQ(FirstStart, "No");
    } else {
      EXPECT_THROW(SaveFirstStart(), EInOutError);
    }

    // The progress file: read by the import, written after every verdict.
    MakeBadFile(Progress, Case.Kind);
    View = {};
    Control.Import({List});
    EXPECT_EQ(CurrentId, 0);
    ASSERT_TRUE(RunToEnd(Control, View, 30s));
    EXPECT_EQ(View.Verdicts, (std::map<int, TSiteState>{{0, ssNotFound}, {1, ssHomeFound}}));
    EXPECT_TRUE(View.MainStatus.back().starts_with("查找Email完毕")) << View.MainStatus.back();
    if (Case.Writable) {
      EXPECT_EQ(ReadProfileString(Progress, "option", "currentid", ""), "2");
    } else {
      EXPECT_TRUE(AnyContains(View.MainStatus, CountNotStored + "文件读写错误: " + Tmp.Dir() + "list/"));
      EXPECT_TRUE(AnyContains(View.MainStatus, "ORQoption.ini: "));
      EXPECT_EQ(CurrentId, 2);
    }

    const auto Took = std::chrono::steady_clock::now() - Begin;
    EXPECT_LT(Took, 10s);
    std::cout << "[ figures  ] " << Case.Name << " settings files: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Took).count()
              << " ms, peak resident +" << (PeakResidentKb() - Before) / 1024 << " MB\n";
    if (CanMeasure && !SanitizedBuild) {
      EXPECT_LT(PeakResidentKb() - Before, 64 * 1024);
    }
    fs::remove(Options);
    fs::remove(Progress);
  }
}

// Import files that are not plain pages: a directory reads as no file and adds nothing; a file
// that fails to be read stops the import with its error and keeps the save directory; binary
// bytes give exactly the links they happen to hold.
TEST_F(Faults, BadImportFiles)
{
  SaveDir.Set("/previous/");
  fs::create_directory(Tmp.Dir() + "folder.htm");
  Control.Import({Tmp.Dir() + "folder.htm"});
  EXPECT_EQ(Control.Sites().Count(), 0);
  EXPECT_EQ(SaveDir.Get(), Tmp.Dir() + "folder/");
  EXPECT_EQ(View.MainStatus.back(), NoSitesText(Tmp.Dir() + "folder.htm", NoSuchFileReason));
  EXPECT_EQ(View.Errors, std::vector<std::string>());

  SaveDir.Set("/previous/");
  fs::create_symlink("/proc/self/mem", Tmp.File("unreadable.htm"));
  Control.Import({Tmp.File("unreadable.htm")});
  EXPECT_EQ(View.Errors, std::vector<std::string>{"文件读写错误: " + Tmp.File("unreadable.htm") + ": Input/output error"});
  EXPECT_EQ(Control.Sites().Count(), 0);
  EXPECT_EQ(SaveDir.Get(), "/previous/");

  // A FIFO chosen as an import file: the open does not wait for a writer that never comes.
  ASSERT_EQ(::mkfifo(Tmp.File("fifo.htm").c_str(), 0600), 0);
  SaveDir.Set("/previous/");
  View.Errors.clear();
  Control.Import({Tmp.File("fifo.htm")});
  EXPECT_EQ(View.Errors, std::vector<std::string>{"文件读写错误: " + Tmp.File("fifo.htm") + ": 不是普通文件"});
  EXPECT_EQ(SaveDir.Get(), "/previous/");

  std::mt19937 Random(5);
  std::string Bytes(1 << 20, '\0');
  for (char& C : Bytes)
    C = static_cast<char>(Random() % 256);
  // Random bytes never hold "href=" by chance in a megabyte; these two are put there.
  Bytes.replace(1000, 22, "HREF='HTTP://A.TEST/'>");
  Bytes.replace(500000, 26, "href=http:b.test/\x01\xff\x80>");
  SaveTextFile(Bytes, Tmp.File("binary.htm"));
  Control.Import({Tmp.File("binary.htm")});
  ASSERT_EQ(Control.Sites().Count(), 2);
  EXPECT_EQ(Control.Sites().Text(0), "http://a.test/");
  EXPECT_EQ(Control.Sites().Text(1), "http:b.test/\x01\xff\x80");
}

// A 200 MB page of links, made here and removed after: it is read whole, as any page is, and
// every link in it becomes a site; time and memory stay in proportion to the file.
TEST_F(Faults, HugeImportFile)
{
  const std::string Name = Tmp.File("huge.htm");
  const int64_t FileSize = 200LL << 20;
  int Links = 0;
  {
    std::ofstream Out(Name, std::ios::binary);
    std::string Block;
    for (int64_t Written = 0; Written < FileSize; Written += static_cast<int64_t>(Block.size())) {
      Block = "<p>" + std::string(1900, 'x') + "</p><a href=\"http://site" + std::to_string(Links++) + ".test/\">s</a>\n";
      Out << Block;
    }
  }
  const int64_t Before = ResidentKb();
  const bool CanMeasure = ResetPeakResident();
  const auto Begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(ImportToEnd(Control, {Name}, 60s));
  const auto Took = std::chrono::steady_clock::now() - Begin;
  fs::remove(Name);
  const int64_t GrowthMb = (PeakResidentKb() - Before) / 1024;

  ASSERT_EQ(Control.Sites().Count(), Links);
  EXPECT_EQ(Control.Sites().Text(Links - 1), "http://site" + std::to_string(Links - 1) + ".test/");
  std::cout << "[ figures  ] 200 MB import, " << Links << " sites: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Took).count()
            << " ms, peak resident +" << GrowthMb << " MB\n";
  EXPECT_LT(Took, 60s);
  if (CanMeasure && !SanitizedBuild) {
    EXPECT_LT(GrowthMb, 250);
  }
}

} // namespace
