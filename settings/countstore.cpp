#include "settings/countstore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/funsorq.h"
#include "settings/verdictrecord.h"

namespace {

// A sync mostly waits for the disk's journal, and syncs that wait together share its commits:
// the pages of a write are synced from up to MaxSyncThreads threads, one for each
// PagesPerSyncThread pages (200 pages just written: 35 ms one after another, 11 ms from eight).
constexpr size_t PagesPerSyncThread = 16;
constexpr size_t MaxSyncThreads = 8;

// Syncs APage of the folder ADir; 0, or the errno of the step that failed. A page that is
// missing (its save failed after all), a link or no file at all is none of ours to sync.
int SyncPage(TFileCalls& ACalls, int ADir, const std::string& APage)
{
  // O_NONBLOCK: a FIFO in a page's place must not hold the writer.
  const int Fd = ACalls.OpenAt(ADir, APage.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  if (Fd < 0)
    return errno == ENOENT || errno == ELOOP ? 0 : errno;
  struct stat St {};
  int Error = 0;
  if (::fstat(Fd, &St) != 0 || (S_ISREG(St.st_mode) && ACalls.Sync(Fd) != 0))
    Error = errno;
  ACalls.Close(Fd);
  return Error;
}

// The found pages APages, files beside AProgressFile, on the disk with their names, before the
// record's lines that name them: a power cut must not leave a line naming an empty or cut page.
// Throws EInOutError naming the page or the folder that failed.
void SyncPages(TFileCalls& ACalls, const std::string& AProgressFile, const std::vector<std::string>& APages)
{
  if (APages.empty())
    return;
  const std::string Dir = AProgressFile.substr(0, AProgressFile.rfind('/') + 1);
  const int DirFd = ACalls.OpenAt(AT_FDCWD, Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (DirFd < 0)
    throw EInOutError(Dir, errno);
  std::atomic<size_t> Next{0};
  std::mutex FailureLock;
  std::string FailedName;
  int Failure = 0;
  const auto SyncSome = [&] {
    for (size_t I; (I = Next++) < APages.size();) {
      if (const int Error = SyncPage(ACalls, DirFd, APages[I])) {
        const std::lock_guard<std::mutex> Guard(FailureLock);
        if (Failure == 0) {
          Failure = Error;
          FailedName = Dir + APages[I];
        }
        Next = APages.size();
      }
    }
  };
  std::vector<std::thread> Helpers;
  try {
    for (size_t T = 1; T < std::min(MaxSyncThreads, APages.size() / PagesPerSyncThread); ++T)
      Helpers.emplace_back(SyncSome);
  } catch (const std::system_error&) {
    // No thread to be had: the ones there are sync the rest.
  }
  SyncSome();
  for (std::thread& Helper : Helpers)
    Helper.join();
  // The pages were renamed into place: their names are on the disk once the folder is.
  if (Failure == 0 && ACalls.Sync(DirFd) != 0) {
    Failure = errno;
    FailedName = Dir;
  }
  ACalls.Close(DirFd);
  if (Failure != 0)
    throw EInOutError(FailedName, Failure);
}

} // namespace

TCountStore::TCountStore(TFileCalls& ACalls)
  : FCalls(ACalls), FFile(std::make_unique<TProfileFile>(&ACalls)),
    FRecord(std::make_unique<TVerdictRecordFile>(ACalls)), FWriter([this] { Run(); })
{
}

TCountStore::~TCountStore()
{
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FQuit = true;
  }
  FChanged.notify_all();
  FWriter.join();
}

void TCountStore::Queue(std::unique_lock<std::mutex>& ALock, const std::string& AFileName, int32_t ACount,
                        const std::string& AList)
{
  // A count for another file or list waits for the one queued before it.
  WaitForWriter(ALock, [&] {
    return FUnwritten < MaxBehind && (!FQueued || (FFileName == AFileName && FList == AList));
  });
  if (FFileName != AFileName || FList != AList) {
    // Lines that could not be written to the other list's record are not this one's.
    FLines.clear();
    FPages.clear();
    FAfresh = false;
    FCompact = -1;
  }
  const bool Wake = !FQueued;
  FFileName = AFileName;
  FList = AList;
  FCount = ACount;
  FQueued = true;
  ++FUnwritten;
  if (Wake)
    FChanged.notify_all();
}

std::vector<std::string> TCountStore::Store(const std::string& AFileName, int32_t ACount, const std::string& AList,
                                            const std::string& ALine, const std::string& APage)
{
  std::unique_lock<std::mutex> Lock(FLock);
  Queue(Lock, AFileName, ACount, AList);
  FLines += ALine;
  if (!APage.empty())
    FPages.push_back(APage);
  Lock.unlock();
  return TakeErrors();
}

std::vector<std::string> TCountStore::Restart(const std::string& AFileName, int32_t ACount, const std::string& AList)
{
  std::unique_lock<std::mutex> Lock(FLock);
  // What was stored before belongs to the record that ends here.
  WaitForWriter(Lock, [&] { return !FQueued; });
  Queue(Lock, AFileName, ACount, AList);
  FLines.clear();
  FPages.clear();
  FAfresh = true;
  Lock.unlock();
  return TakeErrors();
}

std::vector<std::string> TCountStore::Compact(const std::string& AFileName, int32_t ACount, const std::string& AList,
                                              int32_t AKeepBelow)
{
  std::unique_lock<std::mutex> Lock(FLock);
  // Lines queued before it are compacted with the rest.
  WaitForWriter(Lock, [&] { return !FQueued; });
  Queue(Lock, AFileName, ACount, AList);
  FCompact = AKeepBelow;
  Lock.unlock();
  return TakeErrors();
}

void TCountStore::WaitForWriter(std::unique_lock<std::mutex>& ALock, const std::function<bool()>& ADone)
{
  if (ADone())
    return;
  // Raised under the lock before the notify, so that a gathering writer finds it set and stops
  // waiting early.
  ++FWaiting;
  FChanged.notify_all();
  FChanged.wait(ALock, ADone);
  --FWaiting;
}

std::vector<std::string> TCountStore::Flush()
{
  std::unique_lock<std::mutex> Lock(FLock);
  WaitForWriter(Lock, [&] { return FUnwritten == 0; });
  Lock.unlock();
  return TakeErrors();
}

std::vector<std::string> TCountStore::TakeErrors()
{
  std::lock_guard<std::mutex> Guard(FLock);
  return std::exchange(FErrors, {});
}

void TCountStore::Run()
{
  std::unique_lock<std::mutex> Lock(FLock);
  for (;;) {
    FChanged.wait(Lock, [&] { return FQueued || FQuit; });
    if (!FQueued)
      return;
    FChanged.wait_until(Lock, FLastWrite + WriteInterval,
                        [&] { return FQuit || FWaiting > 0 || FUnwritten >= MaxBehind; });
    const std::string FileName = FFileName;
    const std::string List = FList;
    const int32_t Count = FCount;
    std::string Lines = std::exchange(FLines, {});
    std::vector<std::string> Pages = std::exchange(FPages, {});
    const bool Afresh = std::exchange(FAfresh, false);
    const int32_t Compact = std::exchange(FCompact, -1);
    FQueued = false;
    // The write covers every count stored so far; later ones wait for the next.
    const int Covered = FUnwritten;
    FLastWrite = std::chrono::steady_clock::now();
    Lock.unlock();
    std::string Error;
    bool RecordWritten = false;
    try {
      SyncPages(FCalls, FileName, Pages);
      if (Compact >= 0)
        FRecord->Compact(VerdictRecordBeside(FileName), List, Compact);
      if (!Lines.empty() || Afresh)
        FRecord->Append(VerdictRecordBeside(FileName), List, Lines, Afresh);
      RecordWritten = true;
      TProfileValues Also;
      if (!List.empty())
        Also.emplace_back(ListKey, List);
      FFile->WriteString(FileName, ProgressSection, ProgressCountKey, std::to_string(Count), Also);
    } catch (const std::exception& E) {
      Error = E.what();
    }
    Lock.lock();
    if (!RecordWritten && FFileName == FileName && FList == List) {
      // Tried again with the next count, before it.
      FLines.insert(0, Lines);
      FPages.insert(FPages.begin(), Pages.begin(), Pages.end());
      FAfresh = FAfresh || Afresh;
    }
    if (!Error.empty())
      FErrors.push_back(Error);
    FUnwritten -= Covered;
    FChanged.notify_all();
  }
}
