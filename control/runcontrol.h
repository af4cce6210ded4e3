#pragma once

// The run control: the site list, the ten worker slots, the run flags and the tallies, and the
// commands that change them (start-up, import, clear, start, stop, mark all as not searched),
// plus the main thread's side of every worker's end. Main thread only; it needs a running Qt
// event loop for its workers' hand-offs and ends.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "control/controlview.h"
#include "control/progressestimate.h"
#include "control/runtexts.h"
#include "control/sitelist.h"
#include "platform/programdirs.h"
#include "search/pagetext.h"
#include "settings/countstore.h"

class TRunControl {
public:
  // AClock times the verdicts for the estimate of the time left.
  explicit TRunControl(TControlView& AView,
                       TProgressEstimate::TClock AClock = &std::chrono::steady_clock::now);

  TSiteList& Sites() { return FSites; }
  const TSiteList& Sites() const { return FSites; }

  // The start-up both front ends share: AppDir := ADirs.SettingsDir, the default save
  // directory ADirs.DataDir + "ORQ/" (created when missing; a failure is not reported, found
  // pages then fail to save), its name on the main status line, and no run under way. Without
  // a DataDir there is no save directory until an import names one, the main status line says
  // so, and Start refuses. Here and at each import, the temporary files that killed processes
  // left of our files in AppDir and the save directory are cleared.
  void StartUp(const TProgramDirs& ADirs);

  // A file longer than this is no saved page (the largest, MHTML with its pictures inside, stay
  // far below it): its import ends with an error rather than reading on.
  static constexpr uint64_t MaxImportSize = uint64_t{1} << 30;

  // Commands. Import and MarkAllNew throw EInOutError for a file that cannot be read or
  // written, or one longer than MaxImportSize; the front end reports it. A file that adds no
  // site is named on the main status line with the reason.
  void Import(const std::vector<std::string>& AFileNames);
  // Ends an import under way (it lets events through, so this can come in its middle): it adds
  // no more sites, and the save directory and the count stay as they are.
  void StopImport();
  void ImportLinks(const std::string& AText);
  void AddSite(std::string AText);
  void EditSite(int AIndex, const std::string& AText);
  void ClearList();
  void Start();
  void Stop();
  void MarkAllNew();

  // The file in the save directory that holds the page found for the entry at AIndex:
  // "ORQ<AIndex>.htm".
  static std::string FoundPageName(int AIndex) { return "ORQ" + std::to_string(AIndex) + ".htm"; }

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
  // ProgressText followed by the run's state: "进度 1200/20000 (6%) 剩余约3小时12分钟，正在查找".
  std::string OverallText() const;

  int RunningWorkers() const;
  // True while some entry waits for a worker.
  bool HasWaiting() const;
  // The text last shown on the main status line.
  const std::string& MainStatus() const { return FMainStatus; }

private:
  void StartWorker(int ASlot, int AIndex);
  int NextWaitingSite();
  void ShowMainStatus(const std::string& AText);
  void FlushAdditions(bool AForce);
  // Reads one file into the list, unless import AImport is stopped meanwhile; the word to show
  // when it added no site, "" when it did.
  std::string ImportFile(const std::string& AFileName, unsigned AImport);
  TLinkScanner::TVisit SiteAdder(uint64_t& ASites, unsigned AImport);
  static void CatchUp();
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
  unsigned FImport = 0;  // raised by each import and by what stops one
  std::string FImporting;  // the file an import is reading, "" when none
};
