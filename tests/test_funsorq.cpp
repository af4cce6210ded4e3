#include "settings/funsorq.h"

#include <csignal>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "search/pagetext.h"
#include "tests/harness.h"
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
  TGlobalsGuard Globals{Tmp.Dir()};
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
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
    CurrentId = -1;
    LoadCurrentId();
    ASSERT_TRUE(Written.count(CurrentId)) << "read " << CurrentId << " after round " << Round;
  }
}

} // namespace
