#pragma once

// The run control: the site list, the ten worker slots, the run flags and the tallies, and the
// commands that change them (start-up, import, clear, start, stop, mark all as not searched),
// plus the main thread's side of every worker's end and of every import's end. Main thread
// only; it needs a running Qt event loop for its workers' hand-offs and ends and for the
// import's slices.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/controlview.h"
#include "control/progressestimate.h"
#include "control/runtexts.h"
#include "control/siteimport.h"
#include "control/verdictreadback.h"
#include "control/sitelist.h"
#include "platform/filecalls.h"
#include "platform/programdirs.h"
#include "settings/countstore.h"

class QObject;

class TRunControl : private TImportSink {
public:
  // AClock times the verdicts for the estimate of the time left; the stored count, the record
  // and the found pages they name reach the disk through ACalls.
  explicit TRunControl(TControlView& AView,
                       TProgressEstimate::TClock AClock = &std::chrono::steady_clock::now,
                       TFileCalls& ACalls = SystemFileCalls());
  ~TRunControl() override;

  TSiteList& Sites() { return FSites; }
  const TSiteList& Sites() const { return FSites; }

  // The start-up both front ends share: AppDir := ADirs.SettingsDir, the default save
  // directory ADirs.DataDir + "ORQ/" (created when missing; a failure is not reported, found
  // pages then fail to save), its name on the main status line, and no run under way. Without
  // a DataDir there is no save directory until an import names one, the main status line says
  // so, and Start refuses. Here and at each import, the temporary files that killed processes
  // left of our files in AppDir and the save directory are cleared.
  void StartUp(const TProgramDirs& ADirs);

  // Commands. MarkAllNew throws std::runtime_error naming the file it could not write; the
  // front end reports it.
  //
  // Import empties the list and starts importing AFileNames into it (an import under way
  // ends first): its first slice runs now, the rest on later turns of the event loop, so that
  // commands and workers' ends run between them. Each file read is named on the main status
  // line. Once every file is read, the save directory and resume steps follow
  // (SaveDirAndResume, then the read-back of the verdicts kept for the entries done earlier,
  // in slices too), a file that added no site is named on the main status line with the
  // reason, and the view hears TControlView::ImportEnded. A file that cannot be read, or one
  // longer than TSiteImport::MaxImportSize, ends the import there: the sites added stay, the
  // save directory and the count stay as they were, and the view hears of the error.
  //
  // During an import, Start and MarkAllNew wait for its end and then run on the new list (the
  // main status line says so meanwhile; Stop drops a Start that waits), and a run under way
  // gives a freed slot no new site until then. An import that ends with an error, Clear,
  // another import and StopImport drop what waits.
  void Import(const std::vector<std::string>& AFileNames);
  // Ends an import under way: it adds no more sites, and the save directory and the count stay
  // as they are.
  void StopImport();
  bool ImportUnderWay() const;
  void AddSite(std::string AText);
  void EditSite(int AIndex, const std::string& AText);
  void ClearList();
  void Start();
  void Stop();
  void MarkAllNew();

  void WorkerTerminated(int32_t ASlot);
  // AReason: the message of the last request that failed during the site's search, kept with
  // its entries ("" when none failed).
  void ApplyVerdict(const std::string& ASite, const std::string& AState,
                    const std::string& AReason = "");

  // Start began a run that has not ended yet (see TControlView::RunEnded).
  bool RunUnderWay() const { return FRunUnderWay; }
  // Stop was chosen: no further worker is started.
  bool StopRequested() const { return FStopRequested; }
  // No search is under way: the window may close.
  bool RunIdle() const { return FRunIdle; }
  // The tallies of the current run.
  int32_t Tally(TTally ATally) const { return FTallies[static_cast<size_t>(ATally)]; }
  const std::array<int32_t, TallyCount>& Tallies() const { return FTallies; }
  int32_t HomeFoundCount() const { return Tally(TTally::HomeFound); }
  int32_t OtherFoundCount() const { return Tally(TTally::OtherFound); }
  int32_t NotFoundCount() const { return Tally(TTally::NotFound); }
  int32_t FailedCount() const { return Tally(TTally::Failed); }

  // Waits until the searched count is on disk; a failure to store it shows on the main status
  // line. For a process about to end.
  void FlushStoredCount();

  // How far the list is, and the time its rest takes at the recent rate while a run goes on
  // and Stop was not chosen: "进度 1200/20000 (6%) 剩余约3小时12分钟".
  std::string ProgressText() const;

  // Where the run stands.
  TRunState RunState() const;
  // How far the list is, the run's state and the time left:
  // "进度 1200/20000 (6%) 正在查找，剩余约3小时12分钟".
  std::string OverallText() const;

  int RunningWorkers() const;
  // True while some entry waits for a worker.
  bool HasWaiting() const;
  // The text last shown on the main status line.
  const std::string& MainStatus() const { return FMainStatus; }

private:
  void StartWorker(int ASlot, int AIndex);
  // Runs a step of the import's jobs on a later turn of the event loop, never after the run
  // control has gone.
  TSiteImport::TPost LaterTurn();
  // Starts a worker for each free slot and the next waiting entries, in list order.
  void FillFreeSlots();
  // True, with AWaiting set and the main status line saying so, when an import is under way.
  bool WaitForImport(bool& AWaiting);
  void ShowWaiting();
  void RunWhatWaited(bool AWhole);
  int NextWaitingSite();
  void ShowMainStatus(const std::string& AText);
  void FlushAdditions(bool AForce);
  // TImportSink: the import under way tells what it reads, finds and how it ended.
  void FileStarted(const std::string& AFile) override;
  void SiteFound(std::string ASite) override;
  void Progress() override;
  void ImportEnded(const TImportEnd& AEnd) override;
  // The end of an import that read all of AFileNames: the save directory named after the last
  // file, and the resume step, which marks the entries an earlier run on this list searched;
  // how many it marked. The verdicts kept for them are read back after it (FReadBack).
  int SaveDirAndResume(const std::vector<std::string>& AFileNames);
  void EndRunIfOver();
  void ReportCountErrors(const std::vector<std::string>& AErrors);

  TControlView& FView;
  TSiteList FSites;
  bool FStopRequested = false;
  bool FRunIdle = false;
  bool FRunUnderWay = false;  // Start began a run whose end the view has not been told of
  bool FRunBegun = false;     // Start began a run since start-up
  TRunState FLastRun = TRunState::None;  // how the last run ended, until the list changes
  std::array<int32_t, TallyCount> FTallies{};
  std::string FMainStatus;
  int FShownCount = 0;  // entries the view has been told of
  int FCountLine = 0;   // the number the site-count line was last given
  TProgressEstimate FEstimate;
  TCountStore FCountStore;  // after every verdict, off the main thread
  std::chrono::steady_clock::time_point FLastFlush;
  // The last import, under way or ended; none once stopped.
  std::unique_ptr<TSiteImport> FImport;
  // Start and MarkAllNew pressed during the import, done at its end.
  bool FStartAfterImport = false;
  bool FMarkAllAfterImport = false;
  std::string FReadingFile;  // the file the import opened last, "" once its files are read
  // Its resume step's read-back of the kept verdicts, the import's last part.
  std::unique_ptr<TVerdictReadBack> FReadBack;
  // The context of the import's slices posted to the event loop: none runs after the run
  // control has gone.
  std::unique_ptr<QObject> FTurns;
};
