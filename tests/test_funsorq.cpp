#include "settings/funsorq.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/countstore.h"
#include "tests/childprocess.h"
#include "tests/settingsguard.h"
#include "tests/tempdir.h"

namespace {

class Settings : public ::testing::Test {
protected:
  void SetUp() override
  {
    SaveDir.Set(Tmp.Dir() + "ORQ/");
    std::filesystem::create_directory(Tmp.Dir() + "ORQ");
  }

  std::string ProgressPath() const { return Tmp.Dir() + "ORQ/ORQoption.ini"; }
  std::string OptionsPath() const { return Tmp.File("ORQoptions.ini"); }

  TTempDir Tmp;
  TSettingsGuard Globals{Tmp.Dir()};
};

TEST(ParseProfileInt, Table)
{
  struct {
    const char* Text;
    int32_t Value;
  } const Cases[] = {
    {"40", 40},           {"-7", -7},         {"+12", 12},          {"0", 0},
    {"0x1F", 31},         {"0X10", 16},       {"0x", 0},            {"0xFFFFFFFF", -1},
    {"0x100000000", 0},   {"2147483647", 2147483647},               {"2147483648", 0},
    {"-2147483648", INT32_MIN},               {"abc", 0},           {"12abc", 0},
    {"", 0},              {"1.5", 0},         {"--1", 0},           {"+-1", 0},
    {"0x-1", 0},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ParseProfileInt(Case.Text), Case.Value) << Case.Text;
}

TEST(ListRecord, Table)
{
  struct {
    std::vector<std::string> Files;
    const char* Record;
  } const Cases[] = {
    {{"/home/u/hao123.com 网址.html"}, "hao123.com 网址.html"},
    {{"/a/one.htm", "two.htm", "/b/one.htm"}, "one.htm/two.htm/one.htm"},
    {{"/a/x\n[option]\ncurrentid=99.htm"}, "x%0A[option]%0Acurrentid=99.htm"},
    {{"/a/ 50%.htm ", "/a/\t.htm"}, "%2050%25.htm%20/%09.htm"},
    {{"/a/ "}, "%20"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ListRecord(Case.Files), Case.Record) << Case.Record;
}

// The record and the count are written together and read back whole, whatever bytes the names
// hold; a file written before lists were recorded holds none.
TEST_F(Settings, ListRecordBesideTheCount)
{
  SaveTextFile("[option]\ncurrentid=40", ProgressPath());
  EXPECT_EQ(LoadListRecord(), "");
  CurrentList = ListRecord({"/a/x\n[option]\ncurrentid=99.htm", "/b/ 网址 .htm "});
  CurrentId = 41;
  SaveCurrentId();
  CurrentId = 0;
  LoadCurrentId();
  EXPECT_EQ(CurrentId, 41);
  EXPECT_EQ(LoadListRecord(), CurrentList);

  TCountStore Store;
  Store.Store(ProgressPath(), 42, "other.htm");
  EXPECT_TRUE(Store.Flush().empty());
  Store.Store(ProgressPath(), 43, CurrentList);
  EXPECT_TRUE(Store.Flush().empty());
  LoadCurrentId();
  EXPECT_EQ(CurrentId, 43);
  EXPECT_EQ(LoadListRecord(), CurrentList);
}

TEST_F(Settings, FirstStartMissingThenStoredBesideOtherKeys)
{
  LoadFirstStart();
  EXPECT_EQ(FirstStart, "");
  SaveFirstStart();
  SaveTextFile("[other]\nkey=keep\n[OPTION]\nFirstStart=\nlang=zh", OptionsPath());
  FirstStart = "No";
  SaveFirstStart();
  std::string Text = LoadTextFile(OptionsPath());
  EXPECT_NE(Text.find("key=keep"), std::string::npos) << Text;
  EXPECT_NE(Text.find("lang=zh"), std::string::npos) << Text;
  FirstStart.clear();
  LoadFirstStart();
  EXPECT_EQ(FirstStart, "No");
}

// No folder (no home folder, or the program's own file not known): nothing is read or written,
// and without a place for its marker no start is the first one.
TEST_F(Settings, WithoutFoldersNothingIsReadOrWritten)
{
  // Where an empty folder's files would land; another program may have left one there.
  const auto Stamp = [](const char* AName) {
    struct stat St {};
    if (::stat(AName, &St) != 0)
      return std::string();
    return std::to_string(St.st_ino) + "@" + std::to_string(St.st_mtim.tv_sec) + "." +
           std::to_string(St.st_mtim.tv_nsec);
  };
  const std::string Before = Stamp("/ORQoptions.ini") + Stamp("/ORQoption.ini");
  AppDir.clear();
  SaveDir.Set("");
  LoadFirstStart();
  ASSERT_EQ(FirstStart, "No");
  SaveFirstStart();
  CurrentId = 5;
  LoadCurrentId();
  EXPECT_EQ(CurrentId, 0);
  CurrentId = 5;
  SaveCurrentId();
  EXPECT_EQ(Stamp("/ORQoptions.ini") + Stamp("/ORQoption.ini"), Before);
}

TEST_F(Settings, CurrentIdRoundTripAndBadValues)
{
  LoadCurrentId();
  EXPECT_EQ(CurrentId, 0);

  CurrentId = 40;
  SaveCurrentId();
  EXPECT_NE(LoadTextFile(ProgressPath()).find("[option]\ncurrentid=40"), std::string::npos);
  CurrentId = 0;
  LoadCurrentId();
  EXPECT_EQ(CurrentId, 40);

  for (const char* Stored : {"currentid=many", "currentid=\x01\xFF\xFE", "currentid=99999999999"}) {
    SaveTextFile(std::string("[option]\n") + Stored, ProgressPath());
    CurrentId = 5;
    LoadCurrentId();
    EXPECT_EQ(CurrentId, 0) << Stored;
  }
  SaveTextFile("[option]\ncurrentid=0x28", ProgressPath());
  LoadCurrentId();
  EXPECT_EQ(CurrentId, 40);

  CurrentId = -3;
  SaveCurrentId();
  CurrentId = 0;
  LoadCurrentId();
  EXPECT_EQ(CurrentId, -3);
}

TEST_F(Settings, WriteIntoMissingDirectoryNamesTheFile)
{
  SaveDir.Set(Tmp.Dir() + "gone/");
  try {
    SaveCurrentId();
    FAIL() << "no error";
  } catch (const EInOutError& E) {
    EXPECT_NE(std::string(E.what()).find("ORQoption.ini"), std::string::npos) << E.what();
  }
}

// A writer killed at random moments leaves a progress file that reads as one of the values it
// was writing, never as a torn or empty one.
TEST_F(Settings, KilledWriteLeavesOldOrNewCount)
{
  const std::set<int32_t> Written = {123456789, 7};
  CurrentId = 123456789;
  SaveCurrentId();
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 40; ++Round) {
    pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      for (int I = 0;; ++I) {
        CurrentId = (I % 2) ? 7 : 123456789;
        SaveCurrentId();
      }
    }
    ::usleep(200 + Rng() % 3000);
    ASSERT_TRUE(SignalChild(Child, SIGKILL));
    ::waitpid(Child, nullptr, 0);
    CurrentId = -1;
    LoadCurrentId();
    ASSERT_TRUE(Written.count(CurrentId)) << "read " << CurrentId << " after round " << Round;
  }
}

// A settings file that is a FIFO, a socket or a link must not block, nor pass a link's target on:
// reading gives the default, writing fails naming the file, and the file stays what it was.
// A link to a private file would otherwise be copied, target and all, into a new file beside
// the list that anyone can read.
TEST_F(Settings, SettingsFileThatIsNoRegularFile)
{
  const std::string Secret = Tmp.File("secret.ini");
  SaveTextFile("[option]\ncurrentid=77\ntoken=hunter2", Secret);
  ::chmod(Secret.c_str(), 0600);

  struct {
    const char* Kind;
    std::function<void(const std::string&)> Make;
    bool (*IsStill)(const std::filesystem::file_status&);
  } const Cases[] = {
    {"fifo", [](const std::string& AName) { ASSERT_EQ(::mkfifo(AName.c_str(), 0600), 0); },
     [](const std::filesystem::file_status& AStatus) { return std::filesystem::is_fifo(AStatus); }},
    {"link", [&](const std::string& AName) { std::filesystem::create_symlink(Secret, AName); },
     [](const std::filesystem::file_status& AStatus) { return std::filesystem::is_symlink(AStatus); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    for (const std::string& Name : {ProgressPath(), OptionsPath()})
      Case.Make(Name);
    // A writer that comes late and again opens the FIFO's other end, so that a reader blocked
    // in open fails this test instead of hanging it.
    std::atomic<bool> Done{false};
    std::thread Unblock([&] {
      for (int Wait = 0; !Done; ++Wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (Wait >= 30)
          for (const std::string& Name : {ProgressPath(), OptionsPath()})
            ::close(::open(Name.c_str(), O_WRONLY | O_NONBLOCK));
      }
    });
    const auto Begin = std::chrono::steady_clock::now();
    CurrentId = 5;
    LoadCurrentId();
    EXPECT_EQ(CurrentId, 0);
    FirstStart = "x";
    LoadFirstStart();
    EXPECT_EQ(FirstStart, "");
    CurrentId = 6;
    EXPECT_THROW(SaveCurrentId(), EInOutError);
    FirstStart = "No";
    EXPECT_THROW(SaveFirstStart(), EInOutError);
    EXPECT_LT(std::chrono::steady_clock::now() - Begin, std::chrono::seconds(2));
    Done = true;
    Unblock.join();
    for (const std::string& Name : {ProgressPath(), OptionsPath()}) {
      EXPECT_TRUE(Case.IsStill(std::filesystem::symlink_status(Name))) << Name;
      std::filesystem::remove(Name);
    }
    EXPECT_EQ(LoadTextFile(Secret), "[option]\ncurrentid=77\ntoken=hunter2\r\n");
  }
}

// A file replaced by a new version keeps its permission bits: a private file stays private.
TEST_F(Settings, ReplacedFileKeepsItsPermissions)
{
  for (const mode_t Mode : {0600, 0640, 0444}) {
    SaveTextFile("[option]\ncurrentid=1", ProgressPath());
    ::chmod(ProgressPath().c_str(), Mode);
    CurrentId = 2;
    SaveCurrentId();
    struct stat St {};
    ASSERT_EQ(::stat(ProgressPath().c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, Mode);
    EXPECT_NE(LoadTextFile(ProgressPath()).find("currentid=2"), std::string::npos);
  }
}

// The count store keeps everything else a progress file holds, however large, and sees a change
// that someone else made to the file between two of its writes.
TEST_F(Settings, CountStoreKeepsTheRestOfTheFile)
{
  std::string Big = "[other]\n";
  for (int I = 0; Big.size() < (900u << 10); ++I)
    Big += "key" + std::to_string(I) + "=value " + std::to_string(I) + "\n";
  SaveTextFile(Big + "[option]\ncurrentid=0", ProgressPath());
  {
    TCountStore Store;
    for (int32_t Count = 1; Count <= 300; ++Count)
      EXPECT_TRUE(Store.Store(ProgressPath(), Count).empty());
    EXPECT_TRUE(Store.Flush().empty());
    EXPECT_EQ(ReadProfileString(ProgressPath(), "option", "currentid", ""), "300");
    EXPECT_EQ(ReadProfileString(ProgressPath(), "other", "key1000", ""), "value 1000");

    WriteProfileString(ProgressPath(), "added", "by", "hand");
    Store.Store(ProgressPath(), 301);
    EXPECT_TRUE(Store.Flush().empty());
    EXPECT_EQ(ReadProfileString(ProgressPath(), "added", "by", ""), "hand");

    // A write that fails comes back as its error, naming the file.
    SaveDir.Set(Tmp.Dir() + "gone/");
    std::vector<std::string> Errors = Store.Store(ProgressFilePath(), 302);
    for (const std::string& Error : Store.Flush())
      Errors.push_back(Error);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("gone/"), std::string::npos) << Errors[0];
  }
  CurrentId = 0;
  SaveDir.Set(Tmp.Dir() + "ORQ/");
  LoadCurrentId();
  EXPECT_EQ(CurrentId, 301);
  EXPECT_NE(LoadTextFile(ProgressPath()).find("key4000=value 4000"), std::string::npos);
}

} // namespace
