// The headless run as scripts see it: arguments, stdout, exit status, files.

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "search/pagetext.h"
#include "tests/harness.h"
#include "tests/programrun.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"

namespace {

TEST(Headless, SearchesTheListAndReportsOnStdout)
{
  TTempDir Tmp;
  TSiteFarm Farm;
  Farm.Page("/home/", "Contact: Boss@Site.test");
  Farm.Page("/next/", "<a href=a.htm><a href=/next/b.htm>");
  Farm.Page("/next/a.htm", "nothing");
  Farm.Page("/next/b.htm", "mail me@b.test");
  Farm.Page("/none/", "no mail");
  const std::string Home = Farm.Url("/home/"), Next = Farm.Url("/next/"),
                    None = Farm.Url("/none/"), Gone = Farm.Url("/gone/");
  SaveTextFile("<a href=" + Home + "><a href=" + Next + "><a href=https://x.test/><a href=" +
                   None + "><a href=" + Gone + ">",
               Tmp.File("my.list.htm"));

  TProgramRun Result = RunProgram({QStringLiteral("--headless"), QStringLiteral("my.list.htm")}, Tmp.Dir());
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;

  std::vector<std::string> Out = SplitLines(Result.Out);
  ASSERT_EQ(Out.size(), 10u) << Result.Out;
  // Verdicts arrive in the order the sites end; the rest is fixed.
  std::vector<std::string> Verdicts(Out.begin(), Out.begin() + 4);
  std::sort(Verdicts.begin(), Verdicts.end());
  EXPECT_EQ(Verdicts, (std::vector<std::string>{"0\tssHomeFound\t" + Home, "1\tssOtherFound\t" + Next,
                                                "2\tssNotFound\t" + None, "3\tssFailed\t" + Gone}));
  const std::string SaveDir = Tmp.Dir() + "my/";
  EXPECT_EQ(std::vector<std::string>(Out.begin() + 4, Out.end()),
            (std::vector<std::string>{"主页找到Email共:1", "其他页找到Email共:1", "找不到Email共:1",
                                      "连上服务器失败共:1", "已经查找网站:4",
                                      "查找Email完毕,请到" + SaveDir +
                                          "目录下查看,然后你可以用\"Larkspan\"软件将Email分析起来。"}));
  EXPECT_EQ(LoadTextFile(SaveDir + "ORQ0.htm"), "Contact: Boss@Site.test\r\n");
  EXPECT_EQ(LoadTextFile(SaveDir + "ORQ1.htm"), "mail me@b.test\r\n");
  EXPECT_FALSE(FileExists(SaveDir + "ORQ2.htm"));
  EXPECT_EQ(LoadTextFile(SaveDir + "ORQoption.ini"), "[option]\ncurrentid=4\n");

  // The same list again resumes after the stored count: nothing left to search.
  Result = RunProgram({QStringLiteral("--headless"), QStringLiteral("my.list.htm")}, Tmp.Dir());
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(SplitLines(Result.Out)[4], "已经查找网站:4");
  EXPECT_EQ(Farm.Targets().size(), 7u);  // 4 homes, 2 links, the failed home again
}

TEST(Headless, SignalStopsAfterRunningSitesFinish)
{
  TTempDir Tmp;
  TTestServer Slow([](const TTestRequest&, TTestConnection& AConnection) {
    QThread::msleep(1500);
    AConnection.Send(HttpReply(200, "OK", "plain"));
  });
  std::string Html;
  for (int I = 0; I < 12; ++I)
    Html += "<a href=" + Slow.Url("/" + std::to_string(I)) + ">";
  SaveTextFile(Html, Tmp.File("list.htm"));

  TProgramRun Result = RunProgram({QStringLiteral("--headless"), QStringLiteral("list.htm")}, Tmp.Dir(),
                              [&](QProcess& AProcess) {
                                WaitUntil([&] { return Slow.Requests().size() >= 10; });
                                ::kill(static_cast<pid_t>(AProcess.processId()), SIGTERM);
                              });
  EXPECT_EQ(Result.ExitCode, 1) << Result.Err;
  std::vector<std::string> Out = SplitLines(Result.Out);
  ASSERT_EQ(Out.size(), 16u) << Result.Out;
  EXPECT_EQ(Out[12], "找不到Email共:10");
  EXPECT_EQ(Out[14], "已经查找网站:10");
  EXPECT_EQ(Slow.Requests().size(), 10u);
}

TEST(Headless, UsageAndUnreadableFilesExitWithTwo)
{
  TTempDir Tmp;
  const QStringList Cases[] = {
    {QStringLiteral("--headless")},
    {QStringLiteral("--headless"), QStringLiteral("--bogus")},
    {QStringLiteral("--headless"), QStringLiteral("/proc/self/mem")},
    {QStringLiteral("--frobnicate")},
  };
  for (const QStringList& Args : Cases) {
    TProgramRun Result = RunProgram(Args, Tmp.Dir());
    EXPECT_EQ(Result.ExitCode, 2) << Args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Result.Out, "");
    EXPECT_FALSE(Result.Err.empty());
  }
  TProgramRun Help = RunProgram({QStringLiteral("--help")}, Tmp.Dir());
  EXPECT_EQ(Help.ExitCode, 0);
  EXPECT_NE(Help.Out.find("--headless"), std::string::npos);
}

} // namespace
