/*
 * Passes the newest count from Store to a writer thread through a single shared slot, so several
 * counts can reach the disk as one write. FLock guards the slot, the tallies and the error list.
 * FChanged serves both directions: it wakes the writer for work and the callers once a write is
 * done.
 */
#include "settings/countstore.h"

#include <exception>
#include <utility>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/funsorq.h"

// FWriter is declared last, so every member that Run uses is built before the thread starts.
TCountStore::TCountStore(TWrite AWrite)
  : FWrite(std::move(AWrite)), FFile(std::make_unique<TProfileFile>()), FWriter([this] { Run(); })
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

std::vector<std::string> TCountStore::Store(const std::string& AFileName, int32_t ACount, const std::string& AList)
{
  std::unique_lock<std::mutex> Lock(FLock);
  // A count for another file or list waits for the one queued before it.
  WaitForWriter(Lock, [&] {
    return FUnwritten < MaxBehind && (!FQueued || (FFileName == AFileName && FList == AList));
  });
  // The writer needs waking for the first count it gathers and when it is to stop gathering.
  const bool Wake = !FQueued || FUnwritten + 1 == GatherCount;
  FFileName = AFileName;
  FList = AList;
  FCount = ACount;
  FQueued = true;
  ++FUnwritten;
  Lock.unlock();
  if (Wake)
    FChanged.notify_all();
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
    // Tested after FQueued, so a count still queued at shutdown is written before the thread ends.
    if (!FQueued)
      return;
    FChanged.wait_for(Lock, GatherTime, [&] { return FQuit || FWaiting > 0 || FUnwritten >= GatherCount; });
    // Copies let the write run without the lock while Store fills the slot again.
    const std::string FileName = FFileName;
    const std::string List = FList;
    const int32_t Count = FCount;
    FQueued = false;
    // The write covers every count stored so far; later ones wait for the next.
    const int Covered = FUnwritten;
    Lock.unlock();
    std::string Error;
    try {
      if (FWrite) {
        FWrite(FileName, Count, List);
      } else {
        TProfileValues Also;
        if (!List.empty())
          Also.emplace_back(ListKey, List);
        FFile->WriteString(FileName, ProgressSection, ProgressCountKey, std::to_string(Count), Also);
      }
    } catch (const std::exception& E) {
      Error = E.what();
    }
    Lock.lock();
    if (!Error.empty())
      FErrors.push_back(Error);
    // Subtracted, not zeroed: with 3 covered and 2 stored during the write, 5 becomes 2. Failed
    // writes are subtracted too, or waiters would never wake.
    FUnwritten -= Covered;
    FChanged.notify_all();
  }
}
