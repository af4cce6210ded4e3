#pragma once

// The searched count and the record of verdicts (settings/verdictrecord.h), stored after every
// verdict without the main thread waiting for the disk. A thread of its own writes them, in the
// order that survives a power cut: the found pages the new lines name synced (and the folder,
// for their names), the record's new lines appended and synced, then the progress file replaced
// whole (a new file written and synced, renamed over the old one, the folder synced). So the
// record on disk always holds every verdict the count on disk counts, a line on disk never names
// a page that is not, and a kill or a power cut leaves the old count or the new one, never an
// empty file.
//
// A sync costs milliseconds and more: the writer writes at most once per WriteInterval, taking
// everything stored meanwhile in one write (the counts fold into the last). The first verdict
// after a quiet spell is written at once, so at the pace of real servers each verdict reaches the
// disk on its own. The main thread waits only when MaxBehind verdicts are stored and not yet
// written, and at Flush. The progress file is kept parsed between writes and read again only when
// something else changed it; the record stays open for appending.
//
// Store, Restart and Flush are for one thread (the main thread); errors come back as texts that
// name the file. A record that cannot be written keeps its lines for the next write, and the
// count waits with them: the count on disk never counts a verdict the record lacks.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/filecalls.h"

class TProfileFile;
class TVerdictRecordFile;

class TCountStore {
public:
  static constexpr int MaxBehind = 512;
  static constexpr std::chrono::milliseconds WriteInterval{200};

  // The writer's calls go through ACalls.
  explicit TCountStore(TFileCalls& ACalls = SystemFileCalls());
  // Writes what is queued, then ends the writer.
  ~TCountStore();
  TCountStore(const TCountStore&) = delete;
  TCountStore& operator=(const TCountStore&) = delete;

  // Queues ACount as "currentid" in section "option" of the progress file AFileName, AList (when
  // not empty) as the list it counts, and ALine (a whole line, when not empty) for the record
  // beside it, written before the count. APage (when not empty) is the found page that ALine
  // names, a file beside the progress file: it is synced before ALine is written. Gives the
  // errors of the writes that failed since the last call.
  std::vector<std::string> Store(const std::string& AFileName, int32_t ACount, const std::string& AList = "",
                                 const std::string& ALine = "", const std::string& APage = "");
  // Queues ACount as Store does, the record beside AFileName started afresh before it: the list
  // starts over.
  std::vector<std::string> Restart(const std::string& AFileName, int32_t ACount, const std::string& AList);
  // Queues ACount as Store does, the record beside AFileName compacted before it to the last
  // line of each position below AKeepBelow (TVerdictRecordFile::Compact).
  std::vector<std::string> Compact(const std::string& AFileName, int32_t ACount, const std::string& AList,
                                   int32_t AKeepBelow);
  // Waits until every queued count is written; gives the errors as Store does.
  std::vector<std::string> Flush();

private:
  void Run();
  std::vector<std::string> TakeErrors();
  // Waits, holding ALock, until ADone holds; the writer writes at once meanwhile.
  void WaitForWriter(std::unique_lock<std::mutex>& ALock, const std::function<bool()>& ADone);
  // Queues a count for AFileName and AList once the one queued for another is written.
  void Queue(std::unique_lock<std::mutex>& ALock, const std::string& AFileName, int32_t ACount,
             const std::string& AList);

  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FFileName;   // of the queued count
  std::string FList;       // the list it counts
  int32_t FCount = 0;
  bool FQueued = false;
  std::string FLines;      // for the record beside FFileName, not yet written
  std::vector<std::string> FPages;  // the found pages FLines name, beside FFileName
  bool FAfresh = false;    // the record starts afresh before FLines
  int32_t FCompact = -1;   // the record is compacted to the positions below it before FLines
  int FUnwritten = 0;      // counts stored and not yet on disk
  int FWaiting = 0;        // threads waiting for the writer
  bool FQuit = false;
  std::vector<std::string> FErrors;
  TFileCalls& FCalls;
  // The writer's only.
  std::unique_ptr<TProfileFile> FFile;
  std::unique_ptr<TVerdictRecordFile> FRecord;
  std::chrono::steady_clock::time_point FLastWrite;
  std::thread FWriter;
};
