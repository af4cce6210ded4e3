#pragma once

// The run control: the site list, the ten worker slots, the run flags and the tallies, and the
// commands that change them (import, clear, start, stop, mark all as not searched), plus the
// main thread's side of every worker's end. Main thread only; it needs a running Qt event loop
// for its workers' hand-offs and ends.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "control/controlview.h"
#include "control/sitelist.h"

class TRunControl {
public:
  explicit TRunControl(TControlView& AView);

  TSiteList& Sites() { return FSites; }
  const TSiteList& Sites() const { return FSites; }

  bool StopRequested = false;
  bool RunIdle = false;
  int32_t HomeFoundCount = 0;
  int32_t OtherFoundCount = 0;
  int32_t NotFoundCount = 0;
  int32_t FailedCount = 0;

  // Commands. Import and MarkAllNew throw EInOutError for a file that cannot be read or
  // written; the front end reports it.
  void Import(const std::vector<std::string>& AFileNames);
  void ImportLinks(const std::string& AText);
  void AddSite(std::string AText);
  void EditSite(int AIndex, const std::string& AText);
  void ClearList();
  void Start();
  void Stop();
  void MarkAllNew();

  void WorkerTerminated(int32_t ASlot);
  void ApplyVerdict(const std::string& ASite, const std::string& AState);

  int RunningWorkers() const;
  // True while some entry waits for a worker.
  bool HasWaiting();
  // The text last shown on the main status line.
  const std::string& MainStatus() const { return FMainStatus; }

private:
  void StartWorker(int ASlot, int AIndex);
  int NextWaitingSite();
  void ShowMainStatus(const std::string& AText);
  void FlushAdditions(bool AForce);

  TControlView& FView;
  TSiteList FSites;
  std::string FMainStatus;
  int FShownCount = 0;  // entries the view has been told of
  std::chrono::steady_clock::time_point FLastFlush;
};
