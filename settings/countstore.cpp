#include "settings/countstore.h"

#include <exception>
#include <utility>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/funsorq.h"
#include "settings/verdictrecord.h"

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
                                            const std::string& ALine)
{
  std::unique_lock<std::mutex> Lock(FLock);
  Queue(Lock, AFileName, ACount, AList);
  FLines += ALine;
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
      FAfresh = FAfresh || Afresh;
    }
    if (!Error.empty())
      FErrors.push_back(Error);
    FUnwritten -= Covered;
    FChanged.notify_all();
  }
}
