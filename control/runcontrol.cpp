#include "control/runcontrol.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QObject>

#include "control/sitestate.h"
#include "platform/fileio.h"
#include "search/thgetweb.h"
#include "settings/funsorq.h"
#include "settings/verdictrecord.h"

namespace {

// How often the site-count line and the list follow an import: twice a frame, since painting
// them more often would show nothing more.
constexpr auto FlushInterval = std::chrono::milliseconds(8);

} // namespace

TRunControl::TRunControl(TControlView& AView, TProgressEstimate::TClock AClock, TFileCalls& ACalls)
  : FView(AView), FEstimate(std::move(AClock)), FCountStore(ACalls), FTurns(std::make_unique<QObject>())
{
}

TRunControl::~TRunControl() = default;

void TRunControl::StartUp(const TProgramDirs& ADirs)
{
  AppDir = ADirs.SettingsDir;
  FRunIdle = true;
  if (ADirs.DataDir.empty()) {
    // The import names a save directory beside the list; until then there is none.
    SaveDir.Set("");
    ClearDeadTempFiles();
    ShowMainStatus(NoSaveDirText);
    return;
  }
  SaveDir.Set(ADirs.DataDir + "ORQ/");
  if (!DirectoryExists(ADirs.DataDir + "ORQ"))
    CreateDirectory(ADirs.DataDir + "ORQ");
  ClearDeadTempFiles();
  ShowMainStatus(SaveDirText(SaveDir.Get()));
}

void TRunControl::ShowMainStatus(const std::string& AText)
{
  FMainStatus = AText;
  FView.ShowMainStatus(AText);
}

// Tells the view of the entries added since the last time. The import adds sites by the
// thousand: the site-count line follows at most every FlushInterval, and the view hears of new
// entries once they are a quarter more than it shows (and at the end of each import), since a
// list view lays out all its rows again for each such notice: a million entries are then laid
// out a few dozen times instead of thousands.
void TRunControl::FlushAdditions(bool AForce)
{
  auto Now = std::chrono::steady_clock::now();
  if (!AForce && Now - FLastFlush < FlushInterval)
    return;
  FLastFlush = Now;
  const int Count = FSites.Count();
  if (FShownCount != Count && (AForce || Count - FShownCount >= std::max(FShownCount / 4, 1))) {
    FShownCount = Count;
    FView.SitesAppended(Count);
  }
  if (FCountLine != Count) {
    FCountLine = Count;
    FView.ShowSiteCount(SiteCountText(Count));
  }
}

void TRunControl::AddSite(std::string AText)
{
  FSites.Add(std::move(AText));
}

void TRunControl::EditSite(int AIndex, const std::string& AText)
{
  FSites.SetText(AIndex, AText);
  FView.SitesChanged(AIndex, AIndex);
}

void TRunControl::ClearList()
{
  if (FImport && FImport->UnderWay())
    ShowMainStatus(ImportStoppedText(FImport->File()));
  StopImport();
  FSites.Clear();
  FLastRun = TRunState::None;
  FShownCount = 0;
  FCountLine = 0;
  FView.SitesCleared();
}

void TRunControl::StopImport()
{
  FImport.reset();
  FReadBack.reset();
  // What waited for the import's end waits for nothing now.
  FReadingFile.clear();
  FStartAfterImport = false;
  FMarkAllAfterImport = false;
}

bool TRunControl::ImportUnderWay() const
{
  return (FImport && FImport->UnderWay()) || (FReadBack && FReadBack->UnderWay());
}

void TRunControl::Import(const std::vector<std::string>& AFileNames)
{
  ClearList();
  if (AFileNames.empty())
    return;
  TImportSink& Sink = *this;
  FImport = std::make_unique<TSiteImport>(AFileNames, Sink, LaterTurn());
  // The import may end in its first slice, and the view may start another from its end.
  FImport->Start();
}

TSiteImport::TPost TRunControl::LaterTurn()
{
  return [this](std::function<void()> AStep) {
    QMetaObject::invokeMethod(FTurns.get(), std::move(AStep), Qt::QueuedConnection);
  };
}

void TRunControl::FileStarted(const std::string& AFile)
{
  FReadingFile = AFile;
  ShowWaiting();
}

// A command pressed during an import waits for its end, when the list, its save directory and
// its resume step are those of the new list: done now, it would act on the previous list's
// folder and count.
bool TRunControl::WaitForImport(bool& AWaiting)
{
  if (!ImportUnderWay())
    return false;
  AWaiting = true;
  ShowWaiting();
  return true;
}

// The main status line: the file being read and what waits for the import's end.
void TRunControl::ShowWaiting()
{
  const std::string Waits = AfterImportText(FMarkAllAfterImport, FStartAfterImport);
  if (!FReadingFile.empty())
    ShowMainStatus(ReadingFileText(FReadingFile) + (Waits.empty() ? "" : "，" + Waits));
  else if (!Waits.empty())
    ShowMainStatus(Waits);
}

// The import has ended (AWhole: every file read): what waited for its end runs on the new list.
// After an error, which leaves the previous save directory and count in force, it is dropped.
// A run under way goes on with the new list: its freed slots waited too.
void TRunControl::RunWhatWaited(bool AWhole)
{
  const bool MarkAllNow = std::exchange(FMarkAllAfterImport, false) && AWhole;
  const bool StartNow = std::exchange(FStartAfterImport, false) && AWhole;
  if (MarkAllNow) {
    try {
      MarkAllNew();
    } catch (const std::exception& E) {
      ShowMainStatus(CountNotStoredText(E.what()));
    }
  }
  if (StartNow) {
    Start();
  } else if (FRunUnderWay && !FStopRequested) {
    FillFreeSlots();
    EndRunIfOver();
  }
}

void TRunControl::SiteFound(std::string ASite)
{
  AddSite(std::move(ASite));
}

void TRunControl::Progress()
{
  FlushAdditions(false);
}

// The job that ended stays in FImport until the next import or Clear, which may come from the
// view's ImportEnded: nothing here touches the job after that.
void TRunControl::ImportEnded(const TImportEnd& AEnd)
{
  FReadingFile.clear();
  FlushAdditions(true);
  if (!AEnd.Error.empty()) {
    RunWhatWaited(false);
    FView.ImportEnded(AEnd.Error);
    return;
  }
  const int Done = SaveDirAndResume(FImport->Files());
  // After the save directory's line, which would hide them on the window's status line.
  for (const std::string& Word : AEnd.Words)
    ShowMainStatus(Word);
  if (Done == 0) {
    RunWhatWaited(true);
    FView.ImportEnded("");
    return;
  }
  // The count's writer has written every verdict it had: the record on disk is whole.
  FReadBack = std::make_unique<TVerdictReadBack>(
    VerdictRecordPath(), CurrentList, FSites, Done,
    [this, Done](int AKept, bool AUntidy) {
      // Off the main thread: the record keeps a line per position of the list.
      if (AUntidy)
        ReportCountErrors(FCountStore.Compact(ProgressFilePath(), CurrentId, CurrentList, Done));
      if (AKept > 0)
        FView.SitesChanged(0, Done - 1);
      RunWhatWaited(true);
      FView.ImportEnded("");
    },
    LaterTurn());
  FReadBack->Start();
}

int TRunControl::SaveDirAndResume(const std::vector<std::string>& AFileNames)
{
  // The save directory is named after the last file.
  const std::string NewDir = SaveDirOf(AFileNames.back());
  std::string NewDirPath = NewDir.substr(0, NewDir.size() - 1);
  if (DirectoryExists(NewDirPath) || CreateDirectory(NewDirPath)) {
    SaveDir.Set(NewDir);
    ClearDeadTempFiles();
  }
  ShowMainStatus(SaveDirText(SaveDir.Get()));

  // A count still on its way to this list's progress file is read back.
  FlushStoredCount();
  LoadCurrentId();
  // A count kept for another list says nothing of this one: its sites were never searched.
  const std::string List = ListRecord(AFileNames);
  const std::string StoredList = LoadListRecord();
  CurrentList = List;
  if (!StoredList.empty() && StoredList != List) {
    CurrentId = 0;
    ShowMainStatus(OtherListText(SaveDir.Get(), StoredList));
  }
  const int Done = std::clamp(CurrentId, 0, FSites.Count());
  if (Done > 0) {
    FSites.SetStates(0, Done - 1, ssDoneEarlier);
    FView.SitesChanged(0, Done - 1);
  }
  FView.ShowEarlierCount(EarlierCountText(CurrentId));
  return Done;
}

void TRunControl::Start()
{
  if (WaitForImport(FStartAfterImport))
    return;
  if (FSites.Count() == 0) {
    FView.ShowMessage(ImportFirstText);
    return;
  }
  if (SaveDir.Get().empty()) {
    FView.ShowMessage(NoSaveDirText);
    return;
  }
  FStopRequested = false;
  FRunIdle = false;
  FRunUnderWay = true;
  FRunBegun = true;
  FTallies = {};
  FEstimate.Started();
  FillFreeSlots();
  EndRunIfOver();
}

void TRunControl::FillFreeSlots()
{
  int Slot = 0;
  for (int I = FSites.FirstNew(); I < FSites.Count(); ++I) {
    if (FSites.State(I) != ssNew)
      continue;
    while (Slot < SlotCount && Slots[static_cast<size_t>(Slot)].Busy == 1)
      ++Slot;
    if (Slot == SlotCount)
      break;  // the rest stays ssNew
    StartWorker(Slot, I);
  }
}

void TRunControl::Stop()
{
  if (std::exchange(FStartAfterImport, false))
    ShowWaiting();
  FStopRequested = true;
  FRunIdle = true;
  FEstimate.Stopped();
  if (!FRunUnderWay && FRunBegun)
    FLastRun = TRunState::Stopped;
  EndRunIfOver();
}

void TRunControl::EndRunIfOver()
{
  // The list an import is reading is not whole yet: the run goes on with it at its end.
  if (!FRunUnderWay || RunningWorkers() > 0 || ImportUnderWay() || (!FStopRequested && HasWaiting()))
    return;
  FRunUnderWay = false;
  FLastRun = FStopRequested ? TRunState::Stopped : TRunState::Finished;
  FEstimate.Stopped();
  FlushStoredCount();
  FView.RunEnded();
}

void TRunControl::FlushStoredCount()
{
  ReportCountErrors(FCountStore.Flush());
}

// The verdicts and counters stand and the run goes on; the user learns that the count was not
// kept.
void TRunControl::ReportCountErrors(const std::vector<std::string>& AErrors)
{
  for (const std::string& Error : AErrors)
    ShowMainStatus(CountNotStoredText(Error));
}

void TRunControl::MarkAllNew()
{
  if (WaitForImport(FMarkAllAfterImport))
    return;
  FLastRun = TRunState::None;
  if (FSites.Count() > 0) {
    FSites.SetStates(0, FSites.Count() - 1, ssNew);
    FSites.ClearReasons();
    FView.SitesChanged(0, FSites.Count() - 1);
  }
  FlushStoredCount();
  CurrentId = 0;
  FView.ShowEarlierCount(StartOverText);
  if (SaveDir.Get().empty())
    return;
  // The count and a record of no verdict, on the disk before the command ends.
  std::vector<std::string> Errors = FCountStore.Restart(ProgressFilePath(), CurrentId, CurrentList);
  const std::vector<std::string> Later = FCountStore.Flush();
  Errors.insert(Errors.end(), Later.begin(), Later.end());
  if (!Errors.empty())
    throw std::runtime_error(Errors.front());
}

void TRunControl::StartWorker(int ASlot, int AIndex)
{
  trecord& Record = Slots[static_cast<size_t>(ASlot)];
  Record.Busy = 1;
  Record.Site = FSites.Text(AIndex);
  Record.State.clear();
  Record.LastError.clear();
  FSites.SetState(AIndex, ssRunning);
  FSites.SetReason(AIndex, "");
  FView.SitesChanged(AIndex, AIndex);
  new tgetweb(Record.Site, &FView.WorkerStatusLine(ASlot), &FView.WorkerProgressBar(ASlot), ASlot,
              FoundPageName(AIndex),
              [this](tgetweb* AWorker) { WorkerTerminated(AWorker->Slot()); });
}

void TRunControl::WorkerTerminated(int32_t ASlot)
{
  trecord& Record = Slots[static_cast<size_t>(ASlot)];
  ApplyVerdict(Record.Site, Record.State, Record.LastError);
  Record = trecord{};
  // During an import the slot waits for its end: the list is not whole and its save directory
  // is still the previous list's.
  if (!FStopRequested && !ImportUnderWay()) {
    int Next = NextWaitingSite();
    if (Next >= 0)
      StartWorker(ASlot, Next);
  }
  FView.WorkerEnded(ASlot);
  EndRunIfOver();
}

// The first waiting entry whose address no slot is searching now.
int TRunControl::NextWaitingSite()
{
  for (int I = FSites.FirstNew(); I < FSites.Count(); ++I) {
    if (FSites.State(I) != ssNew)
      continue;
    const std::string& Text = FSites.Text(I);
    bool InSlot = std::any_of(Slots.begin(), Slots.end(),
                              [&](const trecord& ARecord) { return ARecord.Site == Text; });
    if (!InSlot)
      return I;
  }
  return -1;
}

void TRunControl::ApplyVerdict(const std::string& ASite, const std::string& AState,
                               const std::string& AReason)
{
  const TVerdict& Verdict = VerdictOf(AState);
  int32_t& Counter = FTallies[static_cast<size_t>(Verdict.Tally)];

  // Copied: setting the state takes the entry out of the running set.
  const std::vector<int> Running(FSites.Running().begin(), FSites.Running().end());
  for (int I : Running) {
    if (FSites.Text(I) != ASite)
      continue;
    FSites.SetState(I, Verdict.State);
    FSites.SetReason(I, AReason);
    FView.SitesChanged(I, I);
    ++Counter;
    FEstimate.Verdict();
    FView.ShowTally(Verdict.Tally, TallyText(Verdict.Tally, Counter));
    FView.VerdictApplied(I, Verdict.State, ASite);

    // A hostile progress file can start the count anywhere: it stops at the largest value.
    if (CurrentId < INT32_MAX)
      ++CurrentId;
    FView.ShowSearchedCount(SearchedCountText(CurrentId));
    const TSiteStateRow& Row = SiteStateRow(Verdict.State);
    // The page the worker saved beside the progress file reaches the disk before the line.
    const std::string Page = Row.MayHavePage ? FoundPageName(I) : std::string();
    ReportCountErrors(FCountStore.Store(ProgressFilePath(), CurrentId, CurrentList,
                                        VerdictLine(I, Row.Name, ASite, AReason, Page), Page));
    if (CurrentId >= FSites.Count()) {
      // The list is done: its count is on disk before the finish message says so.
      FlushStoredCount();
      FRunIdle = true;
      ShowMainStatus(FinishText(SaveDir.Get()));
    }
  }
}

std::string TRunControl::ProgressText() const
{
  const int Done = FSites.DoneCount();
  return ::ProgressText(Done, FSites.Count(), FEstimate.TimeLeft(FSites.Count() - Done));
}

TRunState TRunControl::RunState() const
{
  if (FRunUnderWay)
    return FStopRequested ? TRunState::Stopping : TRunState::Running;
  // Out of a run the window closes only when idle: a run that ended otherwise waits for Stop,
  // also once a list with sites to search has come since.
  if (FRunBegun && !FRunIdle)
    return HasWaiting() ? TRunState::NotSearching : TRunState::NothingToDo;
  return FLastRun;
}

std::string TRunControl::OverallText() const
{
  const int Done = FSites.DoneCount();
  // The state before the time left: a line too long for its room loses the latter.
  std::string Text = ::ProgressText(Done, FSites.Count(), std::nullopt);
  const std::string State = RunStateText(RunState());
  if (!State.empty())
    Text += " " + State;
  if (const auto Left = FEstimate.TimeLeft(FSites.Count() - Done))
    Text += "，" + TimeLeftText(*Left);
  return Text;
}

int TRunControl::RunningWorkers() const
{
  return static_cast<int>(std::count_if(Slots.begin(), Slots.end(),
                                        [](const trecord& ARecord) { return ARecord.Busy == 1; }));
}

bool TRunControl::HasWaiting() const
{
  return FSites.FirstNew() < FSites.Count();
}
