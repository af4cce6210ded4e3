#include "control/runcontrol.h"

#include <array>
#include <numeric>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "search/pagetext.h"
#include "search/thgetweb.h"
#include "settings/funsorq.h"
#include "tests/eventloop.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"

namespace {

class TNullLine : public TStatusLine, public TProgressBar {
public:
  void SetText(const std::string&) override { EXPECT_TRUE(OnMainThread()); }
  void SetPosition(int32_t) override {}
  void SetMax(int32_t AMax) override { FMax = AMax; }
  int32_t Max() const override { return FMax; }

private:
  int32_t FMax = 100;
};

// Records what the run control shows.
class TRecordView : public TControlView {
public:
  void ShowMainStatus(const std::string& AText) override { MainStatus = AText; }
  void ShowSiteCount(const std::string& AText) override { SiteCount = AText; }
  void ShowRunPanel(int APanel, const std::string& AText) override { Panels[static_cast<size_t>(APanel)] = AText; }
  void ShowTally(int ATally, const std::string& AText) override { Tallies[static_cast<size_t>(ATally)] = AText; }
  void ShowMessage(const std::string& AText) override { Messages.push_back(AText); }
  TStatusLine& WorkerStatusLine(int ASlot) override { return Lines[static_cast<size_t>(ASlot)]; }
  TProgressBar& WorkerProgressBar(int ASlot) override { return Lines[static_cast<size_t>(ASlot)]; }
  void SitesChanged(int AFirst, int ALast) override
  {
    if (AFirst == ALast && Control && Control->Sites().State(AFirst) == ssRunning)
      Started.push_back(AFirst);
  }
  void VerdictApplied(int APosition, TSiteState AState, const std::string&) override
  {
    Verdicts.emplace_back(APosition, AState);
  }
  void WorkerEnded(int) override
  {
    ++Ended;
    // The count on disk follows every verdict.
    std::string Stored = ReadProfileString(SaveDir.Get() + "ORQoption.ini", "option", "currentid", "none");
    if (Stored != std::to_string(CurrentId))
      StoredMismatch = true;
  }

  TRunControl* Control = nullptr;
  std::string MainStatus, SiteCount;
  std::array<std::string, 2> Panels;
  std::array<std::string, 4> Tallies;
  std::vector<std::string> Messages;
  std::vector<int> Started;
  std::vector<std::pair<int, TSiteState>> Verdicts;
  int Ended = 0;
  bool StoredMismatch = false;
  std::array<TNullLine, SlotCount> Lines;
};

class RunControl : public ::testing::Test {
protected:
  void SetUp() override
  {
    AppDir = Tmp.Dir();
    SaveDir.Set(Tmp.Dir());
    CurrentId = 0;
    Slots = {};
    View.Control = &Control;
    tgetweb::SetTimingsForTests(std::chrono::milliseconds(20), THttpLimits{});
  }
  void TearDown() override
  {
    // No worker may outlive the control it reports to.
    EXPECT_TRUE(SpinUntil([&] { return Control.RunningWorkers() == 0; }));
    tgetweb::SetTimingsForTests(std::chrono::milliseconds(5000), THttpLimits{});
  }

  // An HTML file linking to the given sites.
  std::string ListFile(const std::string& AName, const std::vector<std::string>& ASites)
  {
    std::string Html;
    for (const std::string& Site : ASites)
      Html += "<a href=\"" + Site + "\">site</a>\n";
    SaveTextFile(Html, Tmp.File(AName));
    return Tmp.File(AName);
  }

  bool WaitIdle() { return SpinUntil([&] { return Control.RunningWorkers() == 0; }); }

  TTempDir Tmp;
  TSiteFarm Farm;
  TRecordView View;
  TRunControl Control{View};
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

TEST_F(RunControl, TwentyFiveSitesThroughTenSlots)
{
  std::vector<std::string> Sites;
  for (int I = 0; I < 25; ++I)
    Sites.push_back(KindSite(Farm, I));
  for (const std::string& Site : Sites)
    Control.AddSite(Site);

  Control.Start();
  EXPECT_FALSE(Control.RunIdle);
  EXPECT_EQ(Control.RunningWorkers(), 10);
  for (int I = 0; I < 25; ++I)
    EXPECT_EQ(Control.Sites().State(I), I < 10 ? ssRunning : ssNew) << I;

  ASSERT_TRUE(SpinUntil([&] { return Control.RunIdle; }));
  ASSERT_TRUE(WaitIdle());
  // Each freed slot took the next waiting site in list order.
  std::vector<int> InOrder(25);
  std::iota(InOrder.begin(), InOrder.end(), 0);
  EXPECT_EQ(View.Started, InOrder);

  const TSiteState Expected[] = {ssHomeFound, ssOtherFound, ssNotFound, ssFailed};
  for (int I = 0; I < 25; ++I)
    EXPECT_EQ(Control.Sites().State(I), Expected[I % 4]) << I;
  EXPECT_EQ(Control.HomeFoundCount, 7);
  EXPECT_EQ(Control.OtherFoundCount, 6);
  EXPECT_EQ(Control.NotFoundCount, 6);
  EXPECT_EQ(Control.FailedCount, 6);
  EXPECT_EQ(View.Tallies, (std::array<std::string, 4>{"主页找到Email共:7", "其他页找到Email共:6",
                                                      "找不到Email共:6", "连上服务器失败共:6"}));
  EXPECT_EQ(CurrentId, 25);
  EXPECT_EQ(View.Panels[1], "已经查找网站:25");
  EXPECT_FALSE(View.StoredMismatch);
  EXPECT_EQ(View.MainStatus, "查找Email完毕,请到" + Tmp.Dir() +
                                 "目录下查看,然后你可以用\"Larkspan\"软件将Email分析起来。");
  EXPECT_EQ(LoadTextFile(Tmp.File("ORQ4.htm")), "mail@home\r\n");
  EXPECT_EQ(LoadTextFile(Tmp.File("ORQ5.htm")), "mail@next\r\n");
  EXPECT_FALSE(FileExists(Tmp.File("ORQ6.htm")));
}

TEST_F(RunControl, StartWithEmptyOrFinishedList)
{
  Control.Start();
  EXPECT_EQ(View.Messages, std::vector<std::string>{"请先导入站点列表"});
  EXPECT_FALSE(Control.RunIdle);

  Control.AddSite(Farm.Url("/"));
  Control.Sites().SetState(0, ssDoneEarlier);
  Control.RunIdle = true;
  Control.Start();
  EXPECT_EQ(Control.RunningWorkers(), 0);
  EXPECT_FALSE(Control.RunIdle);  // no verdict follows: closing waits for Stop
}

// A repeated address: Start runs both entries and the first end gives both the verdict; a
// freed slot passes over a waiting entry whose address another slot is searching.
TEST_F(RunControl, RepeatedAddresses)
{
  std::atomic<bool> Release{false};
  TTestServer Slow([&](const TTestRequest&, TTestConnection& AConnection) {
    while (!Release)
      QThread::msleep(5);
    AConnection.Send(HttpReply(200, "OK", "x@y"));
  });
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
  ASSERT_TRUE(SpinUntil([&] { return Control.Sites().State(11) != ssNew; }));
  EXPECT_EQ(Control.Sites().State(10), ssNew);
  Release = true;
  ASSERT_TRUE(SpinUntil([&] { return Control.RunIdle; }));
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(Control.Sites().State(0), ssHomeFound);
  EXPECT_EQ(Control.Sites().State(1), ssHomeFound);
  EXPECT_EQ(Control.Sites().State(10), ssHomeFound);
  // The first end of A counted both entries; the second found none running.
  EXPECT_EQ(Control.HomeFoundCount, 3);
  EXPECT_EQ(CurrentId, 12);
  EXPECT_EQ(View.Verdicts.size(), 12u);
}

TEST_F(RunControl, StopLetsRunningSitesFinishAndStartsNoMore)
{
  for (int I = 0; I < 15; ++I) {
    Farm.Page("/?" + std::to_string(I), "plain");
    Control.AddSite(Farm.Url("/?" + std::to_string(I)));
  }
  Control.Start();
  Control.Stop();
  EXPECT_TRUE(Control.RunIdle);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control.NotFoundCount, 10);
  EXPECT_EQ(Control.Sites().State(10), ssNew);
  EXPECT_NE(View.MainStatus.rfind("查找Email完毕", 0), 0u);

  Control.Start();
  EXPECT_EQ(Control.NotFoundCount, 0);
  ASSERT_TRUE(SpinUntil([&] { return Control.RunIdle; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control.NotFoundCount, 5);
  EXPECT_EQ(CurrentId, 15);
  EXPECT_EQ(View.MainStatus.rfind("查找Email完毕", 0), 0u);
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
  EXPECT_EQ(Control.HomeFoundCount, 0);
  EXPECT_TRUE(View.Verdicts.empty());
  EXPECT_FALSE(Control.RunIdle);
  EXPECT_EQ(Slots[0].Busy, 0);
}

TEST_F(RunControl, MarkAllNewStartsOver)
{
  Farm.Page("/", "a@b");
  Control.AddSite(Farm.Url("/"));
  Control.AddSite(Farm.Url("/"));
  Control.Start();
  ASSERT_TRUE(SpinUntil([&] { return Control.RunIdle; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(CurrentId, 2);

  Control.MarkAllNew();
  EXPECT_EQ(Control.Sites().State(0), ssNew);
  EXPECT_EQ(Control.Sites().State(1), ssNew);
  EXPECT_EQ(CurrentId, 0);
  EXPECT_EQ(View.Panels[0], "从头开始");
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
  EXPECT_EQ(View.MainStatus, "下载保存目录:" + Tmp.Dir() + "one/");
  EXPECT_EQ(View.Panels[0], "上次已查找:0");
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
    EXPECT_EQ(View.Panels[0], "上次已查找:" + std::to_string(Stored));
  }
}

TEST_F(RunControl, UnreadableFileStopsTheImport)
{
  std::string First = ListFile("first.htm", {"http://a.test/"});
  SaveDir.Set("/previous/");
  EXPECT_THROW(Control.Import({First, "/proc/self/mem", ListFile("third.htm", {"http://b.test/"})}),
               std::exception);
  EXPECT_EQ(Control.Sites().Count(), 1);
  EXPECT_EQ(SaveDir.Get(), "/previous/");
}

} // namespace
