#include "settings/countstore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/funsorq.h"
#include "settings/verdictrecord.h"
#include "tests/procstat.h"
#include "tests/recordingcalls.h"
#include "tests/tempdir.h"

namespace {

using namespace std::chrono_literals;

// Polls ADone every millisecond until it holds or ALimit has passed.
template <class TDone>
bool PollUntil(TDone ADone, std::chrono::milliseconds ALimit = 30s)
{
  const auto Deadline = std::chrono::steady_clock::now() + ALimit;
  while (!ADone()) {
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A gate the writer's calls wait at until the test opens it.
class TGate {
public:
  void Wait()
  {
    std::unique_lock<std::mutex> Lock(FLock);
    FEntered = true;
    FChanged.wait(Lock, [&] { return FOpen; });
  }
  void Open()
  {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  bool Entered()
  {
    std::lock_guard<std::mutex> Guard(FLock);
    return FEntered;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FEntered = false;
  bool FOpen = false;
};

int32_t StoredCount(const std::string& AFile)
{
  return ParseProfileInt(ReadProfileString(AFile, "option", "currentid", "-1"));
}

std::string Line(int32_t APosition)
{
  return VerdictLine(APosition, "ssNotFound", "http://s" + std::to_string(APosition) + ".test/", "", "");
}

// Each write reaches the disk in the order a power cut needs: the record's lines synced before
// the count that counts them, the count's new file synced before it takes the name, the folder
// synced after; a record that did not exist starts with its header, in place before any line.
TEST(CountStore, RecordThenCountEachSyncedBeforeTheNextStep)
{
  TTempDir Tmp;
  TRecordingCalls Calls;
  const std::string Progress = Tmp.File(ProgressFileName);
  {
    TCountStore Store(Calls);
    EXPECT_TRUE(Store.Store(Progress, 1, "list.htm", Line(0)).empty());
    EXPECT_TRUE(Store.Flush().empty());
    const std::vector<std::string> First = {
      "write ORQverdicts.tsv.tmp", "sync ORQverdicts.tsv.tmp", "rename ORQverdicts.tsv.tmp ORQverdicts.tsv",
      "sync dir",
      "write ORQverdicts.tsv", "sync ORQverdicts.tsv",
      "write ORQoption.ini.tmp", "sync ORQoption.ini.tmp", "rename ORQoption.ini.tmp ORQoption.ini", "sync dir",
    };
    EXPECT_EQ(Calls.DiskCalls(), First);

    // The record stays open: the next verdict is one append and one sync before the count.
    Calls.ClearCalls();
    EXPECT_TRUE(Store.Store(Progress, 2, "list.htm", Line(1)).empty());
    EXPECT_TRUE(Store.Flush().empty());
    const std::vector<std::string> Next = {
      "write ORQverdicts.tsv", "sync ORQverdicts.tsv",
      "write ORQoption.ini.tmp", "sync ORQoption.ini.tmp", "rename ORQoption.ini.tmp ORQoption.ini", "sync dir",
    };
    EXPECT_EQ(Calls.DiskCalls(), Next);
  }
  EXPECT_EQ(LoadTextFile(Tmp.File(VerdictRecordName)), VerdictRecordHeader("list.htm") + Line(0) + Line(1));
  EXPECT_EQ(StoredCount(Progress), 2);
  EXPECT_EQ(ReadProfileString(Progress, "option", "list", ""), "list.htm");
}

// A found page reaches the disk, its name with it, before the record's line that names it, so
// that a power cut never leaves a line (and an export) naming a page that is empty or cut. The
// pages of a write are synced together, then the folder once; a page that is missing or is no
// file holds nothing back; one that cannot be synced holds its line and the count back, for the
// next write to take again.
TEST(CountStore, FoundPagesSyncedBeforeTheLinesThatNameThem)
{
  TTempDir Tmp;
  const std::string Progress = Tmp.File(ProgressFileName);
  SaveTextFile("<p>a@a.test</p>", Tmp.File("ORQ0.htm"));
  SaveTextFile("<p>b@c.test</p>", Tmp.File("ORQ2.htm"));
  ASSERT_EQ(::mkfifo(Tmp.File("ORQ4.htm").c_str(), 0600), 0);
  const auto Found = [](int32_t APosition) {
    const std::string Page = "ORQ" + std::to_string(APosition) + ".htm";
    return std::pair(VerdictLine(APosition, "ssHomeFound", "http://s" + std::to_string(APosition) + ".test/", "", Page),
                     Page);
  };
  TGate Gate;
  std::atomic<int> ProgressSyncs{0};
  std::atomic<bool> Broken{false};
  TRecordingCalls Calls;
  Calls.Hook = [&](const std::string& ACall) {
    // The first write, the record's start, waits until the verdicts below are all stored.
    if (ACall == "sync ORQoption.ini.tmp" && ProgressSyncs++ == 0)
      Gate.Wait();
    return Broken && ACall == "sync ORQ5.htm" ? EIO : 0;
  };
  TCountStore Store(Calls);
  EXPECT_TRUE(Store.Restart(Progress, 0, "list.htm").empty());
  ASSERT_TRUE(PollUntil([&] { return Gate.Entered(); }));
  std::string Lines;
  for (int32_t Position = 0; Position < 5; ++Position) {
    // 1 found nothing; 3 has no page after all (its save failed); 4 is a FIFO in a page's place.
    const auto [Line, Page] = Position == 1 ? std::pair(::Line(1), std::string()) : Found(Position);
    Lines += Line;
    EXPECT_TRUE(Store.Store(Progress, Position + 1, "list.htm", Line, Page).empty());
  }
  Gate.Open();
  EXPECT_TRUE(Store.Flush().empty());
  const std::vector<std::string> Disk = Calls.DiskCalls();
  const std::vector<std::string> Batch = {
    "sync ORQ0.htm", "sync ORQ2.htm", "sync dir",
    "write ORQverdicts.tsv", "sync ORQverdicts.tsv",
    "write ORQoption.ini.tmp", "sync ORQoption.ini.tmp", "rename ORQoption.ini.tmp ORQoption.ini", "sync dir",
  };
  ASSERT_GE(Disk.size(), Batch.size());
  EXPECT_EQ(std::vector<std::string>(Disk.end() - static_cast<long>(Batch.size()), Disk.end()), Batch);
  EXPECT_EQ(LoadTextFile(Tmp.File(VerdictRecordName)), VerdictRecordHeader("list.htm") + Lines);
  EXPECT_EQ(StoredCount(Progress), 5);

  // A page the disk fails to take: neither its line nor the count goes, until a write that can.
  SaveTextFile("<p>e@f.test</p>", Tmp.File("ORQ5.htm"));
  Broken = true;
  const std::vector<std::string> Errors = [&] {
    std::vector<std::string> Found5 = Store.Store(Progress, 6, "list.htm", Found(5).first, Found(5).second);
    const std::vector<std::string> Later = Store.Flush();
    Found5.insert(Found5.end(), Later.begin(), Later.end());
    return Found5;
  }();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find(Tmp.File("ORQ5.htm")), std::string::npos) << Errors[0];
  EXPECT_EQ(StoredCount(Progress), 5);
  EXPECT_EQ(LoadTextFile(Tmp.File(VerdictRecordName)), VerdictRecordHeader("list.htm") + Lines);
  Broken = false;
  EXPECT_TRUE(Store.Store(Progress, 7, "list.htm", ::Line(6)).empty());
  EXPECT_TRUE(Store.Flush().empty());
  EXPECT_EQ(LoadTextFile(Tmp.File(VerdictRecordName)),
            VerdictRecordHeader("list.htm") + Lines + Found(5).first + ::Line(6));
  EXPECT_EQ(StoredCount(Progress), 7);
  // Its page was synced again before its line went.
  const std::vector<std::string> After = Calls.DiskCalls();
  EXPECT_EQ(std::count(After.begin(), After.end(), "sync ORQ5.htm"), 2);

  // Many pages in a write, synced from several threads: each once, all before the lines, also
  // those of the writer's helper threads, whose syncs here take 30 ms each.
  std::atomic<std::thread::id> Writer{};
  std::atomic<int> HelperSyncs{0}, HelperCloses{0};
  std::atomic<bool> LinesTooSoon{false};
  Calls.Hook = [&](const std::string& ACall) {
    if (ACall == "open dir")
      Writer = std::this_thread::get_id();
    const bool Helper = std::this_thread::get_id() != Writer.load() && ACall.find(" ORQ") != std::string::npos;
    if (Helper && ACall.starts_with("sync ")) {
      ++HelperSyncs;
      std::this_thread::sleep_for(30ms);
    }
    if (Helper && ACall.starts_with("close "))
      ++HelperCloses;
    if (ACall == "write ORQverdicts.tsv" && HelperSyncs != HelperCloses)
      LinesTooSoon = true;
    return 0;
  };
  Calls.ClearCalls();
  for (int32_t Position = 10; Position < 70; ++Position) {
    SaveTextFile("<p>a@a.test</p>", Tmp.File(Found(Position).second));
    EXPECT_TRUE(Store.Store(Progress, Position, "list.htm", Found(Position).first, Found(Position).second).empty());
  }
  EXPECT_TRUE(Store.Flush().empty());
  const std::vector<std::string> Many = Calls.DiskCalls();
  const auto LastLines = std::find(Many.rbegin(), Many.rend(), "write ORQverdicts.tsv").base() - Many.begin();
  for (int32_t Position = 10; Position < 70; ++Position) {
    const std::string Sync = "sync " + Found(Position).second;
    EXPECT_EQ(std::count(Many.begin(), Many.end(), Sync), 1) << Sync;
    EXPECT_LT(std::find(Many.begin(), Many.end(), Sync) - Many.begin(), LastLines) << Sync;
  }
  EXPECT_FALSE(LinesTooSoon);
}

// Verdicts that come faster than the disk is to be synced, here one every 2 ms, are written
// together, a few times a second: the count folds into the last, the lines follow each other.
TEST(CountStore, VerdictsInQuickSuccessionShareAWrite)
{
  TTempDir Tmp;
  TRecordingCalls Calls;
  const std::string Progress = Tmp.File(ProgressFileName);
  std::string Lines;
  const auto Begin = std::chrono::steady_clock::now();
  {
    TCountStore Store(Calls);
    for (int32_t I = 0; I < 200; ++I) {
      Lines += Line(I);
      EXPECT_TRUE(Store.Store(Progress, I + 1, "list.htm", Line(I)).empty());
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(Store.Flush().empty());
  }
  const auto Took = std::chrono::steady_clock::now() - Begin;
  const std::vector<std::string> Disk = Calls.DiskCalls();
  const auto Renames = std::count(Disk.begin(), Disk.end(), "rename ORQoption.ini.tmp ORQoption.ini");
  // One at once for the first, then at most one per interval, and the Flush's.
  EXPECT_LE(Renames, 2 + Took / TCountStore::WriteInterval) << "in " << std::chrono::duration<double>(Took).count() << " s";
  EXPECT_EQ(LoadTextFile(Tmp.File(VerdictRecordName)), VerdictRecordHeader("list.htm") + Lines);
  EXPECT_EQ(StoredCount(Progress), 200);
}

// With the writer held in a write, exactly MaxBehind counts are taken; the next Store waits
// until that write is done, and every count reaches the file in order, the last one last.
TEST(CountStore, StoreWaitsWhenMaxBehindCountsAreUnwritten)
{
  constexpr int32_t Total = 3 * TCountStore::MaxBehind;
  TTempDir Tmp;
  const std::string Progress = Tmp.File(ProgressFileName);
  TGate Gate;
  TRecordingCalls Calls;
  std::mutex CountsLock;
  std::vector<int32_t> Counts;  // on disk, after each rename
  Calls.Hook = [&](const std::string& ACall) {
    if (ACall.starts_with("sync ORQoption.ini.tmp"))
      Gate.Wait();
    // The folder is synced after each rename (and once after the record's creation).
    if (ACall == "sync dir" && FileExists(Progress)) {
      std::lock_guard<std::mutex> Guard(CountsLock);
      Counts.push_back(StoredCount(Progress));
    }
    return 0;
  };
  TCountStore Store(Calls);
  std::atomic<long> Tid{0};
  std::atomic<int32_t> Returned{0};
  std::atomic<bool> Done{false};
  std::thread Storing([&] {
    Tid = ::gettid();
    for (int32_t Count = 1; Count <= Total; ++Count) {
      EXPECT_TRUE(Store.Store(Progress, Count, "", Line(Count - 1)).empty());
      Returned = Count;
    }
    Done = true;
  });
  // Either the storing thread sleeps in a Store past the bound, or it got through them all.
  ASSERT_TRUE(PollUntil([&] {
    return Done || (Gate.Entered() && Returned >= TCountStore::MaxBehind && ThreadState(Tid) == 'S');
  }));
  EXPECT_EQ(Returned, TCountStore::MaxBehind);
  EXPECT_EQ(StoredCount(Progress), -1);

  Gate.Open();
  Storing.join();
  EXPECT_TRUE(Store.Flush().empty());
  std::lock_guard<std::mutex> Guard(CountsLock);
  ASSERT_FALSE(Counts.empty());
  EXPECT_LE(Counts.front(), TCountStore::MaxBehind);
  EXPECT_TRUE(std::is_sorted(Counts.begin(), Counts.end()));
  EXPECT_EQ(Counts.back(), Total);
}

// A record that cannot be written (a full disk, here after part of the lines went) keeps its
// lines, and the count waits with them: the count on disk never counts a verdict the record
// lacks, and no part of a line stays to join the next. Both come with the next write.
TEST(CountStore, FailedRecordWriteHoldsTheCountBack)
{
  TTempDir Tmp;
  const std::string Progress = Tmp.File(ProgressFileName);
  // The first write to the record takes half its bytes, the next fails: the disk is full.
  struct TFullDisk : TRecordingCalls {
    ssize_t Write(int AFd, const void* AData, size_t ASize) override
    {
      if (Full && ASize > 1 && !Partly) {
        const ssize_t Written = TRecordingCalls::Write(AFd, AData, ASize / 2);
        Partly = true;
        return Written;
      }
      return TRecordingCalls::Write(AFd, AData, ASize);
    }
    std::atomic<bool> Full{true};
    bool Partly = false;
  } Calls;
  Calls.Hook = [&](const std::string& ACall) {
    return Calls.Full && Calls.Partly && ACall == "write ORQverdicts.tsv" ? ENOSPC : 0;
  };
  TCountStore Store(Calls);
  // Created with its header first: the writes to come are the lines'.
  EXPECT_TRUE(Store.Restart(Progress, 0, "list.htm").empty());
  EXPECT_TRUE(Store.Flush().empty());
  Calls.Partly = false;
  EXPECT_TRUE(Store.Store(Progress, 1, "list.htm", Line(0) + Line(1)).empty());
  const std::vector<std::string> Errors = Store.Flush();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find(Tmp.File(VerdictRecordName)), std::string::npos) << Errors[0];
  EXPECT_EQ(StoredCount(Progress), 0);
  EXPECT_EQ(LoadTextFile(Tmp.File(VerdictRecordName)), VerdictRecordHeader("list.htm"));

  Calls.Full = false;
  EXPECT_TRUE(Store.Store(Progress, 2, "list.htm", Line(2)).empty());
  EXPECT_TRUE(Store.Flush().empty());
  EXPECT_EQ(LoadTextFile(Tmp.File(VerdictRecordName)), VerdictRecordHeader("list.htm") + Line(0) + Line(1) + Line(2));
  EXPECT_EQ(StoredCount(Progress), 2);
}

// Lines that could not be written to one list's record never reach the next list's: its record
// holds its own verdicts only.
TEST(CountStore, LinesThatFailedForOneListStayWithIt)
{
  TTempDir Tmp;
  ASSERT_TRUE(CreateDirectory(Tmp.File("a")) && CreateDirectory(Tmp.File("b")));
  TRecordingCalls Calls;
  std::atomic<bool> Full{true};
  Calls.Hook = [&](const std::string& ACall) { return Full && ACall == "write ORQverdicts.tsv" ? ENOSPC : 0; };
  TCountStore Store(Calls);
  EXPECT_TRUE(Store.Store(Tmp.File("a/" + std::string(ProgressFileName)), 1, "a.htm", Line(0)).empty());
  EXPECT_EQ(Store.Flush().size(), 1u);
  Full = false;
  EXPECT_TRUE(Store.Store(Tmp.File("b/" + std::string(ProgressFileName)), 1, "b.htm", Line(7)).empty());
  EXPECT_TRUE(Store.Flush().empty());
  EXPECT_EQ(LoadTextFile(Tmp.File("b/") + VerdictRecordName), VerdictRecordHeader("b.htm") + Line(7));
}

// What the writer finds in the record's place: a line a crash cut is cut off before the next
// one is appended; a record of another list, a foreign file or a link gives way to a record of
// this list; Restart starts it afresh. One it may read but not write in place (another user's,
// left by a run as root in a folder of ours) gives way to a copy of its whole lines: neither
// its verdicts nor the count are lost to it.
TEST(CountStore, RecordFoundInPlace)
{
  const std::string Header = VerdictRecordHeader("list.htm");
  struct TCase {
    const char* Name;
    std::string Before;  // the record's bytes, or "->" and a link's target
    bool Restart;
    bool Theirs;         // opening it for writing is refused (EACCES)
    std::string After;   // once line 7 is stored
  };
  const TCase Cases[] = {
    {"whole", Header + Line(3), false, false, Header + Line(3) + Line(7)},
    {"cut in a line", Header + Line(3) + "5\tssHomeF", false, false, Header + Line(3) + Line(7)},
    {"cut in the columns", Header.substr(0, Header.size() - 3), false, false, Header + Line(7)},
    {"another list", VerdictRecordHeader("other.htm") + Line(3), false, false, Header + Line(7)},
    {"not a record", "position,state\n1,2\n", false, false, Header + Line(7)},
    {"empty", "", false, false, Header + Line(7)},
    {"a link", "->target", false, false, Header + Line(7)},
    {"restarted", Header + Line(3), true, false, Header + Line(7)},
    {"another user's", Header + Line(3) + "5\tssHomeF", false, true, Header + Line(3) + Line(7)},
    {"another user's, of another list", VerdictRecordHeader("other.htm") + Line(3), false, true, Header + Line(7)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Tmp;
    const std::string Record = Tmp.File(VerdictRecordName);
    if (Case.Before.starts_with("->")) {
      SaveTextFile("kept", Tmp.File("target"));
      ASSERT_EQ(::symlink(Tmp.File("target").c_str(), Record.c_str()), 0);
    } else {
      ReplaceFile(Record, Case.Before);
    }
    TRecordingCalls Calls;
    std::atomic<bool> Refuse{Case.Theirs};
    Calls.Hook = [&](const std::string& ACall) {
      return ACall == "open ORQverdicts.tsv" && Refuse.exchange(false) ? EACCES : 0;
    };
    {
      TCountStore Store(Calls);
      if (Case.Restart) {
        EXPECT_TRUE(Store.Restart(Tmp.File(ProgressFileName), 0, "list.htm").empty());
      }
      EXPECT_TRUE(Store.Store(Tmp.File(ProgressFileName), 1, "list.htm", Line(7)).empty());
      EXPECT_TRUE(Store.Flush().empty());
    }
    EXPECT_EQ(LoadTextFile(Record), Case.After);
    EXPECT_EQ(StoredCount(Tmp.File(ProgressFileName)), 1);
    if (Case.Before.starts_with("->")) {
      EXPECT_EQ(LoadTextFile(Tmp.File("target")), "kept\r\n");
    }
  }
}

// Compacted, a record keeps the last line of each position below the count, in file order:
// the lines of sites searched again after a crash, those past the count and a cut one go, and
// lines stored after the compaction follow it. One of another list stays as it is. A link in
// the record's place is read through, as the read-back read it, and the compacted record takes
// the link's place: its target is never written.
TEST(CountStore, CompactKeepsTheLastLineOfEachPositionBelowTheCount)
{
  TTempDir Tmp;
  const std::string Record = Tmp.File(VerdictRecordName);
  const std::string Again = VerdictLine(1, "ssHomeFound", "http://s1.test/", "", "ORQ1.htm");
  ReplaceFile(Record, VerdictRecordHeader("list.htm") + Line(0) + Line(1) + Line(5) + Line(2) + Again + Line(3) +
                        "4\tssNotF");
  {
    TCountStore Store;
    EXPECT_TRUE(Store.Compact(Tmp.File(ProgressFileName), 4, "list.htm", 4).empty());
    EXPECT_TRUE(Store.Store(Tmp.File(ProgressFileName), 5, "list.htm", Line(4)).empty());
  }
  EXPECT_EQ(LoadTextFile(Record), VerdictRecordHeader("list.htm") + Line(0) + Line(2) + Again + Line(3) + Line(4));
  EXPECT_EQ(StoredCount(Tmp.File(ProgressFileName)), 5);

  const std::string Other = VerdictRecordHeader("other.htm") + Line(0) + Line(0);
  ReplaceFile(Record, Other);
  {
    TCountStore Store;
    EXPECT_TRUE(Store.Compact(Tmp.File(ProgressFileName), 1, "list.htm", 1).empty());
  }
  EXPECT_EQ(LoadTextFile(Record), Other);

  const std::string Linked = VerdictRecordHeader("list.htm") + Line(0) + Line(0);
  ReplaceFile(Tmp.File("elsewhere.tsv"), Linked);
  ASSERT_EQ(::unlink(Record.c_str()), 0);
  ASSERT_EQ(::symlink(Tmp.File("elsewhere.tsv").c_str(), Record.c_str()), 0);
  {
    TCountStore Store;
    EXPECT_TRUE(Store.Compact(Tmp.File(ProgressFileName), 1, "list.htm", 1).empty());
    EXPECT_TRUE(Store.Flush().empty());
  }
  struct stat St {};
  ASSERT_EQ(::lstat(Record.c_str(), &St), 0);
  EXPECT_TRUE(S_ISREG(St.st_mode));
  EXPECT_EQ(LoadTextFile(Record), VerdictRecordHeader("list.htm") + Line(0));
  EXPECT_EQ(LoadTextFile(Tmp.File("elsewhere.tsv")), Linked);
}

// A record far longer than one of the list can grow is compacted from what the read-back reads
// of it, MaxRecordLines of the positions kept, in blocks: the lines past the bound and a tail
// of 256 MB without a line feed are neither kept nor held in memory.
TEST(CountStore, CompactReadsNoFurtherThanTheReadBack)
{
  TTempDir Tmp;
  const std::string Record = Tmp.File(VerdictRecordName);
  const uint64_t Bound = MaxRecordLines(2);
  const std::string Again = VerdictLine(0, "ssHomeFound", "http://s0.test/", "", "ORQ0.htm");
  std::string Data = VerdictRecordHeader("list.htm") + Line(0);
  for (uint64_t I = 2; I < Bound; ++I)
    Data += Line(1);
  Data += Again;  // the bound's last line
  Data += VerdictLine(1, "ssFailed", "http://s1.test/", "past the bound", "");
  ReplaceFile(Record, Data);
  ASSERT_EQ(::truncate(Record.c_str(), static_cast<off_t>(Data.size() + (size_t{256} << 20))), 0);
  const bool Measured = !SanitizedBuild && ResetPeakResident();
  const int64_t Before = ResidentKb();
  {
    TCountStore Store;
    EXPECT_TRUE(Store.Compact(Tmp.File(ProgressFileName), 2, "list.htm", 2).empty());
  }
  if (Measured) {
    EXPECT_LT(PeakResidentKb() - Before, 64 * 1024);
  }
  EXPECT_EQ(LoadTextFile(Record), VerdictRecordHeader("list.htm") + Line(1) + Again);
}

} // namespace
