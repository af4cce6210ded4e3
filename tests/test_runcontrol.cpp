#include "control/runcontrol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <climits>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "search/workerthreads.h"
#include "settings/countstore.h"
#include "settings/funsorq.h"
#include "settings/verdictrecord.h"
#include "tests/procstat.h"
#include "tests/recordingcalls.h"
#include "tests/recordingview.h"
#include "tests/savedpages.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"

namespace {

class RunControl : public ::testing::Test {
protected:
  void SetUp() override
  {
    View.OnSitesChanged = [this](int AFirst, int ALast) {
      if (AFirst == ALast && Control.Sites().State(AFirst) == ssRunning)
        Started.push_back(AFirst);
    };
    // The count on disk follows the verdicts, never ahead of them and never more than
    // TCountStore::MaxBehind behind.
    View.OnWorkerEnded = [this](int) {
      const int32_t Stored = StoredCount();
      if (Stored > CurrentId || Stored < CurrentId - TCountStore::MaxBehind)
        StoredMismatch = true;
    };
    // A run that ends, also a stopped one, has its exact count on disk by then.
    View.OnRunEnded = [this] { EXPECT_EQ(StoredCount(), CurrentId) << "at the end of run " << View.RunsEnded; };
  }
  int32_t StoredCount() const
  {
    return ParseProfileInt(ReadProfileString(SaveDir.Get() + "ORQoption.ini", "option", "currentid", "0"));
  }
  void TearDown() override
  {
    // No worker may outlive the control it reports to.
    EXPECT_TRUE(WaitIdle());
  }

  bool WaitIdle() { return WaitUntil([&] { return Control.RunningWorkers() == 0; }); }
  bool WaitForRunEnd() { return WaitUntil([&] { return !Control.RunUnderWay(); }); }
  std::string ListFile(const std::string& AName, const std::vector<std::string>& ASites)
  {
    return WriteListFile(Tmp.File(AName), ASites);
  }

  TTempDir Tmp;
  TGlobalsGuard Globals{Tmp.Dir()};
  TSiteFarm Farm;
  TRecordingView View;
  TRunControl Control{View};
  std::vector<int> Started;  // positions, in the order their workers started
  bool StoredMismatch = false;
};

// Site i of a list of four kinds: e-mail on the home page, on a linked page, nowhere, or no
// server answer at all.
std::string KindSite(TSiteFarm& AFarm, int AIndex)
{
  std::string Base = "/s" + std::to_string(AIndex) + "/";
  switch (AIndex % 4) {
  case 0: AFarm.Page(Base, "mail@home"); break;
  case 1: AFarm.Page(Base, "<a href=m.htm>"); AFarm.Page(Base + "m.htm", "mail@next"); break;
  case 2: AFarm.Page(Base, "<a href=/nothing.htm>"); AFarm.Page("/nothing.htm", "none"); break;
  default: break;  // 404 twice
  }
  return AFarm.Url(Base);
}

// Twenty-five sites on ten threads, kept for the run: no thread is made per site, and none is
// left once they are ended.
TEST_F(RunControl, TwentyFiveSitesThroughTenSlots)
{
  std::vector<std::string> Sites;
  for (int I = 0; I < 25; ++I)
    Sites.push_back(KindSite(Farm, I));
  for (const std::string& Site : Sites)
    Control.AddSite(Site);
  EndWorkerThreads();
  std::set<long> WorkerThreads;
  View.OnWorkerEnded = [&, CountCheck = View.OnWorkerEnded](int ASlot) {
    CountCheck(ASlot);
    const std::set<long> Now = ThreadsNamed("tgetweb");
    EXPECT_LE(Now.size(), static_cast<size_t>(SlotCount));
    WorkerThreads.insert(Now.begin(), Now.end());
  };

  EXPECT_EQ(Control.RunState(), TRunState::None);
  Control.Start();
  EXPECT_FALSE(Control.RunIdle());
  EXPECT_EQ(Control.RunState(), TRunState::Running);
  EXPECT_EQ(Control.RunningWorkers(), 10);
  for (int I = 0; I < 25; ++I)
    EXPECT_EQ(Control.Sites().State(I), I < 10 ? ssRunning : ssNew) << I;

  ASSERT_TRUE(WaitUntil([&] { return View.RunsEnded == 1; }));
  EXPECT_TRUE(Control.RunIdle());
  EXPECT_EQ(Control.RunState(), TRunState::Finished);
  EXPECT_EQ(Control.RunningWorkers(), 0);
  // Each freed slot took the next waiting site in list order.
  std::vector<int> InOrder(25);
  std::iota(InOrder.begin(), InOrder.end(), 0);
  EXPECT_EQ(Started, InOrder);

  const TSiteState Expected[] = {ssHomeFound, ssOtherFound, ssNotFound, ssFailed};
  for (int I = 0; I < 25; ++I)
    EXPECT_EQ(Control.Sites().State(I), Expected[I % 4]) << I;
  EXPECT_EQ(Control.HomeFoundCount(), 7);
  EXPECT_EQ(Control.OtherFoundCount(), 6);
  EXPECT_EQ(Control.NotFoundCount(), 6);
  EXPECT_EQ(Control.FailedCount(), 6);
  EXPECT_EQ(View.Tallies, (std::array<std::string, TallyCount>{"主页找到Email共:7", "其他页找到Email共:6",
                                                      "找不到Email共:6", "连上服务器失败共:6"}));
  EXPECT_EQ(CurrentId, 25);
  EXPECT_EQ(View.SearchedCount, "已经查找网站:25");
  EXPECT_FALSE(StoredMismatch);
  EXPECT_EQ(ReadProfileString(Tmp.File("ORQoption.ini"), "option", "currentid", ""), "25");
  EXPECT_EQ(View.MainStatus.back(), "查找Email完毕,请到" + Tmp.Dir() +
                                 "目录下查看,然后你可以用\"Larkspan\"软件将Email分析起来。");
  EXPECT_EQ(LoadTextFile(Tmp.File("ORQ4.htm")), "mail@home\r\n");
  EXPECT_EQ(LoadTextFile(Tmp.File("ORQ5.htm")), "mail@next\r\n");
  EXPECT_FALSE(FileExists(Tmp.File("ORQ6.htm")));
  for (int I = 0; I < 25; ++I)
    EXPECT_EQ(FileExists(Tmp.File("ORQ" + std::to_string(I) + ".htm")), I % 4 < 2) << I;

  EXPECT_EQ(WorkerThreads.size(), static_cast<size_t>(SlotCount));
  EXPECT_EQ(ThreadsNamed("tgetweb"), WorkerThreads);
  EndWorkerThreads();
  EXPECT_EQ(WorkerThreadCount(), 0);
  EXPECT_TRUE(ThreadsNamed("tgetweb").empty());
}

// A found page reaches the disk before the record's line that names it (the order within a
// write is the count store's); a verdict without a page names none to sync.
TEST(RunControlDisk, FoundPagesSyncedBeforeTheirLines)
{
  TTempDir Tmp;
  TGlobalsGuard Globals(Tmp.Dir());
  TSiteFarm Farm;
  TRecordingView View;
  TRecordingCalls Calls;
  TRunControl Control(View, &std::chrono::steady_clock::now, Calls);
  for (int I = 0; I < 4; ++I)
    Control.AddSite(KindSite(Farm, I));
  Control.Start();
  ASSERT_TRUE(WaitUntil([&] { return View.RunsEnded == 1; }));
  ASSERT_EQ(Control.Sites().State(0), ssHomeFound);
  ASSERT_EQ(Control.Sites().State(1), ssOtherFound);
  const std::vector<std::string> Disk = Calls.DiskCalls();
  const auto At = [&](const std::string& ACall) { return std::find(Disk.begin(), Disk.end(), ACall) - Disk.begin(); };
  const auto LastRecordSync = std::find(Disk.rbegin(), Disk.rend(), "sync ORQverdicts.tsv").base() - Disk.begin();
  EXPECT_LT(At("sync ORQ0.htm"), LastRecordSync);
  EXPECT_LT(At("sync ORQ1.htm"), LastRecordSync);
  const std::vector<std::string> All = Calls.Calls();
  EXPECT_EQ(std::find(All.begin(), All.end(), "open ORQ2.htm"), All.end());
  EXPECT_EQ(std::find(All.begin(), All.end(), "open ORQ3.htm"), All.end());
}

TEST_F(RunControl, StartWithEmptyOrFinishedList)
{
  Control.StartUp(TProgramDirs::Beside(Tmp.Dir()));
  Control.Start();
  EXPECT_EQ(View.Messages, std::vector<std::string>{"请先导入站点列表"});
  EXPECT_TRUE(Control.RunIdle());
  EXPECT_EQ(View.RunsEnded, 0);  // no run began

  Control.AddSite(Farm.Url("/"));
  Control.Sites().SetState(0, ssDoneEarlier);
  Control.Start();
  EXPECT_EQ(Control.RunningWorkers(), 0);
  EXPECT_EQ(View.RunsEnded, 1);   // nothing to search: the run is over at once
  EXPECT_FALSE(Control.RunIdle());  // but no verdict follows: closing waits for Stop
  // The overall line says why, and what frees the window.
  EXPECT_EQ(Control.RunState(), TRunState::NothingToDo);
  EXPECT_EQ(Control.OverallText(), "进度 1/1 (100%) 没有未查找的站点,按停止可退出");
  // A new list does not free it, but its sites wait to be searched: none is left no longer.
  Control.Import({ListFile("other.htm", {Farm.Url("/other")})});
  ASSERT_EQ(Control.Sites().Count(), 1);
  EXPECT_FALSE(Control.RunIdle());
  EXPECT_EQ(Control.RunState(), TRunState::NotSearching);
  EXPECT_EQ(Control.OverallText(), "进度 0/1 (0%) 未在查找,按停止可退出");
  Control.ClearList();
  EXPECT_EQ(Control.RunState(), TRunState::NothingToDo);
  Control.Import({ListFile("other.htm", {Farm.Url("/other")})});
  Control.Stop();
  EXPECT_TRUE(Control.RunIdle());
  EXPECT_EQ(Control.RunState(), TRunState::Stopped);
  EXPECT_EQ(Control.OverallText(), "进度 0/1 (0%) 已停止");
  // A new list has not been searched yet.
  Control.ClearList();
  EXPECT_EQ(Control.RunState(), TRunState::None);
  EXPECT_EQ(Control.OverallText(), "进度 0/0 (0%)");
}

// Without a data folder there is no default save directory: the main status line says so, and
// nothing is searched or stored until an import names one beside the list.
TEST_F(RunControl, WithoutADataFolderTheImportNamesTheSaveDirectory)
{
  Control.StartUp(TProgramDirs{});
  EXPECT_EQ(View.MainStatus, std::vector<std::string>{NoSaveDirText});
  EXPECT_EQ(SaveDir.Get(), "");
  Control.AddSite(Farm.Url("/"));
  Control.Start();
  EXPECT_EQ(View.Messages, std::vector<std::string>{NoSaveDirText});
  EXPECT_EQ(Control.RunningWorkers(), 0);
  EXPECT_TRUE(Control.RunIdle());
  Control.MarkAllNew();  // no progress file to write

  Control.Import({ListFile("list.htm", {Farm.Url("/")})});
  EXPECT_EQ(SaveDir.Get(), Tmp.File("list/"));
  EXPECT_EQ(View.MainStatus.back(), SaveDirText(Tmp.File("list/")));
}

// A kill between a temporary file's write and its rename leaves NAME.tmp<pid>.<n> beside the
// file; a later start or import clears ours of processes that are gone, and nothing else.
TEST_F(RunControl, LeftoverTemporaryFilesOfDeadProcessesAreCleared)
{
  const pid_t Child = ::fork();
  if (Child == 0)
    ::_exit(0);
  ASSERT_GT(Child, 0);
  ASSERT_EQ(::waitpid(Child, nullptr, 0), Child);
  const std::string Dead = std::to_string(Child), Alive = std::to_string(::getpid());
  struct {
    const char* Dir;  // "" for the program's folder, else the save directory it becomes
    std::string Name;
    bool Cleared;
  } const Cases[] = {
    {"ORQ/", "ORQoption.ini.tmp" + Dead + ".0", true},
    {"ORQ/", "ORQ12.htm.tmp" + Dead + ".7", true},
    {"", "ORQoptions.ini.tmp" + Dead + ".3", true},
    {"list/", "ORQoption.ini.tmp" + Dead + ".1", true},
    {"ORQ/", "ORQoption.ini.tmp" + Alive + ".0", false},       // its process still runs
    {"ORQ/", "ORQoption.ini.tmp" + Dead + ".x", false},
    {"ORQ/", "ORQoption.ini.tmp" + Dead, false},
    {"ORQ/", "notes.txt.tmp" + Dead + ".0", false},            // not a file of ours
    {"ORQ/", "ORQx.htm.tmp" + Dead + ".0", false},
    {"", "ORQoption.ini.tmp" + Dead + ".0", false},            // no progress file there
  };
  std::filesystem::create_directories(Tmp.File("ORQ"));
  std::filesystem::create_directories(Tmp.File("list"));
  for (const auto& Case : Cases)
    ReplaceFile(Tmp.File(Case.Dir + Case.Name), "x");
  // A folder of that name is no leftover.
  std::filesystem::create_directories(Tmp.File("ORQ/ORQ3.htm.tmp" + Dead + ".0"));

  Control.StartUp(TProgramDirs::Beside(Tmp.Dir()));
  Control.Import({ListFile("list.htm", {Farm.Url("/")})});
  for (const auto& Case : Cases)
    EXPECT_EQ(FileExists(Tmp.File(Case.Dir + Case.Name)), !Case.Cleared) << Case.Dir << Case.Name;
  EXPECT_TRUE(DirectoryExists(Tmp.File("ORQ/ORQ3.htm.tmp" + Dead + ".0")));
}

// A repeated address: Start runs both entries and the first end gives both the verdict; a
// freed slot passes over a waiting entry whose address another slot is searching.
TEST_F(RunControl, RepeatedAddresses)
{
  THeldServer Slow("x@y");
  const std::string A = Slow.Url("/");
  Farm.Page("/", "plain");
  Control.AddSite(A);
  Control.AddSite(A);
  for (int I = 0; I < 8; ++I) {
    Farm.Page("/?" + std::to_string(I), "plain");
    Control.AddSite(Farm.Url("/?" + std::to_string(I)));
  }
  Control.AddSite(A);
  Control.AddSite(Farm.Url("/"));

  Control.Start();
  EXPECT_EQ(Control.Sites().State(1), ssRunning);
  // Entry 10 waits while A is searched; entry 11 goes first.
  ASSERT_TRUE(WaitUntil([&] { return Control.Sites().State(11) != ssNew; }));
  EXPECT_EQ(Control.Sites().State(10), ssNew);
  Slow.Release();
  ASSERT_TRUE(WaitForRunEnd());

  EXPECT_EQ(Control.Sites().State(0), ssHomeFound);
  EXPECT_EQ(Control.Sites().State(1), ssHomeFound);
  EXPECT_EQ(Control.Sites().State(10), ssHomeFound);
  // The first end of A counted both entries; the second found none running.
  EXPECT_EQ(Control.HomeFoundCount(), 3);
  EXPECT_EQ(CurrentId, 12);
  EXPECT_EQ(View.VerdictCount, 12);
}

TEST_F(RunControl, StopLetsRunningSitesFinishAndStartsNoMore)
{
  for (int I = 0; I < 15; ++I) {
    Farm.Page("/?" + std::to_string(I), "plain");
    Control.AddSite(Farm.Url("/?" + std::to_string(I)));
  }
  Control.Start();
  Control.Stop();
  EXPECT_TRUE(Control.RunIdle());
  EXPECT_EQ(View.RunsEnded, 0);  // ten workers still run
  EXPECT_EQ(Control.RunState(), TRunState::Stopping);
  EXPECT_EQ(Control.OverallText(), "进度 0/15 (0%) 已停止(后台线程结束中)");
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(View.RunsEnded, 1);
  EXPECT_EQ(Control.RunState(), TRunState::Stopped);
  EXPECT_EQ(Control.RunningWorkers(), 0);
  EXPECT_EQ(Control.NotFoundCount(), 10);
  EXPECT_EQ(Control.Sites().State(10), ssNew);
  EXPECT_FALSE(Control.MainStatus().starts_with("查找Email完毕"));

  Control.Start();
  EXPECT_EQ(Control.NotFoundCount(), 0);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(View.RunsEnded, 2);
  EXPECT_EQ(Control.NotFoundCount(), 5);
  EXPECT_EQ(CurrentId, 15);
  EXPECT_TRUE(Control.MainStatus().starts_with("查找Email完毕"));
  EXPECT_EQ(Control.OverallText(), "进度 15/15 (100%) 查找完毕");
  // Marked as not searched, the list waits for a run again.
  Control.MarkAllNew();
  EXPECT_EQ(Control.RunState(), TRunState::None);
}

// The progress line counts the sites done in an earlier run; the time left comes from the
// verdicts of this run, on the control's clock, and goes with Stop.
TEST_F(RunControl, ProgressLineDuringARun)
{
  auto Now = std::chrono::steady_clock::now();
  TRunControl Timed(View, [&] { return Now; });
  View.OnSitesChanged = nullptr;  // it reads the fixture's control
  THeldServer Slow("plain");
  for (int I = 0; I < 25; ++I) {
    Farm.Page("/?" + std::to_string(I), "plain");
    Timed.AddSite(I <= 10 ? Farm.Url("/?" + std::to_string(I)) : Slow.Url("/?" + std::to_string(I)));
  }
  Timed.Sites().SetStates(0, 4, ssDoneEarlier);
  EXPECT_EQ(Timed.ProgressText(), "进度 5/25 (20%)");

  Timed.Start();
  // Entries 5 to 10 end at once, the slow ones wait.
  ASSERT_TRUE(WaitUntil([&] { return View.VerdictCount == 6; })) << View.VerdictCount;
  Now += std::chrono::seconds(60);
  EXPECT_EQ(Timed.ProgressText(), "进度 11/25 (44%) 剩余约3分钟");  // 10 s a site, 14 left
  EXPECT_EQ(Timed.OverallText(), "进度 11/25 (44%) 正在查找，剩余约3分钟");
  Timed.Stop();
  EXPECT_EQ(Timed.ProgressText(), "进度 11/25 (44%)");
  // The ten slow sites running at Stop still end; the last four never start.
  Slow.Release();
  ASSERT_TRUE(WaitUntil([&] { return !Timed.RunUnderWay(); }));
  EXPECT_EQ(Timed.ProgressText(), "进度 21/25 (84%)");
}

// Start after Stop while every other slot still searches a site of the stopped run: each free
// slot, and no busy one, takes the next waiting site.
TEST_F(RunControl, StartAfterStopRefillsTheFreeSlots)
{
  THeldServer Slow("plain");
  for (int I = 0; I < 25; ++I) {
    const std::string Target = "/?" + std::to_string(I);
    Farm.Page(Target, "plain");
    Control.AddSite(I < SlotCount && I % 2 == 0 ? Slow.Url(Target) : Farm.Url(Target));
  }
  Control.Start();
  Control.Stop();
  ASSERT_TRUE(WaitUntil([&] { return Control.RunningWorkers() == SlotCount / 2; }));

  Control.Start();
  EXPECT_EQ(Control.RunningWorkers(), SlotCount);
  std::set<std::string> Searched;
  for (const trecord& Record : Slots)
    Searched.insert(Record.Site);
  EXPECT_EQ(Searched.size(), static_cast<size_t>(SlotCount));
  for (int I = SlotCount; I < 25; ++I)
    EXPECT_EQ(Control.Sites().State(I), I < SlotCount + SlotCount / 2 ? ssRunning : ssNew) << I;

  Slow.Release();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(View.VerdictCount, 25);
  EXPECT_EQ(Control.NotFoundCount(), 25 - SlotCount / 2);
  EXPECT_EQ(CurrentId, 25);
}

// Verdicts of workers whose entries are gone find nothing to mark and are not counted.
TEST_F(RunControl, VerdictWithoutRunningEntry)
{
  Farm.Page("/", "a@b");
  Control.AddSite(Farm.Url("/"));
  Control.Start();
  Control.ClearList();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(CurrentId, 0);
  EXPECT_EQ(Control.HomeFoundCount(), 0);
  EXPECT_TRUE(View.Verdicts.empty());
  EXPECT_FALSE(Control.RunIdle());
  EXPECT_EQ(Slots[0].Busy, 0);
}

// A worker still searching a site of the list before an import saves what it finds into that
// list's folder, under its position there: never over the page another list found for the
// entry of the same position.
TEST_F(RunControl, WorkerOfAnEarlierListSavesIntoItsOwnFolder)
{
  THeldServer Held("mail@a");
  Control.Import({ListFile("a.htm", {Held.Url("/")})});
  ASSERT_EQ(SaveDir.Get(), Tmp.File("a/"));
  Control.Start();
  ASSERT_EQ(Control.RunningWorkers(), 1);
  Control.Stop();
  // List b was searched before: its entry 0 has a page of its own.
  ASSERT_TRUE(CreateDirectory(Tmp.File("b")));
  SaveTextFile("mail@b", Tmp.File("b/ORQ0.htm"));
  Control.Import({ListFile("b.htm", {Farm.Url("/b")})});
  ASSERT_EQ(SaveDir.Get(), Tmp.File("b/"));
  Held.Release();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LoadTextFile(Tmp.File("b/ORQ0.htm")), "mail@b\r\n");
  EXPECT_EQ(LoadTextFile(Tmp.File("a/ORQ0.htm")), "mail@a\r\n");
  EXPECT_TRUE(View.Verdicts.empty());
}

// A stored count at the largest value (a hostile progress file, a huge list) stays there.
TEST_F(RunControl, SearchedCountStopsAtTheLargestValue)
{
  Farm.Page("/", "a@b");
  Control.AddSite(Farm.Url("/"));
  CurrentId = INT32_MAX;
  ASSERT_TRUE(RunToEnd(Control, View, std::chrono::seconds(30)));
  EXPECT_EQ(CurrentId, INT32_MAX);
  EXPECT_EQ(View.SearchedCount, "已经查找网站:2147483647");
}

TEST_F(RunControl, MarkAllNewStartsOver)
{
  Farm.Page("/", "a@b");
  Control.AddSite(Farm.Url("/"));
  Control.AddSite(Farm.Url("/"));
  ASSERT_TRUE(RunToEnd(Control, View, std::chrono::seconds(30)));
  EXPECT_EQ(CurrentId, 2);

  Control.MarkAllNew();
  EXPECT_EQ(Control.Sites().State(0), ssNew);
  EXPECT_EQ(Control.Sites().State(1), ssNew);
  EXPECT_EQ(CurrentId, 0);
  EXPECT_EQ(View.EarlierCount, "从头开始");
  EXPECT_EQ(ReadProfileString(Tmp.File("ORQoption.ini"), "option", "currentid", ""), "0");
}

TEST_F(RunControl, ImportKeepsHttpLinksOnly)
{
  SaveTextFile("<a href=HTTP://A.TEST/X>1</a><a href=https://b.test/>2</a><a href=ftp://c/>"
               "<a href=/rel.htm><a href='http:d.test'><a href=mailto:x@y>",
               Tmp.File("one.htm"));
  SaveTextFile("<a href=http://e.test/>", Tmp.File("two.htm"));
  Control.Import({Tmp.File("one.htm"), Tmp.File("missing.htm"), Tmp.File("two.htm"), Tmp.File("one.htm")});
  std::vector<std::string> Texts;
  for (int I = 0; I < Control.Sites().Count(); ++I)
    Texts.push_back(Control.Sites().Text(I));
  EXPECT_EQ(Texts, (std::vector<std::string>{"http://a.test/x", "http:d.test", "http://e.test/",
                                             "http://a.test/x", "http:d.test"}));
  EXPECT_EQ(View.SiteCount, "站点数量:5");
  EXPECT_EQ(SaveDir.Get(), Tmp.Dir() + "one/");
  EXPECT_TRUE(DirectoryExists(Tmp.Dir() + "one"));
  // The name without a file is named after the save directory, where the status line keeps it.
  ASSERT_GE(View.MainStatus.size(), 2u);
  EXPECT_EQ(View.MainStatus.end()[-2], "下载保存目录:" + Tmp.Dir() + "one/");
  EXPECT_EQ(View.MainStatus.back(), "没有导入站点:" + Tmp.File("missing.htm") + " (文件不存在)");
  EXPECT_EQ(View.EarlierCount, "上次已查找:0");
}

// A GBK page's links are lower-cased by their characters: 網站 and 腦, which end in "W" and "X",
// stay the characters the page names.
TEST_F(RunControl, ImportLowerCasesGbkLinksByCharacter)
{
  SaveTextFile("<a href=HTTP://WWW.\xBE\x57\xD5\xBE.HK/>\xBE\x57</a><a href=http://A.TEST/\xC4\x58X.HTM>", Tmp.File("gbk.htm"));
  Control.Import({Tmp.File("gbk.htm")});
  ASSERT_EQ(Control.Sites().Count(), 2);
  EXPECT_EQ(Control.Sites().Text(0), "http://www.\xBE\x57\xD5\xBE.hk/");
  EXPECT_EQ(Control.Sites().Text(1), "http://a.test/\xC4\x58x.htm");
}

TEST_F(RunControl, SaveDirectoryFromTheLastFileName)
{
  struct {
    const char* File;
    std::string SaveDir;  // "" keeps the one before
  } const Cases[] = {
    {"sites.page.htm", Tmp.Dir() + "sites/"},
    {".hidden.htm", Tmp.Dir() + "/"},
    {"noextension", ""},
  };
  for (const auto& Case : Cases) {
    SaveDir.Set("/previous/");
    ListFile(Case.File, {"http://a.test/"});
    Control.Import({Tmp.File(Case.File)});
    EXPECT_EQ(SaveDir.Get(), Case.SaveDir.empty() ? "/previous/" : Case.SaveDir) << Case.File;
  }
}

// The stored count marks the first entries as done in an earlier run; Start goes on from there.
TEST_F(RunControl, ResumeFromStoredCount)
{
  std::vector<std::string> Sites;
  for (int I = 0; I < 100; ++I)
    Sites.push_back("http://site" + std::to_string(I) + ".test/");
  std::string File = ListFile("list.htm", Sites);
  std::filesystem::create_directory(Tmp.Dir() + "list");
  for (int Stored : {40, 140, -3}) {
    SaveTextFile("[option]\ncurrentid=" + std::to_string(Stored), Tmp.Dir() + "list/ORQoption.ini");
    Control.Import({File});
    int Done = std::clamp(Stored, 0, 100);
    for (int I = 0; I < 100; ++I)
      ASSERT_EQ(Control.Sites().State(I), I < Done ? ssDoneEarlier : ssNew) << Stored << " " << I;
    EXPECT_EQ(View.EarlierCount, "上次已查找:" + std::to_string(Stored));
  }
}

// Two lists whose names agree up to the first "." share a save directory and its progress
// file. The count there belongs to the list that was searched: another list starts from 0 and
// says so; the list itself resumes.
TEST_F(RunControl, TwoListFilesSharingASaveDirectory)
{
  std::vector<std::string> ComSites, CnSites;
  for (int I = 0; I < 3; ++I) {
    ComSites.push_back(KindSite(Farm, I));
    CnSites.push_back(KindSite(Farm, 10 + I));
  }
  const std::string Com = ListFile("hao123.com 网址.html", ComSites);
  const std::string Cn = ListFile("hao123.cn 网址.html", CnSites);
  const std::string Shared = Tmp.Dir() + "hao123/";
  const auto States = [&] {
    std::vector<TSiteState> Result;
    for (int I = 0; I < Control.Sites().Count(); ++I)
      Result.push_back(Control.Sites().State(I));
    return Result;
  };
  const std::vector<TSiteState> AllNew(3, ssNew), AllDone(3, ssDoneEarlier);

  Control.Import({Com});
  ASSERT_EQ(SaveDir.Get(), Shared);
  ASSERT_TRUE(RunToEnd(Control, View, std::chrono::seconds(30)));
  EXPECT_EQ(ReadProfileString(Shared + "ORQoption.ini", "option", "currentid", ""), "3");

  View.MainStatus.clear();
  Control.Import({Cn});
  EXPECT_EQ(States(), AllNew);
  EXPECT_EQ(CurrentId, 0);
  EXPECT_EQ(View.EarlierCount, "上次已查找:0");
  EXPECT_EQ(View.MainStatus.back(), OtherListText(Shared, "hao123.com 网址.html"));

  // Importing another list writes nothing: the first list keeps its count until this one counts.
  Control.Import({Com});
  EXPECT_EQ(States(), AllDone);
  EXPECT_EQ(View.EarlierCount, "上次已查找:3");
  EXPECT_EQ(View.MainStatus.back(), SaveDirText(Shared));

  Control.Import({Cn});
  ASSERT_TRUE(RunToEnd(Control, View, std::chrono::seconds(30)));
  Control.Import({Cn});
  EXPECT_EQ(States(), AllDone);
  Control.Import({Com});
  EXPECT_EQ(States(), AllNew);
  EXPECT_EQ(View.MainStatus.back(), OtherListText(Shared, "hao123.cn 网址.html"));

  // Mark all as not searched keeps the record of the list it starts over.
  Control.MarkAllNew();
  EXPECT_EQ(ReadProfileString(Shared + "ORQoption.ini", "option", "list", ""), "hao123.com 网址.html");
}

// A page saved as MHTML (quoted-printable; base64 inside multipart/alternative) or as UTF-16
// (with its mark, or without) gives the sites the HTML save of the same page gives.
TEST_F(RunControl, BrowserSavesGiveTheSitesOfTheHtml)
{
  const std::string Html = "<html><head><title>\xE7\xBD\x91\xE5\x9D\x80</title></head><body>\n"
                           "<a href=\"http://a.test/\">A</a> <a href='HTTP://B.TEST/x?y=1&z=2'>B</a>\n"
                           "<a href=https://c.test/>C</a> <a href=\"/rel.htm\">rel</a> <a href=http:d.test>D</a>\n"
                           "</body></html>\n";
  const struct {
    const char* Name;
    std::string Bytes;
  } Saves[] = {
    {"page.htm", Html},
    {"page.mht", Mhtml({{"text/html; charset=utf-8", "quoted-printable", QuotedPrintable(Html)},
                        {"text/css", "8bit", "<a href=http://css.test/>"}})},
    {"page.mhtml", Mhtml({{"text/plain", "7bit", "A B"}, {"text/html", "base64", Base64(Html)}}, true)},
    {"page16.htm", "\xFF\xFE" + Utf16Le(Html)},
    {"plain16.htm", Utf16Le(Html)},
  };
  const auto SitesOf = [&](const std::string& AFile) {
    View.MainStatus.clear();
    Control.Import({AFile});
    std::vector<std::string> Texts;
    for (int I = 0; I < Control.Sites().Count(); ++I)
      Texts.push_back(Control.Sites().Text(I));
    EXPECT_EQ(View.MainStatus.back(), SaveDirText(SaveDir.Get())) << AFile;
    return Texts;
  };
  const std::vector<std::string> Expected = {"http://a.test/", "http://b.test/x?y=1&z=2", "http:d.test"};
  for (const auto& Save : Saves) {
    SaveTextFile(Save.Bytes, Tmp.File(Save.Name));
    EXPECT_EQ(SitesOf(Tmp.File(Save.Name)), Expected) << Save.Name;
  }
}

// A file that adds no site says which and why, after the save directory's line.
TEST_F(RunControl, FileThatAddsNoSiteSaysWhy)
{
  const struct {
    const char* Name;
    std::string Bytes;  // none: no file
    const char* Reason;
  } Cases[] = {
    {"nolinks.htm", "<p>href = x.htm, no link</p>", "没有链接(\"href=\")"},
    {"nohttp.htm", "<a href=https://a.test/><a href=/x.htm><a href=ftp://b/>", "有链接, 但没有一个以\"http:\"开头"},
    {"wide.htm", std::string("\xFF\xFE\0\0<\0\0\0", 8), "UTF-32 编码不能读取"},
    {"parts.mht", Mhtml({{"text/html", "x-uuencode", "begin 644 page.htm"}}), "MHTML 网页部分的编码 x-uuencode 不能读取"},
    {"missing.htm", "", "文件不存在"},
  };
  std::vector<std::string> Files, Words;
  for (const auto& Case : Cases) {
    if (!Case.Bytes.empty())
      SaveTextFile(Case.Bytes, Tmp.File(Case.Name));
    Files.push_back(Tmp.File(Case.Name));
    Words.push_back("没有导入站点:" + Tmp.File(Case.Name) + " (" + Case.Reason + ")");
  }
  Files.push_back(ListFile("good.htm", {"http://a.test/"}));
  Control.Import(Files);
  EXPECT_EQ(Control.Sites().Count(), 1);
  std::vector<std::string> Last(View.MainStatus.end() - static_cast<ptrdiff_t>(Words.size() + 1), View.MainStatus.end());
  Words.insert(Words.begin(), SaveDirText(Tmp.Dir() + "good/"));
  EXPECT_EQ(Last, Words);
}

// A file with no end of its own is read up to a size no saved page reaches, then the import
// ends with an error that names it; nothing of it is held but the sites found.
TEST_F(RunControl, SourceThatNeverEnds)
{
  const std::string Good = ListFile("good.htm", {"http://a.test/"});
  const std::string Endless = Tmp.File("sites.htm");
  std::filesystem::create_symlink("/proc/self/pagemap", Endless);
  SaveDir.Set("/previous/");
  ASSERT_TRUE(ImportToEnd(Control, {Good, Endless}));
  EXPECT_EQ(View.Errors, std::vector<std::string>{"文件读写错误: " + Endless + ": 超过 1024 MB, 不是保存的网页, 不再读下去"});
  EXPECT_EQ(Control.Sites().Count(), 1);
  EXPECT_EQ(SaveDir.Get(), "/previous/");
  EXPECT_FALSE(DirectoryExists(Tmp.Dir() + "sites"));
}

// An import that ends with an error leaves no import behind: a later Clear has none to stop
// and says nothing.
TEST_F(RunControl, ClearAfterAFailedImportSaysNothing)
{
  ASSERT_EQ(::mkfifo(Tmp.File("fifo.htm").c_str(), 0600), 0);
  Control.Import({ListFile("first.htm", {"http://a.test/"}), Tmp.File("fifo.htm")});
  EXPECT_EQ(View.Errors, std::vector<std::string>{"文件读写错误: " + Tmp.File("fifo.htm") + ": 不是普通文件"});
  View.MainStatus.clear();
  Control.ClearList();
  EXPECT_EQ(View.MainStatus, std::vector<std::string>());
}

TEST_F(RunControl, UnreadableFileStopsTheImport)
{
  std::string First = ListFile("first.htm", {"http://a.test/"});
  SaveDir.Set("/previous/");
  Control.Import({First, "/proc/self/mem", ListFile("third.htm", {"http://b.test/"})});
  EXPECT_EQ(View.Errors, std::vector<std::string>{"文件读写错误: /proc/self/mem: Input/output error"});
  EXPECT_EQ(Control.Sites().Count(), 1);
  EXPECT_EQ(SaveDir.Get(), "/previous/");
}

// The verdicts of an earlier run come back at the resume step for the entries done earlier
// whose position and address the record vouches for, with their reasons and under their kinds;
// every other entry done earlier stays as it was, done earlier alone.
TEST_F(RunControl, KeptVerdictsComeBackAtTheResumeStep)
{
  constexpr int Count = 8;
  std::vector<std::string> Sites;
  for (int I = 0; I < Count; ++I)
    Sites.push_back(KindSite(Farm, I));
  const std::string File = ListFile("kept.htm", Sites);
  ASSERT_TRUE(ImportToEnd(Control, {File}));
  ASSERT_TRUE(RunToEnd(Control, View, std::chrono::seconds(30)));
  std::vector<TSiteState> Verdicts;
  std::vector<std::string> Reasons;
  for (int I = 0; I < Count; ++I) {
    Verdicts.push_back(Control.Sites().State(I));
    Reasons.push_back(Control.Sites().Reason(I));
  }
  ASSERT_EQ(Verdicts[3], ssFailed);
  ASSERT_FALSE(Reasons[3].empty());
  const std::string Record = Tmp.File("kept/ORQverdicts.tsv");
  const std::string Progress = Tmp.File("kept/ORQoption.ini");
  const std::string WholeRecord = LoadTextFile(Record);
  const std::string WholeProgress = LoadTextFile(Progress);
  const std::string LastLine = WholeRecord.substr(WholeRecord.rfind('\n', WholeRecord.size() - 2) + 1);
  const int LastPosition = std::stoi(LastLine);

  const struct {
    const char* Name;
    std::function<void()> Change;
    std::set<int> Missing;  // entries done earlier without their verdict
  } Cases[] = {
    {"resumed", [] {}, {}},
    {"a record cut in the middle of a line",
     [&] { ReplaceFile(Record, WholeRecord.substr(0, WholeRecord.size() - 4)); }, {LastPosition}},
    {"an address changed in place",
     [&] {
       std::vector<std::string> Changed = Sites;
       Changed[2] = Farm.Url("/elsewhere/");
       ListFile("kept.htm", Changed);
     },
     {2}},
    {"a later line that no longer matches",
     [&] {
       ReplaceFile(Record, WholeRecord + VerdictLine(5, "ssHomeFound", "http://other.test/", "", ""));
     },
     {5}},
    {"a line with a page not its own",
     [&] { ReplaceFile(Record, WholeRecord + VerdictLine(6, "ssHomeFound", Sites[6], "", "../ORQ0.htm")); }, {6}},
    {"a record of an older list",
     [&] {
       ReplaceFile(Record, VerdictRecordHeader("older.htm") + WholeRecord.substr(VerdictRecordHeader("kept.htm").size()));
     },
     {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ReplaceFile(Record, WholeRecord);
    ReplaceFile(Progress, WholeProgress);
    ListFile("kept.htm", Sites);
    Case.Change();
    const int Imports = View.ImportsEnded;
    ASSERT_TRUE(ImportToEnd(Control, {File}));
    EXPECT_EQ(View.ImportsEnded, Imports + 1);
    const TSiteList& List = Control.Sites();
    int Found = 0;
    for (int I = 0; I < Count; ++I) {
      ASSERT_EQ(List.State(I), ssDoneEarlier) << I;
      const bool Kept = !Case.Missing.contains(I);
      EXPECT_EQ(List.Kept(I), Kept ? Verdicts[static_cast<size_t>(I)] : ssDoneEarlier) << I;
      EXPECT_EQ(List.Reason(I), Kept ? Reasons[static_cast<size_t>(I)] : "") << I;
      Found += Kept && SiteStateRow(Verdicts[static_cast<size_t>(I)]).Kind == TSiteKind::Found;
    }
    EXPECT_EQ(List.KindCount(TSiteKind::Found), Found);
    // Compacted off the main thread where lines went for nothing: a line per position stays.
    Control.FlushStoredCount();
    const std::string After = LoadTextFile(Record);
    EXPECT_LE(std::count(After.begin(), After.end(), '\n'), 2 + Count);
    EXPECT_TRUE(After.ends_with("\n"));
  }

  // Mark all starts the record afresh with the count.
  Control.MarkAllNew();
  EXPECT_EQ(LoadTextFile(Record), VerdictRecordHeader("kept.htm"));
  ASSERT_TRUE(ImportToEnd(Control, {File}));
  EXPECT_EQ(Control.Sites().DoneCount(), 0);

  // A second list in the same directory starts its own record once it has a verdict; the first
  // list, imported again, starts from nothing.
  ReplaceFile(Record, WholeRecord);
  ReplaceFile(Progress, WholeProgress);
  const std::string Second = ListFile("kept.second.htm", {Sites[0], Sites[1]});
  ASSERT_TRUE(ImportToEnd(Control, {Second}));
  EXPECT_EQ(Control.Sites().DoneCount(), 0);
  ASSERT_TRUE(RunToEnd(Control, View, std::chrono::seconds(30)));
  const std::string SecondRecord = LoadTextFile(Record);
  EXPECT_TRUE(SecondRecord.starts_with(VerdictRecordHeader("kept.second.htm"))) << SecondRecord;
  EXPECT_EQ(std::count(SecondRecord.begin(), SecondRecord.end(), '\n'), 2 + 2);
  ASSERT_TRUE(ImportToEnd(Control, {File}));
  EXPECT_EQ(Control.Sites().DoneCount(), 0);
  ASSERT_TRUE(ImportToEnd(Control, {Second}));
  EXPECT_EQ(Control.Sites().Kept(0), Verdicts[0]);
  EXPECT_EQ(Control.Sites().Kept(1), Verdicts[1]);
}

// The import runs in slices, between which commands run: here Start after the first slice of
// the first file, and Clear after the second. Start waits for the import's end, and the main
// status line says so; Clear ends the import and the wait: the rest of the first file and the
// second file add nothing, the save directory stays, and no site is searched.
TEST(RunControlImport, ClearAndStartInTheMiddleOfAnImport)
{
  TTempDir Tmp;
  TGlobalsGuard Globals(Tmp.Dir());
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    // Slow enough that no worker ends before the import is over.
    if (AConnection.Wait(std::chrono::milliseconds(300)))
      AConnection.Send(HttpReply(200, "OK", "plain"));
  });
  // Several slices long.
  std::vector<std::string> First, Second;
  for (int I = 0; I < 200000; ++I)
    First.push_back(Server.Url("/a" + std::to_string(I)));
  for (int I = 0; I < 30; ++I)
    Second.push_back(Server.Url("/b" + std::to_string(I)));
  const std::string FirstFile = WriteListFile(Tmp.File("first.htm"), First);

  struct TImportView : TRecordingView {
    std::function<void(int)> OnAppended;
    void SitesAppended(int ACount) override { OnAppended(ACount); }
  } View;
  TRunControl Control(View);
  std::vector<int> Appended;
  View.OnAppended = [&](int ACount) {
    Appended.push_back(ACount);
    if (Appended.size() > 1)
      return;
    // Posted at the end of the first slice, so run before the second.
    QTimer::singleShot(0, [&] {
      Control.Start();
      QTimer::singleShot(0, [&] { Control.ClearList(); });
    });
  };
  Control.Import({FirstFile, WriteListFile(Tmp.File("second.htm"), Second)});
  ASSERT_TRUE(Control.ImportUnderWay());
  ASSERT_TRUE(WaitUntil([&] { return !Control.ImportUnderWay(); }));

  EXPECT_EQ(Control.Sites().Count(), 0);
  ASSERT_FALSE(Appended.empty());
  EXPECT_LT(Appended.back(), 200000);
  ASSERT_GE(View.MainStatus.size(), 2u);
  EXPECT_EQ(View.MainStatus.end()[-2], ReadingFileText(FirstFile) + "，导入结束后开始查找");
  EXPECT_EQ(View.MainStatus.back(), ImportStoppedText(FirstFile));
  EXPECT_EQ(View.ImportsEnded, 0);
  EXPECT_EQ(SaveDir.Get(), Tmp.Dir());
  EXPECT_FALSE(DirectoryExists(Tmp.Dir() + "second"));
  EXPECT_FALSE(Control.RunUnderWay());
  // Nor does a worker start later.
  WaitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(Control.RunningWorkers(), 0);
  EXPECT_EQ(View.RunsEnded, 0);
  EXPECT_EQ(CurrentId, 0);
  EXPECT_EQ(Server.RequestCount(), 0);
}

// A view told of each notice of sites appended, which an import gives at the end of a slice,
// and of each main status text.
struct TImportView : TRecordingView {
  std::function<void()> OnAppended;
  std::function<void(const std::string&)> OnMainStatus;
  void SitesAppended(int) override
  {
    if (OnAppended)
      OnAppended();
  }
  void ShowMainStatus(const std::string& AText) override
  {
    TRecordingView::ShowMainStatus(AText);
    if (OnMainStatus)
      OnMainStatus(AText);
  }
};

// Stop drops a Start that waits for the import; an import that ends with an error drops Start
// and 全部标为未找, since the save directory and the count are still the previous list's; Clear
// drops them, and a later import does not bring them back. No site is searched, and the
// previous list's count is not touched.
TEST(RunControlImport, WhatDropsTheWait)
{
  TTempDir Tmp;
  TGlobalsGuard Globals(Tmp.Dir());
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(HttpReply(200, "OK", "plain"));
  });
  // Several slices long.
  std::vector<std::string> Sites;
  for (int I = 0; I < 60000; ++I)
    Sites.push_back(Server.Url("/a" + std::to_string(I)));
  const std::string Big = WriteListFile(Tmp.File("big.htm"), Sites);
  const std::string Small = WriteListFile(Tmp.File("small.htm"), {Server.Url("/s")});
  SaveTextFile("[option]\ncurrentid=7\nlist=previous.htm", Tmp.File("ORQoption.ini"));
  const std::string Previous = LoadTextFile(Tmp.File("ORQoption.ini"));

  const struct {
    const char* Name;
    std::vector<std::string> Files;
    std::function<void(TRunControl&)> Press;  // at the end of the first slice
    std::function<void(TRunControl&)> After;  // once the import has ended
  } Rows[] = {
    {"Stop", {Big}, [](TRunControl& C) { C.Start(); C.Stop(); }, {}},
    {"an import error", {Big, "/proc/self/mem"}, [](TRunControl& C) { C.Start(); C.MarkAllNew(); }, {}},
    {"Clear, then another import", {Big}, [](TRunControl& C) { C.Start(); C.MarkAllNew(); C.ClearList(); },
     [&](TRunControl& C) { ASSERT_TRUE(ImportToEnd(C, {Small})); }},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    TImportView View;
    TRunControl Control(View);
    bool Once = false;
    View.OnAppended = [&] {
      if (std::exchange(Once, true))
        return;
      EXPECT_TRUE(Control.ImportUnderWay());
      Row.Press(Control);
    };
    Control.Import(Row.Files);
    ASSERT_TRUE(WaitUntil([&] { return !Control.ImportUnderWay(); }));
    EXPECT_TRUE(Once);
    if (Row.After)
      Row.After(Control);
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(Control.RunUnderWay());
    EXPECT_EQ(View.RunsEnded, 0);
    EXPECT_EQ(Server.RequestCount(), 0);
    EXPECT_EQ(LoadTextFile(Tmp.File("ORQoption.ini")), Previous);
  }
}

// Every file of ADir with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& ADir)
{
  std::map<std::string, std::string> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(ADir))
    Files[Entry.path().filename().string()] = LoadTextFile(Entry.path().string());
  return Files;
}

// An import of list b in the middle of a run of list a, whose running workers end during the
// import (once its first slice has added sites, or as it opens the file, before it has added
// any): their freed slots wait for its end, and so do Start and 全部标为未找 pressed meanwhile.
// Nothing acts on list a's folder, which stays byte for byte as it was; list b is searched from
// the step its import sets (its stored count, or the beginning after 全部标为未找), with its
// own folder and count.
TEST(RunControlImport, CommandsDuringAnImportWaitForItsEnd)
{
  const struct {
    const char* Name;
    bool Pressed;      // Start and 全部标为未找
    bool AtFileStart;  // else at the first slice's end
  } Rows[] = {
    {"Start and 全部标为未找 pressed", true, false},
    {"the run going on", false, false},
    {"the run going on, its workers ended before any site came", false, true},
    {"pressed as the file opens", true, true},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    const bool Pressed = Row.Pressed;
    TTempDir Tmp;
    TGlobalsGuard Globals(Tmp.Dir());
    std::atomic<bool> Release{false};
    // List a: three sites with mail, then ten that answer, without mail, once released; list b:
    // mail everywhere.
    TTestServer Server([&](const TTestRequest& ARequest, TTestConnection& AConnection) {
      const bool Held = ARequest.Target.starts_with("/h");
      while (Held && !Release && AConnection.Wait(std::chrono::milliseconds(5))) {
      }
      AConnection.Send(HttpReply(200, "OK", Held ? "plain" : "mail@" + ARequest.Target));
    });
    std::vector<std::string> A, B;
    for (int I = 0; I < 13; ++I)
      A.push_back(Server.Url((I < 3 ? "/a" : "/h") + std::to_string(I) + "/"));
    // Several slices long.
    for (int I = 0; I < 100000; ++I)
      B.push_back(Server.Url("/b" + std::to_string(I) + "/"));
    const std::string AFile = WriteListFile(Tmp.File("a.htm"), A);
    const std::string BFile = WriteListFile(Tmp.File("b.htm"), B);
    // List b was searched to its sixth site before.
    std::filesystem::create_directory(Tmp.File("b"));
    SaveTextFile("[option]\ncurrentid=5\nlist=b.htm", Tmp.File("b/ORQoption.ini"));

    TImportView View;
    TRunControl Control(View);
    ASSERT_TRUE(ImportToEnd(Control, {AFile}));
    Control.Start();
    ASSERT_TRUE(WaitUntil([&] { return View.VerdictCount == 3 && Control.RunningWorkers() == 10; }));
    Control.FlushStoredCount();
    const std::map<std::string, std::string> Before = FolderContents(Tmp.File("a"));
    ASSERT_EQ(Before.count("ORQ2.htm"), 1u);

    std::vector<int> StartedDuringImport;
    int FirstStarted = -1;
    View.OnSitesChanged = [&](int AFirst, int ALast) {
      if (AFirst != ALast || Control.Sites().State(AFirst) != ssRunning)
        return;
      if (Control.ImportUnderWay())
        StartedDuringImport.push_back(AFirst);
      else if (FirstStarted < 0)
        FirstStarted = AFirst;
    };
    bool Once = false;
    std::string Waiting;
    const auto During = [&] {
      if (std::exchange(Once, true))
        return;
      ASSERT_TRUE(Control.ImportUnderWay());
      if (Pressed) {
        Control.Start();
        Control.MarkAllNew();
        Waiting = View.MainStatus.back();
      }
      // List a's workers end in the middle of the import.
      Release = true;
      EXPECT_TRUE(WaitUntil([&] { return Control.RunningWorkers() == 0; }, std::chrono::seconds(10)));
    };
    if (Row.AtFileStart)
      View.OnMainStatus = [&](const std::string& AText) {
        if (AText == ReadingFileText(BFile)) {
          EXPECT_EQ(Control.Sites().Count(), 0);
          During();
        }
      };
    else
      View.OnAppended = During;
    Control.Import({BFile});
    ASSERT_TRUE(WaitUntil([&] { return !Control.ImportUnderWay(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(Once);
    ASSERT_TRUE(WaitUntil([&] { return View.VerdictCount >= 3 + 10; }));
    Control.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !Control.RunUnderWay(); }));

    EXPECT_EQ(FolderContents(Tmp.File("a")), Before);
    EXPECT_EQ(StartedDuringImport, std::vector<int>{});
    EXPECT_EQ(FirstStarted, Pressed ? 0 : 5);
    EXPECT_EQ(View.EarlierCount, Pressed ? "从头开始" : "上次已查找:5");
    EXPECT_EQ(Waiting, Pressed ? ReadingFileText(BFile) + "，导入结束后全部标为未找并开始查找" : "");
    EXPECT_EQ(SaveDir.Get(), Tmp.File("b/"));
    EXPECT_EQ(ReadProfileString(Tmp.File("b/ORQoption.ini"), "option", "list", ""), "b.htm");
    EXPECT_EQ(ReadProfileString(Tmp.File("b/ORQoption.ini"), "option", "currentid", ""), std::to_string(CurrentId));
    EXPECT_TRUE(FileExists(Tmp.File("b/" + FoundPageName(FirstStarted < 0 ? 0 : FirstStarted))));
  }
}

} // namespace
