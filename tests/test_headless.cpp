// The headless run as scripts see it: arguments, stdout, exit status, files.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "control/runtexts.h"
#include "platform/fileio.h"
#include "platform/textcode.h"
#include "platform/profile.h"
#include "tests/harness.h"
#include "tests/procstat.h"
#include "tests/programrun.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"
#include "tests/tmpfs.h"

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
  EXPECT_EQ(LoadTextFile(SaveDir + "ORQoption.ini"), "[option]\ncurrentid=4\nlist=my.list.htm\n");

  // The same list again resumes after the stored count: nothing left to search.
  Result = RunProgram({QStringLiteral("--headless"), QStringLiteral("my.list.htm")}, Tmp.Dir());
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(SplitLines(Result.Out)[4], "已经查找网站:4");
  EXPECT_EQ(Farm.Targets().size(), 7u);  // 4 homes, 2 links, the failed home again
}

// The program links Qt Core only: the headless run loads no widget library, and the window
// comes from its module beside the program.
TEST(Program, WidgetLibrariesComeOnlyWithTheWindowModule)
{
  QProcess Ldd;
  Ldd.start(QStringLiteral("ldd"), {QStringLiteral(VELMORA_BINARY)});
  ASSERT_TRUE(Ldd.waitForFinished(60000));
  const std::string Needed = Ldd.readAllStandardOutput().toStdString();
  EXPECT_NE(Needed.find("libQt6Core"), std::string::npos) << Needed;
  EXPECT_EQ(Needed.find("libQt6Gui"), std::string::npos) << Needed;
  EXPECT_EQ(Needed.find("libQt6Widgets"), std::string::npos) << Needed;
  // Nor the bus library of the desktop's notices: a run without a window sends none.
  EXPECT_EQ(Needed.find("libQt6DBus"), std::string::npos) << Needed;

  TTempDir Tmp;
  QProcess Window;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  Env.insert(QStringLiteral("HOME"), QString::fromStdString(Tmp.Dir()));
  Window.setProcessEnvironment(Env);
  StartInOwnGroup(Window);
  Window.start(QStringLiteral(VELMORA_BINARY), {});
  ASSERT_TRUE(Window.waitForStarted());
  const std::string Maps = "/proc/" + std::to_string(Window.processId()) + "/maps";
  const auto Loaded = [&](const std::string& AName) {
    std::ifstream File(Maps);
    return std::string(std::istreambuf_iterator<char>(File), {}).find(AName) != std::string::npos;
  };
  EXPECT_TRUE(WaitUntil([&] { return Loaded("/velmora-window.so") && Loaded("libQt6Widgets"); },
                        std::chrono::seconds(60)));
  SignalChild(Window, SIGKILL);
  Window.waitForFinished();
}

// A program without its window module says which file it could not load.
// The folder's name is shown as the terminal is to show it.
TEST(Program, MissingWindowModuleIsNamed)
{
  TTempDir Tmp;
  const std::string Dir = Tmp.File("bin\x1b[2J\xC2\x9B" "2J\xE2\x80\xAE");
  std::filesystem::create_directory(Dir);
  std::filesystem::copy_file(VELMORA_BINARY, Dir + "/velmora");
  std::filesystem::permissions(Dir + "/velmora", std::filesystem::perms::owner_all);
  QProcess Program;
  Program.start(QString::fromStdString(Dir + "/velmora"), {});
  ASSERT_TRUE(Program.waitForFinished(60000));
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 1);
  const std::string Err = Program.readAllStandardError().toStdString();
  EXPECT_NE(Err.find("cannot load the window from " + Tmp.File("bin%1B[2J%C2%9B2J%E2%80%AE/velmora-window.so")),
            std::string::npos)
      << Err;
  for (const char C : Err)
    EXPECT_TRUE(static_cast<unsigned char>(C) >= 0x20 || C == '\n') << Err;
}

// AProgram run with AArgs in ADir, in a mount namespace of its own where AHostsFile is
// /etc/hosts; nullopt when no such namespace can be made here.
std::optional<TProgramRun> RunWithHostsFile(const std::string& AHostsFile, const QString& AProgram,
                                            const QStringList& AArgs, const std::string& ADir)
{
  QProcess Process;
  Process.setWorkingDirectory(QString::fromStdString(ADir));
  QStringList Args = {QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("sh"),
                      QStringLiteral("-c"),
                      QStringLiteral("mount --bind \"$0\" /etc/hosts 2>/dev/null || exit 125; exec \"$@\""),
                      QString::fromStdString(AHostsFile), AProgram};
  Process.start(QStringLiteral("unshare"), Args + AArgs);
  if (!Process.waitForStarted() || !Process.waitForFinished(120000))
    return std::nullopt;
  TProgramRun Run;
  Run.Crashed = Process.exitStatus() != QProcess::NormalExit;
  Run.ExitCode = Run.Crashed ? -1 : Process.exitCode();
  Run.Out = Process.readAllStandardOutput().toStdString();
  Run.Err = Process.readAllStandardError().toStdString();
  if (Run.ExitCode == 125 || (Run.ExitCode == 1 && Run.Err.starts_with("unshare:")))
    return std::nullopt;
  return Run;
}

// A list linking to internationalised names, in UTF-8 and as a GBK page writes them, gets its
// pages from a server that the hosts file names only by their ASCII form, as DNS does, and the
// server is asked for that form; stdout shows the addresses as the list holds them, in UTF-8.
TEST(Headless, InternationalisedHostNames)
{
  TTempDir Tmp;
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(HttpReply(200, "OK", "mail a@b.test"));
  });
  SaveTextFile("127.0.0.1 xn--fsqu00a.xn--0zwm56d\n127.0.0.1 xn--fsqu00a.xn--fiqs8s\n", Tmp.File("hosts"));
  const std::string Port = std::to_string(Server.Port());
  const std::string Site = "http://例子.测试:" + Port + "/";
  // 例子.中国 as a GBK page writes it.
  const std::string GbkSite = "http://\xC0\xFD\xD7\xD3.\xD6\xD0\xB9\xFA:" + Port + "/";
  const auto Probe = RunWithHostsFile(Tmp.File("hosts"), QStringLiteral("getent"),
                                      {QStringLiteral("hosts"), QStringLiteral("xn--fsqu00a.xn--0zwm56d")}, Tmp.Dir());
  if (!Probe || Probe->ExitCode != 0)
    GTEST_SKIP() << "no mount namespace with a hosts file of its own here";
  SaveTextFile("<a href=" + Site + "><a href=" + GbkSite + ">", Tmp.File("idn.htm"));

  const auto Run = RunWithHostsFile(Tmp.File("hosts"), QStringLiteral(VELMORA_BINARY),
                                    {QStringLiteral("--headless"), QStringLiteral("idn.htm")}, Tmp.Dir());
  ASSERT_TRUE(Run);
  ASSERT_EQ(Run->ExitCode, 0) << Run->Err;
  std::vector<std::string> Out = SplitLines(Run->Out);
  ASSERT_GE(Out.size(), 2u);
  std::sort(Out.begin(), Out.begin() + 2);
  EXPECT_EQ(Out[0], "0\tssHomeFound\t" + Site) << Run->Err;
  EXPECT_EQ(Out[1], "1\tssHomeFound\thttp://%C0%FD%D7%D3.%D6%D0%B9%FA:" + Port + "/") << Run->Err;
  std::vector<std::string> Hosts;
  for (const auto& Request : Server.Requests())
    for (const auto& [Name, Value] : Request.Headers)
      if (Name == "Host")
        Hosts.push_back(Value);
  std::sort(Hosts.begin(), Hosts.end());
  EXPECT_EQ(Hosts, (std::vector<std::string>{"xn--fsqu00a.xn--0zwm56d:" + Port, "xn--fsqu00a.xn--fiqs8s:" + Port}));
}

// Sites of a GBK page whose names hold second bytes of 0x40-0x7E (這 ends in "@", 網 in "W")
// are the sites the page names: asked for by their own names, a link of theirs by its bytes.
// stdout gives such an address as its bytes, every byte of a GBK character as %XX; stderr and
// the results file show it as Chinese.
TEST(Headless, GbkAddressesNameTheirSitesAndReadOneWay)
{
  TTempDir Tmp;
  TTestServer Server([](const TTestRequest& ARequest, TTestConnection& AConnection) {
    std::string Host;
    for (const auto& [Name, Value] : ARequest.Headers)
      if (Name == "Host")
        Host = Value.substr(0, Value.find(':'));
    if (Host == "xn--sr2au1m.tw" && ARequest.Target == "/")
      AConnection.Send(HttpReply(200, "OK", "<a href=/\x96\x7C\xBE\xA9/\x9C\x5C.HTM>"));  // 東京/淺
    else if ((Host == "xn--sr2au1m.tw" && ARequest.Target == "/%96%7C%BE%A9/%9C%5C.htm") || Host == "xn--5tz61d.hk")
      AConnection.Send(HttpReply(200, "OK", "mail a@b.test"));
    else
      AConnection.Send(HttpReply(404, "Not Found", ""));
  });
  SaveTextFile("127.0.0.1 xn--sr2au1m.tw\n127.0.0.1 xn--5tz61d.hk\n", Tmp.File("hosts"));
  const auto Probe = RunWithHostsFile(Tmp.File("hosts"), QStringLiteral("getent"),
                                      {QStringLiteral("hosts"), QStringLiteral("xn--5tz61d.hk")}, Tmp.Dir());
  if (!Probe || Probe->ExitCode != 0)
    GTEST_SKIP() << "no mount namespace with a hosts file of its own here";
  const std::string Port = std::to_string(Server.Port());
  // 這裡.tw and 網站.hk as a GBK page writes them.
  SaveTextFile("<a href=HTTP://\xDF\x40\xD1\x65.TW:" + Port + "/>\xDF\x40</a><a href=http://\xBE\x57\xD5\xBE.HK:" +
                   Port + "/>",
               Tmp.File("gbk.htm"));

  const auto Run = RunWithHostsFile(Tmp.File("hosts"), QStringLiteral(VELMORA_BINARY),
                                    {QStringLiteral("--headless"), QStringLiteral("--results"), QStringLiteral("r.csv"),
                                     QStringLiteral("gbk.htm")},
                                    Tmp.Dir());
  ASSERT_TRUE(Run);
  ASSERT_EQ(Run->ExitCode, 0) << Run->Err;
  std::vector<std::string> Out = SplitLines(Run->Out);
  ASSERT_GE(Out.size(), 2u) << Run->Out;
  std::sort(Out.begin(), Out.begin() + 2);
  EXPECT_EQ(Out[0], "0\tssOtherFound\thttp://%DF%40%D1%65.tw:" + Port + "/") << Run->Err;
  EXPECT_EQ(Out[1], "1\tssHomeFound\thttp://%BE%57%D5%BE.hk:" + Port + "/") << Run->Err;
  EXPECT_TRUE(IsUtf8(Run->Err)) << Run->Err;
  for (const char* Shown : {"正在解析主机名： 這裡.tw.", "正在解析主机名： 網站.hk."})
    EXPECT_NE(Run->Err.find(Shown), std::string::npos) << Shown << " in\n" << Run->Err;
  const std::string Csv = LoadTextFile(Tmp.File("r.csv"));
  for (const std::string& Shown : {",http://這裡.tw:" + Port + "/,", ",http://網站.hk:" + Port + "/,"})
    EXPECT_NE(Csv.find(Shown), std::string::npos) << Shown << " in\n" << Csv;
  std::vector<std::string> Asked;
  for (const auto& Request : Server.Requests())
    for (const auto& [Name, Value] : Request.Headers)
      if (Name == "Host")
        Asked.push_back(Value + Request.Target);
  std::sort(Asked.begin(), Asked.end());
  EXPECT_EQ(Asked, (std::vector<std::string>{"xn--5tz61d.hk:" + Port + "/", "xn--sr2au1m.tw:" + Port + "/",
                                             "xn--sr2au1m.tw:" + Port + "/%96%7C%BE%A9/%9C%5C.htm"}));
}

// Without /proc the program is the file the kernel was told to run, whatever argv[0] says.
TEST(Program, WithoutProcTheWindowComesFromBesideTheProgramFile)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtimes need /proc";
#endif
  if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
    GTEST_SKIP() << "no mount namespace of our own";
  TTempDir Tmp;
  std::filesystem::create_directories(Tmp.File("bin"));
  std::filesystem::create_directories(Tmp.File("link"));
  std::filesystem::create_directories(Tmp.File("elsewhere"));
  std::filesystem::create_directories(Tmp.File("early/velmora"));
  std::filesystem::copy_file(VELMORA_BINARY, Tmp.File("bin/velmora"));
  std::filesystem::permissions(Tmp.File("bin/velmora"), std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("../bin/velmora", Tmp.File("link/velmora"));
  ReplaceFile(Tmp.File("elsewhere/velmora-window.so"), "not a module");
  const std::string Expected =
    "cannot load the window from " + std::filesystem::canonical(Tmp.File("bin")).string() + "/velmora-window.so:";
  const std::string Cases[] = {
    "exec link/velmora",
    "exec -a " + Tmp.File("elsewhere/velmora") + " bin/velmora",
    "PATH=" + Tmp.File("early") + ":" + Tmp.File("bin") + " exec velmora",  // a directory first
  };
  for (const std::string& Case : Cases) {
    QProcess Program;
    Program.setWorkingDirectory(QString::fromStdString(Tmp.Dir()));
    Program.start(QStringLiteral("unshare"),
                  {QStringLiteral("-rm"), QStringLiteral("bash"), QStringLiteral("-c"),
                   QString::fromStdString("mount -t tmpfs none /proc && " + Case)});
    ASSERT_TRUE(Program.waitForFinished(60000)) << Case;
    EXPECT_EQ(Program.exitCode(), 1) << Case;
    const std::string Err = Program.readAllStandardError().toStdString();
    EXPECT_NE(Err.find(Expected), std::string::npos) << Case << ": " << Err;
  }
}

// A sanitizer's options (the value of ANAME) for another user, who may not enter the source
// tree (a clone in a folder only root can enter): a suppressions file it names is copied into
// ADir, which that user can read.
std::string OptionsReadableBy(const char* AName, const std::string& AOptions, const std::string& ADir)
{
  constexpr std::string_view Key = "suppressions=";
  std::string Result;
  size_t Begin = 0;
  while (Begin <= AOptions.size()) {
    const size_t End = std::min(AOptions.find(':', Begin), AOptions.size());
    std::string Option = AOptions.substr(Begin, End - Begin);
    if (Option.starts_with(Key)) {
      const std::string Copy = ADir + AName + ".supp";
      std::filesystem::copy_file(Option.substr(Key.size()), Copy, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::permissions(Copy, std::filesystem::perms(0644));
      Option = std::string(Key) + Copy;
    }
    Result += (Result.empty() ? "" : ":") + Option;
    Begin = End + 1;
  }
  return Result;
}

// Started by cron or a systemd unit as a user the password database does not know: no home
// folder, so no default save directory, and the list's own save directory still works.
TEST(Program, InstalledWithoutAHomeFolderWritesNothingBesideItself)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to run as a user without a home folder";
  uid_t Stranger = 54321;
  while (::getpwuid(Stranger))
    ++Stranger;
  TTempDir Tmp;
  std::filesystem::permissions(Tmp.Dir(), std::filesystem::perms(0755));
  for (const char* Dir : {"usr/bin", "usr/share/velmora", "lists"})
    std::filesystem::create_directories(Tmp.File(Dir));
  std::filesystem::permissions(Tmp.File("lists"), std::filesystem::perms::all);
  std::filesystem::copy_file(VELMORA_BINARY, Tmp.File("usr/bin/velmora"));
  std::filesystem::permissions(Tmp.File("usr/bin/velmora"), std::filesystem::perms(0755));
  ReplaceFile(Tmp.File("usr/share/velmora/installed"), "");
  ReplaceFile(Tmp.File("lists/sites.htm"), "<a href=http://127.0.0.1:1/>");
  const auto Tree = [&] {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Tmp.File("usr")))
      Names.push_back(Entry.path().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  const std::vector<std::string> Before = Tree();

  QProcess Program;
  Program.setWorkingDirectory(QString::fromStdString(Tmp.File("lists")));
  const std::string Id = std::to_string(Stranger);
  QStringList Arguments{QString::fromStdString("--reuid=" + Id),
                        QString::fromStdString("--regid=" + Id), QStringLiteral("--clear-groups"),
                        QStringLiteral("env"), QStringLiteral("-i")};
  // A sanitizer build keeps its options and their suppression files through the empty
  // environment.
  for (const char* Name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* Value = std::getenv(Name))
      Arguments << QString::fromStdString(std::string(Name) + "=" + OptionsReadableBy(Name, Value, Tmp.Dir()));
  Arguments << QString::fromStdString(Tmp.File("usr/bin/velmora")) << QStringLiteral("--headless")
            << QStringLiteral("sites.htm");
  Program.start(QStringLiteral("setpriv"), Arguments);
  ASSERT_TRUE(Program.waitForFinished(60000));
  const std::string Err = Program.readAllStandardError().toStdString();
  EXPECT_EQ(Program.exitCode(), 0) << Err;
  EXPECT_NE(Err.find(NoSaveDirText), std::string::npos) << Err;
  const std::string Out = Program.readAllStandardOutput().toStdString();
  EXPECT_TRUE(Out.starts_with("0\tssFailed\thttp://127.0.0.1:1/\n")) << Out;
  EXPECT_TRUE(DirectoryExists(Tmp.File("lists/sites")));
  EXPECT_EQ(Tree(), Before);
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
                                SignalChild(AProcess, SIGTERM);
                              });
  EXPECT_EQ(Result.ExitCode, 1) << Result.Err;
  std::vector<std::string> Out = SplitLines(Result.Out);
  ASSERT_EQ(Out.size(), 16u) << Result.Out;
  EXPECT_EQ(Out[12], "找不到Email共:10");
  EXPECT_EQ(Out[14], "已经查找网站:10");
  EXPECT_EQ(Slow.Requests().size(), 10u);
}

// A stop signal still writes the results file, with the sites that never ran as such; the
// progress line comes on stderr while the sites are searched.
TEST(Headless, ResultsFileAndProgressAfterAStop)
{
  TTempDir Tmp;
  // Each page takes six seconds, a byte a second, so that a progress line comes before the
  // first verdict.
  TTestServer Slow([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
    for (int I = 0; I < 6 && AConnection.Wait(std::chrono::seconds(1)); ++I)
      AConnection.Send("p");
  });
  std::string Html;
  for (int I = 0; I < 12; ++I)
    Html += "<a href=" + Slow.Url("/" + std::to_string(I)) + ">";
  SaveTextFile(Html, Tmp.File("list.htm"));
  SaveTextFile("earlier", Tmp.File("r.csv"));

  TProgramRun Result = RunProgram({QStringLiteral("--headless"), QStringLiteral("--results"),
                                   QStringLiteral("r.csv"), QStringLiteral("list.htm")},
                                  Tmp.Dir(), [&](QProcess& AProcess) {
                                    WaitUntil([&] { return Slow.Requests().size() >= 10; });
                                    SignalChild(AProcess, SIGTERM);
                                  });
  EXPECT_EQ(Result.ExitCode, 1) << Result.Err;
  EXPECT_NE(Result.Err.find("\n进度 0/12 (0%)\n"), std::string::npos) << Result.Err;
  const std::vector<std::string> Rows = SplitLines(LoadTextFile(Tmp.File("r.csv")));
  ASSERT_EQ(Rows.size(), 13u);
  EXPECT_EQ(Rows[0], "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页,查找于\r");
  for (int I = 0; I < 12; ++I)
    EXPECT_EQ(Rows[static_cast<size_t>(I) + 1], std::to_string(I + 1) + "," + Slow.Url("/" + std::to_string(I)) +
                                                    (I < 10 ? ",找不到Email,,,本次\r" : ",未查找,,,\r"));
}

// Each row is a whole command line but for its one fault, and fails with the line that names
// that fault: the list exists and links to a site, so a row whose own check is skipped would
// search it (and print a verdict) instead of stopping.
TEST(Headless, UsageAndUnreadableFilesExitWithTwo)
{
  TTempDir Tmp;
  const TBoundPort Dead;
  WriteListFile(Tmp.File("list.htm"), {Dead.Url("/")});
  const auto Arg = [](const char* AText) { return QString::fromUtf8(AText); };
  const struct {
    QStringList Args;
    std::string Says;
  } Cases[] = {
    {{Arg("--headless")}, "velmora: --headless needs at least one FILE\n"},
    {{Arg("--headless"), Arg("--bogus"), Arg("list.htm")}, "velmora: unknown option --bogus\n"},
    {{Arg("--headless"), Arg("/proc/self/mem")}, "velmora: 文件读写错误: /proc/self/mem: "},
    {{Arg("--headless"), Arg("nosuch.htm")}, "velmora: no file " + Tmp.File("nosuch.htm") + "\n"},
    {{Arg("--frobnicate"), Arg("list.htm")}, "velmora: unknown argument --frobnicate\n"},
    {{Arg("--headless"), Arg("list.htm"), Arg("--results")}, "velmora: --results needs a FILE\n"},
    {{Arg("--headless"), Arg("--results"), Arg(""), Arg("list.htm")}, "velmora: --results needs a FILE\n"},
    {{Arg("--headless"), Arg("--results"), Arg("no/such/dir/r.csv"), Arg("list.htm")},
     "velmora: cannot write the results to " + Tmp.File("no/such/dir/r.csv") + "\n"},
    {{Arg("--headless"), Arg("--results"), Arg("."), Arg("list.htm")},
     "velmora: cannot write the results to " + Tmp.Dir() + "\n"},
    // Written over at the end, the list would lose its sites, or one output the other.
    {{Arg("--headless"), Arg("--results"), Arg("./list.htm"), Arg("list.htm")},
     "velmora: --results names a FILE to import: " + Tmp.File("list.htm") + "\n"},
    {{Arg("--headless"), Arg("--results"), Arg("out.htm"), Arg("--failed-list"), Arg("out.htm"), Arg("list.htm")},
     "velmora: --results and --failed-list name one file: " + Tmp.File("out.htm") + "\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args.join(QLatin1Char(' ')).toStdString());
    const TProgramRun Result = RunProgram(Case.Args, Tmp.Dir());
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_NE(Result.Err.find(Case.Says), std::string::npos) << Result.Err;
    // Stopped before the import: no save directory named after the list.
    EXPECT_FALSE(std::filesystem::exists(Tmp.File("list"))) << Result.Err;
    EXPECT_NE(LoadTextFile(Tmp.File("list.htm")).find(Dead.Url("/")), std::string::npos);
  }
  // A FILE that does not exist makes no save directory of its name.
  EXPECT_FALSE(std::filesystem::exists(Tmp.Dir() + "nosuch"));
  TProgramRun Help = RunProgram({QStringLiteral("--help")}, Tmp.Dir());
  EXPECT_EQ(Help.ExitCode, 0);
  EXPECT_NE(Help.Out.find("--headless"), std::string::npos);
}

// A results file that cannot be written is found before the run, as its new file beside it is
// opened: nothing is searched, no save directory made, and the file's old content stays.
TEST(Headless, UnwritableResultsFileIsAUsageError)
{
  TTempDir Tmp;
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(HttpReply(200, "OK", "a@b"));
  });
  WriteListFile(Tmp.File("list.htm"), {Server.Url("/")});
  // Each name with the reason its new file cannot be made. The long name fits, but the new
  // file's name beside it is too long.
  std::vector<std::pair<std::string, std::string>> Names = {
    {"/proc/r.csv", "/proc/r.csv: No such file or directory"},
    {std::string(250, 'r') + ".csv", Tmp.File(std::string(250, 'r') + ".csv: File name too long")}};
  // Root writes into any folder but one on a read-only file system.
  std::optional<TTmpfs> ReadOnly;
  if (::geteuid() == 0) {
    ReadOnly.emplace(Tmp.File("readonly"), "ro,size=64k");
  } else {
    std::filesystem::create_directory(Tmp.File("readonly"));
    std::filesystem::permissions(Tmp.File("readonly"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  if (!ReadOnly || ReadOnly->Mounted())
    Names.emplace_back("readonly/r.csv",
                       Tmp.File(ReadOnly ? "readonly/r.csv: Read-only file system" : "readonly/r.csv: Permission denied"));
  for (const auto& [Name, Reason] : Names) {
    const TProgramRun Result = RunProgram({QStringLiteral("--headless"), QStringLiteral("--results"),
                                           QString::fromStdString(Name), QStringLiteral("list.htm")},
                                          Tmp.Dir());
    EXPECT_EQ(Result.ExitCode, 2) << Name;
    EXPECT_EQ(Result.Out, "") << Name;
    EXPECT_NE(Result.Err.find("velmora: cannot write the results to " + Reason + "\n"), std::string::npos)
      << Result.Err;
  }
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(Tmp.File("list")));
  if (!ReadOnly)
    std::filesystem::permissions(Tmp.File("readonly"), std::filesystem::perms::owner_all);
}

// A name that would set the terminal's title, clear its screen (ESC, and CSI as a C1 control) and
// turn the rest of the line around (U+202E), and how the terminal is to show it.
const std::string ForgedName = "x\x1b]0;T\x07\xC2\x9B" "2J\xE2\x80\xAEmth.htm";
const std::string ShownName = "x%1B]0;T%07%C2%9B2J%E2%80%AEmth.htm";

// True when AText holds no byte but a line feed below 0x20, no DEL and no C1 or bidirectional
// control of ForgedName.
bool TerminalSafe(const std::string& AText)
{
  for (const char C : AText)
    if ((static_cast<unsigned char>(C) < 0x20 && C != '\n') || C == 0x7F)
      return false;
  return AText.find("\xC2\x9B") == std::string::npos && AText.find("\xE2\x80\xAE") == std::string::npos;
}

// Every error line names a file as the progress lines do: escaped.
TEST(Headless, ErrorLinesEscapeNames)
{
  TTempDir Tmp;
  const QString Name = QString::fromStdString(ForgedName);
  SaveTextFile("<a href=http://a.test/>", Tmp.File("list.htm"));
  // Longer than a saved page can be, without taking the room.
  std::filesystem::create_directory(Tmp.File("big"));
  std::ofstream(Tmp.File("big/" + ForgedName)).close();
  std::filesystem::resize_file(Tmp.File("big/" + ForgedName), (uint64_t{1} << 30) + 1);
  const struct {
    QStringList Args;
    std::string Named;
  } Cases[] = {
    {{QStringLiteral("--headless"), Name}, "no file " + Tmp.File(ShownName)},
    {{QStringLiteral("--headless"), QStringLiteral("--") + Name}, "unknown option --" + ShownName},
    {{QStringLiteral("--headless"), QStringLiteral("--results"), Name + QStringLiteral("/r.csv"),
      QStringLiteral("list.htm")},
     "cannot write the results to " + Tmp.File(ShownName + "/r.csv")},
    {{QStringLiteral("--headless"), QStringLiteral("big/") + Name}, Tmp.File("big/" + ShownName)},
    {{Name}, "unknown argument " + ShownName},
  };
  for (const auto& Case : Cases) {
    const TProgramRun Result = RunProgram(Case.Args, Tmp.Dir());
    EXPECT_EQ(Result.ExitCode, 2) << Case.Named;
    EXPECT_TRUE(TerminalSafe(Result.Err)) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Named), std::string::npos) << Result.Err;
  }
}

// The program started with its stdout on a pipe that the test reads only when it wants to, as
// a slow reader would; stderr goes to a file.
class TSlowReader {
public:
  TSlowReader(const std::vector<std::string>& AArgs, const std::string& ADir, const std::string& AErrFile)
  {
    int Out[2];
    EXPECT_EQ(::pipe(Out), 0);
    FPid = ::fork();
    EXPECT_GE(FPid, 0) << "fork failed";
    if (FPid == 0) {
      OwnGroupInChild();
      // As a shell starts it in a pipeline.
      ::signal(SIGPIPE, SIG_DFL);
      ::dup2(Out[1], 1);
      const int Err = ::open(AErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(Err, 2);
      ::close(Out[0]);
      if (::chdir(ADir.c_str()) != 0)
        ::_exit(127);
      std::vector<char*> Argv{const_cast<char*>(VELMORA_BINARY)};
      for (const std::string& Arg : AArgs)
        Argv.push_back(const_cast<char*>(Arg.c_str()));
      Argv.push_back(nullptr);
      ::execv(VELMORA_BINARY, Argv.data());
      ::_exit(127);
    }
    ::close(Out[1]);
    FOut = Out[0];
  }
  ~TSlowReader()
  {
    if (FPid > 0 && !FExited) {
      SignalChild(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    ::close(FOut);
  }
  // Fails the test, and sends nothing, once the program has ended and been reaped.
  bool Signal(int ASignal)
  {
    if (FExited) {
      ADD_FAILURE() << "the program has ended before signal " << ASignal;
      return false;
    }
    return SignalChild(FPid, ASignal);
  }
  // Reads stdout to its end and waits for the exit; the exit status, -1 after a signal.
  int Finish(std::string& AOut)
  {
    char Buffer[65536];
    for (ssize_t Got; (Got = ::read(FOut, Buffer, sizeof Buffer)) > 0;)
      AOut.append(Buffer, static_cast<size_t>(Got));
    int Status = 0;
    ::waitpid(FPid, &Status, 0);
    FExited = true;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  // True when the process has ended within ALimit (it is then reaped).
  bool EndsWithin(std::chrono::milliseconds ALimit)
  {
    const auto Deadline = std::chrono::steady_clock::now() + ALimit;
    while (std::chrono::steady_clock::now() < Deadline) {
      if (::waitpid(FPid, &FStatus, WNOHANG) == FPid) {
        FExited = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Reads stdout into AOut until it holds ALines lines or ALimit has passed; false then.
  bool ReadLines(size_t ALines, std::string& AOut, std::chrono::milliseconds ALimit = std::chrono::seconds(30))
  {
    const auto Deadline = std::chrono::steady_clock::now() + ALimit;
    while (static_cast<size_t>(std::count(AOut.begin(), AOut.end(), '\n')) < ALines) {
      if (std::chrono::steady_clock::now() > Deadline)
        return false;
      pollfd Ready{FOut, POLLIN, 0};
      if (::poll(&Ready, 1, 10) <= 0)
        continue;
      char Buffer[4096];
      const ssize_t Got = ::read(FOut, Buffer, sizeof Buffer);
      if (Got <= 0)
        return false;
      AOut.append(Buffer, static_cast<size_t>(Got));
    }
    return true;
  }
  // The kernel function the program's main thread sleeps in, "0" while it runs.
  std::string WaitChannel() const
  {
    std::ifstream File("/proc/" + std::to_string(FPid) + "/wchan");
    return std::string(std::istreambuf_iterator<char>(File), {});
  }
  // True while a signal sent to the program has not been taken by its handler.
  bool SignalPending() const { return ProcStatus("ShdPnd", std::to_string(FPid)) != 0; }
  int ExitStatus() const { return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1; }
  int OutFd() const { return FOut; }
  // Closes the reading end of stdout, as `grep -m1` does once it has its line.
  void CloseOut()
  {
    ::close(FOut);
    FOut = -1;
  }

private:
  pid_t FPid = -1;
  int FOut = -1;
  int FStatus = 0;
  bool FExited = false;
};

// The last six lines of stdout are the summary; the verdict lines before it are as many as the
// summary says were searched, and as many as the progress file holds.
void ExpectWholeOutput(const std::string& AOut, const std::string& ASaveDir)
{
  const std::vector<std::string> Out = SplitLines(AOut);
  ASSERT_GE(Out.size(), 6u) << AOut;
  const size_t Verdicts = Out.size() - 6;
  for (size_t I = 0; I < Verdicts; ++I)
    EXPECT_NE(Out[I].find("\tssHomeFound\t"), std::string::npos) << Out[I];
  EXPECT_EQ(Out[Verdicts], "主页找到Email共:" + std::to_string(Verdicts));
  EXPECT_EQ(Out[Verdicts + 4], "已经查找网站:" + std::to_string(Verdicts));
  EXPECT_EQ(ReadProfileString(ASaveDir + "ORQoption.ini", "option", "currentid", ""), std::to_string(Verdicts));
}

// Stopped while its stdout is full and nobody reads: once the reader comes back, every verdict
// that was counted is there, and the summary ends stdout.
TEST(Headless, StopWithAFullStdoutLosesNoLine)
{
  TTempDir Tmp;
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(HttpReply(200, "OK", "a@b"));
  });
  std::vector<std::string> Sites;
  for (int I = 0; I < 400; ++I)
    Sites.push_back(Server.Url("/" + std::to_string(I) + "/" + std::string(1500, 'p')));
  WriteListFile(Tmp.File("full.htm"), Sites);

  TSlowReader Run({"--headless", "full.htm"}, Tmp.Dir(), Tmp.File("err.txt"));
  // Sixty-four kilobytes of verdict lines fill the pipe; the program then waits in a write.
  ASSERT_TRUE(WaitUntil([&] { return Run.WaitChannel().ends_with("pipe_write"); })) << Run.WaitChannel();
  Run.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return !Run.SignalPending(); }));
  std::string Out;
  EXPECT_EQ(Run.Finish(Out), 1);
  ExpectWholeOutput(Out, Tmp.Dir() + "full/");
}

// A reader that goes away after the first line stops the run as a signal does: the running sites
// finish, the results file and the exact count are written, and no temporary file stays.
TEST(Headless, ClosedStdoutStopsTheRun)
{
  TTempDir Tmp;
  TTestServer Server([](const TTestRequest& ARequest, TTestConnection& AConnection) {
    if (ARequest.Target != "/0")
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    AConnection.Send(HttpReply(200, "OK", "a@b"));
  });
  std::vector<std::string> Sites;
  for (int I = 0; I < 40; ++I)
    Sites.push_back(Server.Url("/" + std::to_string(I)));
  WriteListFile(Tmp.File("list.htm"), Sites);
  TSlowReader Run({"--headless", "--results", "r.csv", "list.htm"}, Tmp.Dir(), Tmp.File("err.txt"));
  std::string Out;
  ASSERT_TRUE(Run.ReadLines(1, Out)) << Out;
  Run.CloseOut();
  EXPECT_EQ(Run.Finish(Out), 1);
  EXPECT_NE(LoadTextFile(Tmp.File("err.txt")).find("停止: 标准输出已关闭"), std::string::npos)
      << LoadTextFile(Tmp.File("err.txt"));

  const std::vector<std::string> Rows = SplitLines(LoadTextFile(Tmp.File("r.csv")));
  ASSERT_EQ(Rows.size(), 41u);
  const auto NotSearched = std::count_if(Rows.begin(), Rows.end(), [](const std::string& ARow) {
    return ARow.ends_with(",未查找,,,\r");
  });
  EXPECT_GT(NotSearched, 0);
  EXPECT_EQ(ReadProfileString(Tmp.File("list/ORQoption.ini"), "option", "currentid", ""),
            std::to_string(40 - NotSearched));
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Tmp.Dir()))
    EXPECT_EQ(Entry.path().filename().string().find(".tmp"), std::string::npos) << Entry.path();
}

// A second signal ends a stopped run at once, though its workers are still busy with a site
// whose page trickles in; the verdicts so far and the summary are printed, and the count of the
// verdict that came just before the signal is on disk.
TEST(Headless, SecondSignalEndsAtOnce)
{
  TTempDir Tmp;
  std::atomic<bool> Release{false};
  TTestServer Server([&](const TTestRequest& ARequest, TTestConnection& AConnection) {
    if (ARequest.Target == "/late")
      while (!Release && AConnection.Wait(std::chrono::milliseconds(5))) {
      }
    if (ARequest.Target != "/slow") {
      AConnection.Send(HttpReply(200, "OK", "a@b"));
      return;
    }
    AConnection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    while (AConnection.Wait(std::chrono::milliseconds(1000)))
      AConnection.Send("x");
  });
  WriteListFile(Tmp.File("slow.htm"), {Server.Url("/mail"), Server.Url("/slow"), Server.Url("/late")});
  TSlowReader Run({"--headless", "slow.htm"}, Tmp.Dir(), Tmp.File("err.txt"));
  ASSERT_TRUE(WaitUntil([&] { return Server.Requests().size() == 3; }));
  Run.Signal(SIGTERM);
  EXPECT_FALSE(Run.EndsWithin(std::chrono::milliseconds(1000)));  // the trickling site holds it
  std::string Out;
  ASSERT_TRUE(Run.ReadLines(1, Out)) << Out;
  // The next verdict's count is still on its way to disk when the second signal comes.
  Release = true;
  ASSERT_TRUE(Run.ReadLines(2, Out)) << Out;
  Run.Signal(SIGTERM);
  ASSERT_TRUE(Run.EndsWithin(std::chrono::milliseconds(3000)));
  EXPECT_EQ(Run.ExitStatus(), 1);
  Run.Finish(Out);
  ExpectWholeOutput(Out, Tmp.Dir() + "slow/");
  EXPECT_EQ(std::count(Out.begin(), Out.end(), '\n'), 8);  // both mail sites and the summary
}

// A results file that cannot be written fails the run, also when a second signal ends it: the
// earlier file stays whole. Its folder is renamed during the run, so the name leads nowhere.
TEST(Headless, SecondSignalWithAnUnwritableResultsFileExitsWithTwo)
{
  TTempDir Tmp;
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    while (AConnection.Wait(std::chrono::milliseconds(1000)))
      AConnection.Send("x");
  });
  WriteListFile(Tmp.File("slow.htm"), {Server.Url("/slow")});
  std::filesystem::create_directory(Tmp.File("out"));
  std::ofstream(Tmp.File("out/r.csv")) << "earlier";
  TSlowReader Run({"--headless", "--results", "out/r.csv", "slow.htm"}, Tmp.Dir(), Tmp.File("err.txt"));
  ASSERT_TRUE(WaitUntil([&] { return Server.Requests().size() == 1; }));
  std::filesystem::rename(Tmp.File("out"), Tmp.File("gone"));
  Run.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return !Run.SignalPending(); }));
  Run.Signal(SIGTERM);
  ASSERT_TRUE(Run.EndsWithin(std::chrono::milliseconds(3000)));
  EXPECT_EQ(Run.ExitStatus(), 2);
  EXPECT_NE(LoadTextFile(Tmp.File("err.txt")).find("velmora: 无法保存结果: "), std::string::npos);
  EXPECT_EQ(LoadTextFile(Tmp.File("gone/r.csv")), "earlier");
}

// A signal while the list is read: the summary names the count stored for the list, read at the
// end of the import. The stored count covers the whole list, so that a signal that comes late
// finds nothing left to search either.
TEST(Headless, SignalDuringTheImport)
{
  TTempDir Tmp;
  {
    std::ofstream List(Tmp.File("big.htm"));
    for (int I = 0; I < 1500000; ++I)
      List << "<a href=http://site" << I << ".test/>\n";
  }
  std::filesystem::create_directory(Tmp.File("big"));
  SaveTextFile("[option]\ncurrentid=1500000", Tmp.File("big/ORQoption.ini"));
  TSlowReader Run({"--headless", "big.htm"}, Tmp.Dir(), Tmp.File("err.txt"));
  ASSERT_TRUE(WaitUntil([&] { return LoadTextFile(Tmp.File("err.txt")).find("正在提取文件:") != std::string::npos; },
                        std::chrono::seconds(10)));
  Run.Signal(SIGINT);
  std::string Out;
  EXPECT_LE(Run.Finish(Out), 1);
  const std::vector<std::string> Lines = SplitLines(Out);
  ASSERT_EQ(Lines.size(), 6u) << Out;
  EXPECT_EQ(Lines[4], "已经查找网站:1500000");
}

// Each verdict is one line of three fields and each progress line one line with its worker's
// prefix, whatever bytes an address or a message holds; byte counts come about once a second;
// a reply of tiny chunks cannot flood stderr; a page over the cut-off shows the count that cut it.
TEST(Headless, OutputLinesCannotBeSplitOrFlooded)
{
  TTempDir Tmp;
  const std::string Slow(200000, 's');
  TTestServer Server([&](const TTestRequest& ARequest, TTestConnection& AConnection) {
    if (ARequest.Target == "/slow") {
      AConnection.Send("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n");
      for (int I = 0; I < 40 && AConnection.Wait(std::chrono::milliseconds(100)); ++I)
        AConnection.Send(Slow.substr(0, 5000));
    } else if (ARequest.Target == "/chunks") {
      std::string Reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
      for (int I = 0; I < 20000; ++I)
        Reply += "1\r\nc\r\n";
      AConnection.Send(Reply + "1\r\n@\r\n0\r\n\r\n");
    } else if (ARequest.Target == "/big") {
      AConnection.Send(HttpReply(200, "OK", std::string(400000, 'b')));
    } else {
      AConnection.Send(HttpReply(200, "OK", "a@b"));
    }
  });
  const TBoundPort Dead;
  // Control bytes, DEL, GBK bytes (中文), a byte no code has, and UTF-8: an address that is
  // not UTF-8 throughout shows every byte from 0x80 on as %XX.
  const std::string Forged = Server.Url("/a\nb\tc\x1b[31m\r\x7f\xD6\xD0\xCE\xC4\xFF中文");
  SaveTextFile("<a href=" + Forged + "><a href=" + Dead.Url("/") + "><a href=" + Server.Url("/slow") +
                   "><a href=" + Server.Url("/chunks") + "><a href=" + Server.Url("/big") + ">",
               Tmp.File("odd.htm"));
  const TProgramRun Result = RunProgram({QStringLiteral("--headless"), QStringLiteral("odd.htm")}, Tmp.Dir());
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;

  for (const std::string* Text : {&Result.Out, &Result.Err})
    for (const char C : *Text)
      ASSERT_TRUE(C == '\n' || (C == '\t' && Text == &Result.Out) || (static_cast<unsigned char>(C) >= 0x20 && C != 0x7F))
        << "raw control byte " << int(C) << " in\n" << *Text;
  EXPECT_TRUE(IsUtf8(Result.Out)) << Result.Out;
  EXPECT_TRUE(IsUtf8(Result.Err)) << Result.Err;
  const std::vector<std::string> Out = SplitLines(Result.Out);
  ASSERT_EQ(Out.size(), 11u) << Result.Out;
  std::vector<std::string> Verdicts(Out.begin(), Out.begin() + 5);
  std::sort(Verdicts.begin(), Verdicts.end());
  const std::string Shown = Server.Url("/a%0Ab%09c%1B[31m%0D%7F%D6%D0%CE%C4%FF%E4%B8%AD%E6%96%87");
  EXPECT_EQ(Verdicts[0], "0\tssHomeFound\t" + Shown);

  std::map<std::string, std::vector<std::string>> ByWorker;
  for (const std::string& Line : SplitLines(Result.Err))
    if (Line.starts_with("线程"))
      ByWorker[Line.substr(0, Line.find(':'))].push_back(Line.substr(Line.find(':') + 2));
  const auto Count = [&](const std::string& AWorker, const std::string& APrefix) {
    const auto& Lines = ByWorker[AWorker];
    return std::count_if(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.starts_with(APrefix); });
  };
  // The message's line break is a blank.
  EXPECT_EQ(ByWorker["线程2"].back(), "Socket 错误: # 111 Connection refused.") << Result.Err;
  // A download of about four seconds shows its progress every second or so.
  EXPECT_GE(Count("线程3", "已取"), 2) << Result.Err;
  EXPECT_LE(Count("线程3", "已取"), 7) << Result.Err;
  // Twenty thousand chunks: "Chunk Started" once at most (the line shows it only if no other
  // change follows within the frame), and a few lines in all.
  EXPECT_LE(Count("线程4", "Chunk Started"), 1);
  EXPECT_LE(ByWorker["线程4"].size(), 30u) << Result.Err;
  // The page over the cut-off shows where it was cut (the bytes that came with the header are
  // not counted).
  const auto& Big = ByWorker["线程5"];
  EXPECT_TRUE(std::any_of(Big.begin(), Big.end(), [](const std::string& L) {
    return L.starts_with("已取") && std::stoll(L.substr(std::string("已取").size())) >= 300 * 1024;
  })) << Result.Err;
}


// The failed sites of a run, in list order and nothing else, as a list of their own: imported,
// it is searched into a save directory of its own, and the first list's count stays.
TEST(Headless, FailedSitesListImportsAsAListOfItsOwn)
{
  TTempDir Tmp;
  TSiteFarm Farm;
  Farm.Page("/0", "a@b");
  Farm.Page("/2", "nothing");
  Farm.Page("/4", "a@b");
  std::vector<std::string> Sites;
  for (int I = 0; I < 6; ++I)
    Sites.push_back(Farm.Url("/" + std::to_string(I)));
  WriteListFile(Tmp.File("sites.htm"), Sites);

  TProgramRun Run = RunProgram({QStringLiteral("--headless"), QStringLiteral("--failed-list"),
                                QStringLiteral("again.htm"), QStringLiteral("sites.htm")},
                               Tmp.Dir());
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;

  // The sites that failed now answer.
  for (const int I : {1, 3, 5})
    Farm.Page("/" + std::to_string(I), "found@later");
  Run = RunProgram({QStringLiteral("--headless"), QStringLiteral("again.htm")}, Tmp.Dir());
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  std::vector<std::string> Out = SplitLines(Run.Out);
  ASSERT_GE(Out.size(), 3u);
  std::sort(Out.begin(), Out.begin() + 3);
  EXPECT_EQ(std::vector<std::string>(Out.begin(), Out.begin() + 3),
            (std::vector<std::string>{"0\tssHomeFound\t" + Sites[1], "1\tssHomeFound\t" + Sites[3],
                                      "2\tssHomeFound\t" + Sites[5]}));
  EXPECT_EQ(Out[7], "已经查找网站:3");
  EXPECT_EQ(LoadTextFile(Tmp.File("again/ORQ1.htm")), "found@later\r\n");
  EXPECT_EQ(ReadProfileString(Tmp.File("sites/ORQoption.ini"), "option", "currentid", ""), "6");
  EXPECT_EQ(ReadProfileString(Tmp.File("again/ORQoption.ini"), "option", "currentid", ""), "3");

  // A list is never written over with its own failed sites.
  Run = RunProgram({QStringLiteral("--headless"), QStringLiteral("--failed-list"), QStringLiteral("sites.htm"),
                    QStringLiteral("sites.htm")},
                   Tmp.Dir());
  EXPECT_EQ(Run.ExitCode, 2);
  EXPECT_NE(Run.Err.find("--failed-list names a FILE to import: " + Tmp.File("sites.htm")), std::string::npos)
    << Run.Err;
}


// The results file's rows without the last column (this run or an earlier one), AFrom in the
// found pages' names read as ATo.
std::vector<std::string> ResultRows(const std::string& AFile, const std::string& AFrom, const std::string& ATo)
{
  std::vector<std::string> Rows;
  for (std::string Row : SplitLines(LoadTextFile(AFile))) {
    Row = Row.substr(0, Row.rfind(','));
    for (size_t At = 0; !AFrom.empty() && (At = Row.find(AFrom, At)) != std::string::npos; At += ATo.size())
      Row.replace(At, AFrom.size(), ATo);
    Rows.push_back(Row);
  }
  return Rows;
}

// A list stopped three times and resumed ends in the results of one run of it on the same farm,
// row for row: verdict, reason and found page; the rows of the runs before say so.
TEST(Headless, StoppedThreeTimesEndsInTheResultsOfOneRun)
{
  TTempDir Tmp;
  std::atomic<int> Requests{0};
  TTestServer Server([&](const TTestRequest& ARequest, TTestConnection& AConnection) {
    ++Requests;
    // "/s<i>/" or "/s<i>/m.htm"
    const int Index = std::stoi(ARequest.Target.substr(2));
    const bool Home = ARequest.Target.ends_with("/");
    if (!AConnection.Wait(std::chrono::milliseconds(20)))
      return;
    if (Index % 17 == 5)
      AConnection.Send(HttpReply(404, "Not Found", "gone"));
    else if (Index % 3 == 0)
      AConnection.Send(HttpReply(200, "OK", Home ? "home " + std::to_string(Index) + " a@b" : "x"));
    else if (Index % 3 == 1)
      AConnection.Send(HttpReply(200, "OK", Home ? "<a href=m.htm>" : "next " + std::to_string(Index) + " c@d"));
    else
      AConnection.Send(HttpReply(200, "OK", Home ? "<a href=m.htm>" : "nothing"));
  });
  std::vector<std::string> Sites;
  for (int I = 0; I < 40; ++I)
    Sites.push_back(Server.Url("/s" + std::to_string(I) + "/"));
  WriteListFile(Tmp.File("once/list.htm"), Sites);
  WriteListFile(Tmp.File("stopped/list.htm"), Sites);
  const QStringList Args = {QStringLiteral("--headless"), QStringLiteral("--results"), QStringLiteral("r.csv"),
                            QStringLiteral("list.htm")};

  const TProgramRun Once = RunProgram(Args, Tmp.File("once"));
  ASSERT_EQ(Once.ExitCode, 0) << Once.Err;
  int Stopped = 0;
  for (int Stop = 0; Stop < 3; ++Stop) {
    const int Before = Requests;
    const TProgramRun Run = RunProgram(Args, Tmp.File("stopped"), [&](QProcess& AProcess) {
      WaitUntil([&] { return Requests >= Before + 10 || AProcess.state() != QProcess::Running; });
      if (AProcess.state() == QProcess::Running && SignalChild(AProcess, SIGTERM))
        ++Stopped;
    });
    EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
  }
  const TProgramRun Last = RunProgram(Args, Tmp.File("stopped"));
  ASSERT_EQ(Last.ExitCode, 0) << Last.Err;
  EXPECT_EQ(Stopped, 3);

  const std::vector<std::string> Expected = ResultRows(Tmp.File("once/r.csv"), "", "");
  ASSERT_EQ(Expected.size(), 41u);
  EXPECT_EQ(ResultRows(Tmp.File("stopped/r.csv"), Tmp.File("stopped/"), Tmp.File("once/")), Expected);
  const std::vector<std::string> Rows = SplitLines(LoadTextFile(Tmp.File("stopped/r.csv")));
  const auto Earlier = std::count_if(Rows.begin(), Rows.end(), [](const std::string& ARow) {
    return ARow.ends_with(",上次\r");
  });
  EXPECT_GE(Earlier, 10);
  EXPECT_EQ(Earlier + std::count_if(Rows.begin(), Rows.end(), [](const std::string& ARow) {
    return ARow.ends_with(",本次\r");
  }), 40);
}

} // namespace
