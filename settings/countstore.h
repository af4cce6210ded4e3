#pragma once

// The searched count stored after every verdict without the main thread waiting for the disk.
// A thread of its own writes the progress file; each write replaces the file whole, so a kill
// leaves the old count or the new one. Counts queued while a write is under way are folded
// into the next write, and the main thread waits only when MaxBehind counts are queued and not
// yet written: the count on disk is never more than MaxBehind verdicts behind. The writer does
// not write at once: it gathers the counts of the next GatherTime, or until GatherCount
// are queued, or someone waits for it, so that a fast run replaces the file a few times a
// second rather than once per verdict. The file is kept parsed between writes and read again
// only when something else changed it, so a large file costs one read, not one per verdict.
//
// Store and Flush are for one thread (the main thread); errors come back as texts that name the
// file. The writer runs AWrite, when given, in place of the file write: a test holds it to see
// the bound reached.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TProfileFile;

class TCountStore {
public:
  static constexpr int MaxBehind = 8;
  static constexpr std::chrono::milliseconds GatherTime{100};
  // Queued counts at which the writer stops gathering.
  static constexpr int GatherCount = MaxBehind / 2;

  // Writes ACount, and AList where not empty, to AFileName on the writer thread; throws
  // std::exception on failure.
  using TWrite = std::function<void(const std::string& AFileName, int32_t ACount, const std::string& AList)>;

  explicit TCountStore(TWrite AWrite = {});
  // Writes what is queued, then ends the writer.
  ~TCountStore();
  TCountStore(const TCountStore&) = delete;
  TCountStore& operator=(const TCountStore&) = delete;

  // Queues ACount as "currentid" in section "option" of the progress file AFileName, and AList
  // (when not empty) as the list it counts, written with it. Gives the errors of the writes
  // that failed since the last call.
  std::vector<std::string> Store(const std::string& AFileName, int32_t ACount, const std::string& AList = "");
  // Waits until every queued count is written; gives the errors as Store does.
  std::vector<std::string> Flush();

private:
  void Run();
  std::vector<std::string> TakeErrors();
  // Waits, holding ALock, until ADone holds; the writer stops gathering meanwhile.
  void WaitForWriter(std::unique_lock<std::mutex>& ALock, const std::function<bool()>& ADone);

  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FFileName;   // of the queued count
  std::string FList;       // the list it counts
  int32_t FCount = 0;
  bool FQueued = false;
  int FUnwritten = 0;      // counts stored and not yet on disk
  int FWaiting = 0;        // threads waiting for the writer
  bool FQuit = false;
  std::vector<std::string> FErrors;
  const TWrite FWrite;
  std::unique_ptr<TProfileFile> FFile;  // the writer's only
  std::thread FWriter;
};
