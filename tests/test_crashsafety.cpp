// The headless run killed with SIGKILL at random moments, again and again, over the same list:
// the stored count never runs ahead of the verdicts printed nor falls more than
// TCountStore::MaxBehind behind, the record of verdicts holds only verdicts printed and one for
// each counted, every saved page is whole, and each new run resumes from the stored count until
// the list is done.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/countstore.h"
#include "settings/funsorq.h"
#include "settings/verdictrecord.h"
#include "tests/procstat.h"
#include "tests/programrun.h"
#include "tests/testserver.h"
#include "tests/tempdir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Enough that thirty kills, a fraction of a second apart, all come before the list is done.
constexpr int SiteCount = 1000;

// Site i, by i % 5: an address on a home page of 50 KB, on a linked page of 100 KB, nowhere,
// behind a link that fails, on a short linked page. Big pages make a kill in the middle of a
// write likely.
std::string PageOf(int AIndex, const std::string& APage)
{
  const std::string Name = std::to_string(AIndex);
  switch (AIndex % 5) {
  case 0: return APage == "" ? std::string(50000, 'h') + " home " + Name + ": boss@site.test" : "";
  case 1: return APage == "" ? "<a href=m.htm>" : std::string(100000, 'm') + " next " + Name + ": me@site.test";
  case 2: return APage == "" ? "<p>nothing " + Name + "</p>" : "";
  case 3: return APage == "" ? "<a href=gone.htm>" : "";
  default: return APage == "" ? "<a href=m.htm>" : "short " + Name + " a@b";
  }
}

// The page that may be saved for site i, as the file holds it.
std::string SavedPageOf(int AIndex)
{
  switch (AIndex % 5) {
  case 0: return PageOf(AIndex, "") + "\r\n";
  case 1:
  case 4: return PageOf(AIndex, "m.htm") + "\r\n";
  default: return "";
  }
}

struct TRound : TProgramRun {
  std::vector<int> Positions; // of the verdicts printed
  std::vector<std::string> Verdicts;  // the lines that printed them: position, state, address
};

// One headless run over the list, killed after AKillAfter unless that is 0.
TRound RunVelmora(const std::string& ADir, std::chrono::milliseconds AKillAfter)
{
  TRound Round;
  static_cast<TProgramRun&>(Round) =
    RunProgram({QStringLiteral("--headless"), QStringLiteral("crash.htm")}, ADir, [&](QProcess& AProcess) {
      if (AKillAfter > 0ms && !AProcess.waitForFinished(static_cast<int>(AKillAfter.count())))
        SignalChild(AProcess, SIGKILL);
    });
  for (size_t At = 0, End; (End = Round.Out.find('\n', At)) != std::string::npos; At = End + 1) {
    const std::string Line = Round.Out.substr(At, End - At);
    const size_t Tab = Line.find("\tss");
    if (Tab != std::string::npos && Tab > 0) {
      Round.Positions.push_back(std::stoi(Line.substr(0, Tab)));
      Round.Verdicts.push_back(Line);
    }
  }
  return Round;
}

int StoredCount(const std::string& ASaveDir)
{
  return ParseProfileInt(ReadProfileString(ASaveDir + "ORQoption.ini", "option", "currentid", "0"));
}

// The record of verdicts as it reads back: each verdict as the headless run printed it, and the
// lines that were none (at most the last, cut by the kill).
struct TRecordRead {
  std::vector<std::string> Verdicts;
  std::vector<int> Positions;  // of each verdict, in file order
  uint64_t BadLines = 0;
  bool Matches = false;
};

TRecordRead ReadRecord(const std::string& ASaveDir)
{
  TRecordRead Read;
  TVerdictRecordReader Reader("crash.htm", [&](const TRecordedVerdict& AVerdict) {
    Read.Verdicts.push_back(std::to_string(AVerdict.Position) + "\t" + AVerdict.State + "\t" + AVerdict.Address);
    Read.Positions.push_back(AVerdict.Position);
  });
  Reader.Feed(LoadTextFile(ASaveDir + VerdictRecordName));
  Reader.Finish();
  Read.BadLines = Reader.BadLines();
  Read.Matches = Reader.Matches();
  return Read;
}

// How many of its verdicts are for positions at or after AFrom.
int VerdictsFrom(const TRecordRead& ARecord, int AFrom)
{
  return static_cast<int>(std::count_if(ARecord.Positions.begin(), ARecord.Positions.end(),
                                        [&](int APosition) { return APosition >= AFrom; }));
}

TEST(CrashSafety, KilledRunsResumeWithWholePagesAndTheCount)
{
  TTempDir Tmp;
  TTestServer Server([](const TTestRequest& ARequest, TTestConnection& AConnection) {
    // "/s<i>/" or "/s<i>/<page>"; each reply a little late, so that a run takes a while.
    const size_t Slash = ARequest.Target.find('/', 1);
    const int Index = std::stoi(ARequest.Target.substr(2, Slash - 2));
    const std::string Page = PageOf(Index, ARequest.Target.substr(Slash + 1));
    if (!AConnection.Wait(std::chrono::milliseconds(60 + Index % 3 * 20)))
      return;
    AConnection.Send(Page.empty() ? HttpReply(404, "Not Found", "gone") : HttpReply(200, "OK", Page));
  });
  Server.KeepRequests(false);
  std::string List;
  for (int I = 0; I < SiteCount; ++I)
    List += "<a href=" + Server.Url("/s" + std::to_string(I) + "/") + ">\n";
  SaveTextFile(List, Tmp.File("crash.htm"));
  const std::string SaveDir = Tmp.Dir() + "crash/";

  const unsigned Seed = 20240611;
  std::mt19937 Random(Seed);
  const int Kills = SanitizedBuild ? 8 : 30;
  int Before = 0;
  int KilledMidRun = 0;
  std::set<std::string> Printed;  // every verdict printed by a round so far
  for (int Kill = 0; Kill < Kills; ++Kill) {
    SCOPED_TRACE("kill " + std::to_string(Kill) + ", seed " + std::to_string(Seed));
    const auto After = std::chrono::milliseconds(SanitizedBuild ? 300 + Random() % 2500 : 20 + Random() % 700);
    const TRound Round = RunVelmora(Tmp.Dir(), After);
    if (!Round.Crashed) {
      // The list ran out before the kill came; nothing more to kill.
      EXPECT_EQ(Round.ExitCode, 0) << Round.Err;
      break;
    }
    ++KilledMidRun;
    const int Verdicts = static_cast<int>(Round.Positions.size());
    const int Stored = StoredCount(SaveDir);
    // A verdict is printed, then counted and stored off the main thread: a kill loses at most
    // the counts still on their way to disk.
    EXPECT_LE(Stored, Before + Verdicts);
    EXPECT_GE(Stored, Before + Verdicts - TCountStore::MaxBehind);
    // The record holds only verdicts that were given, each line whole or left out (the last one
    // a kill cut), and a line for every verdict of this round the count on disk counts (its
    // lines from the round's start on are this round's: the resume step compacts the record to
    // the positions before it).
    Printed.insert(Round.Verdicts.begin(), Round.Verdicts.end());
    if (Stored > 0) {
      const TRecordRead Record = ReadRecord(SaveDir);
      EXPECT_TRUE(Record.Matches);
      EXPECT_LE(Record.BadLines, 1u);
      for (const std::string& Line : Record.Verdicts)
        EXPECT_TRUE(Printed.contains(Line)) << Line << " was never printed";
      EXPECT_GE(VerdictsFrom(Record, Before), Stored - Before);
    }
    // This run resumed at the count the last one left: no entry before it was searched again.
    for (const int Position : Round.Positions)
      EXPECT_GE(Position, Before);
    if (Before > 0 && !Round.Positions.empty()) {
      EXPECT_NE(Round.Err.find("上次已查找:" + std::to_string(Before)), std::string::npos) << Round.Err;
    }
    Before = Stored;
  }

  // The last run goes on to the end of the list.
  const TRound Last = RunVelmora(Tmp.Dir(), 0ms);
  EXPECT_EQ(Last.ExitCode, 0) << Last.Err;
  for (const int Position : Last.Positions)
    EXPECT_GE(Position, Before);
  EXPECT_EQ(StoredCount(SaveDir), SiteCount);
  // The record has a line for every verdict the last run counted, each as it was printed, and
  // stays within a line per position.
  Printed.insert(Last.Verdicts.begin(), Last.Verdicts.end());
  const TRecordRead Record = ReadRecord(SaveDir);
  EXPECT_EQ(Record.BadLines, 0u);
  EXPECT_GE(VerdictsFrom(Record, Before), SiteCount - Before);
  EXPECT_LE(Record.Verdicts.size(), static_cast<size_t>(SiteCount));
  for (const std::string& Line : Record.Verdicts)
    EXPECT_TRUE(Printed.contains(Line)) << Line << " was never printed";
  EXPECT_NE(Last.Out.find("已经查找网站:" + std::to_string(SiteCount)), std::string::npos) << Last.Out;

  // Every page there is whole; a kill may leave temporary files beside them, never a page.
  int Pages = 0;
  std::vector<std::string> Leftovers;
  for (const auto& Entry : fs::directory_iterator(SaveDir)) {
    const std::string Name = Entry.path().filename().string();
    if (Name == "ORQoption.ini" || Name == VerdictRecordName)
      continue;
    if (Name.find(".tmp") != std::string::npos) {
      Leftovers.push_back(Name);
      EXPECT_FALSE(Name.ends_with(".htm")) << Name;
      continue;
    }
    ASSERT_TRUE(Name.starts_with("ORQ") && Name.ends_with(".htm")) << Name;
    const int Position = std::stoi(Name.substr(3));
    EXPECT_EQ(LoadTextFile(SaveDir + Name), SavedPageOf(Position)) << Name << " is not whole";
    ++Pages;
  }
  std::cout << "[ figures  ] " << KilledMidRun << " kills, " << Pages << " whole pages, "
            << Leftovers.size() << " temporary files left by kills\n";
  EXPECT_GE(KilledMidRun, Kills / 2);
  EXPECT_LE(Leftovers.size(), static_cast<size_t>(KilledMidRun) * (SlotCount + 1));
}

} // namespace
