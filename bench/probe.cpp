// The main-thread probe of velmora_probe: the program itself (program/pvelmora.cpp) with this
// file and the window linked in, instead of loaded from its module. It does nothing unless VELMORA_PROBE names a report file. Then, from the start of
// the application:
//
// - a probe thread posts a time-stamped event to the main thread, waits until it has been
//   handled, pauses 1 ms and posts the next; the time each waited is how long the main thread
//   kept everything else waiting (the longest between the first and the last hand-off is the
//   run's worst stall);
// - an event filter on the application follows the workers' hand-offs (THandOff::Count), the
//   main thread's CPU time from the first to the last of them, and the paint events of the
//   window.
//
// With the window (QApplication), VELMORA_PROBE_IMPORT=FILE imports FILE as the import command
// does after its dialog, timing it to the import's end, VELMORA_PROBE_START=1 then presses Start, and the window is
// closed once the run has ended (or right after the import without Start). With
// VELMORA_PROBE_SCROLL=1 the site list is then scrolled from top to bottom in 200 steps, each
// painted at once, as a drag of the scroll bar would; the longest step is reported. With
// VELMORA_PROBE_FILTER=1 each kind of the list's kind chooser is then chosen in turn and back to
// all, twice, each choice laid out and painted at once; the longest is reported. With
// VELMORA_PROBE_KIND=K the kind K (an index of the chooser) is chosen before Start, and with
// VELMORA_PROBE_RUN_MS=T Stop is pressed T ms after Start. The headless run drives itself; the
// report is written when the application quits.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "program/startwindow.h"
#include "search/handoff.h"
#include "search/thgetweb.h"
#include "window/velmora.h"
#include "window/windowmodule.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration ADuration)
{
  return std::chrono::duration<double, std::milli>(ADuration).count();
}

// CPU time of the calling thread, in ms.
double ThreadCpuMs()
{
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) * 1000.0 + static_cast<double>(Now.tv_nsec) / 1e6;
}

class TProbeEvent : public QEvent {
public:
  static QEvent::Type Kind()
  {
    static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
  }
  explicit TProbeEvent(TClock::time_point APosted) : QEvent(Kind()), Posted(APosted) {}
  TClock::time_point Posted;
};

class TProbe : public QObject {
public:
  explicit TProbe(std::string AReport) : FReport(std::move(AReport)), FStart(TClock::now())
  {
    QCoreApplication::instance()->installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { Finish(); });
    FThread = std::thread([this] { ProbeLoop(); });
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && qEnvironmentVariableIsSet("VELMORA_PROBE_IMPORT"))
      QTimer::singleShot(0, this, [this] { DriveWindow(); });
  }

  ~TProbe() override { StopThread(); }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    // Hand-offs served since the last event: seen here, one event late, on the main thread.
    const long Served = static_cast<long>(THandOff::Count());
    if (Served != FHandOffs) {
      const auto Now = TClock::now();
      const double Cpu = ThreadCpuMs();
      if (FHandOffs == 0) {
        FFirstHandOff = Now;
        FFirstHandOffCpu = Cpu;
      }
      FLastHandOff = Now;
      FLastHandOffCpu = Cpu;
      FHandOffs = Served;
    }
    // The import runs in slices, one an event: the first event after the last sees its end.
    if (FImporting)
      SeeImportEnd();
    if (AEvent->type() == QEvent::DeferredDelete && qobject_cast<tgetweb*>(AWatched)) {
      ++FWorkers;
    } else if (AEvent->type() == QEvent::Paint) {
      ++FPaints;
      if (FImporting)
        ++FImportPaints;
    }
    return QObject::eventFilter(AWatched, AEvent);
  }

  void customEvent(QEvent* AEvent) override
  {
    if (AEvent->type() != TProbeEvent::Kind())
      return;
    const auto Now = TClock::now();
    const double Wait = Ms(Now - static_cast<TProbeEvent*>(AEvent)->Posted);
    FWaits.push_back(Wait);
    FWaitStarts.push_back(static_cast<TProbeEvent*>(AEvent)->Posted);
    FWaitEnds.push_back(Now);
    // During the import, only the part of a wait after the import began counts.
    const double ImportWait = Ms(Now - std::max(FImportStart, static_cast<TProbeEvent*>(AEvent)->Posted));
    if (FImporting && ImportWait > FImportWorst) {
      FImportWorst = ImportWait;
      FImportWorstAt = Ms(Now - FImportStart);
    }
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FHandled = true;
    }
    FWake.notify_one();
  }

private:
  void ProbeLoop()
  {
    // Bounded: at most an hour of probes, 1 ms apart.
    const auto Deadline = TClock::now() + std::chrono::hours(1);
    while (!FStop && TClock::now() < Deadline) {
      {
        std::lock_guard<std::mutex> Guard(FLock);
        FHandled = false;
      }
      QCoreApplication::postEvent(this, new TProbeEvent(TClock::now()));
      std::unique_lock<std::mutex> Lock(FLock);
      FWake.wait(Lock, [this] { return FHandled || FStop.load(); });
      Lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void StopThread()
  {
    if (!FThread.joinable())
      return;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FStop = true;
    }
    FWake.notify_one();
    FThread.join();
  }

  TForm1* Form()
  {
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (auto* Form1 = dynamic_cast<TForm1*>(Widget))
        return Form1;
    return nullptr;
  }

  void DriveWindow()
  {
    TForm1* Form1 = Form();
    if (!Form1 || !Form1->isVisible()) {
      QTimer::singleShot(10, this, [this] { DriveWindow(); });
      return;
    }
    // The import comes as a click would: once the window has been shown and painted, not in
    // the same pass of the event loop as its first paint.
    if (!FWindowSettled) {
      FWindowSettled = true;
      QTimer::singleShot(300, this, [this] { DriveWindow(); });
      return;
    }
    const std::string File = qEnvironmentVariable("VELMORA_PROBE_IMPORT").toStdString();
    FForm = Form1;
    FImporting = true;
    FImportStart = TClock::now();
    Form1->Control().Import({File});
    // Its first slice may have been all of it; else the event filter sees its end.
    SeeImportEnd();
  }

  // Once the import has ended: its figures, then what comes after it.
  void SeeImportEnd()
  {
    if (!FImporting || FForm->Control().ImportUnderWay())
      return;
    FImportMs = Ms(TClock::now() - FImportStart);
    FImporting = false;
    FImportedSites = FForm->Control().Sites().Count();
    QTimer::singleShot(0, this, [this] { AfterImport(); });
  }

  void AfterImport()
  {
    TForm1* Form1 = FForm;
    if (qEnvironmentVariableIsSet("VELMORA_PROBE_SCROLL"))
      ScrollThrough(*Form1);
    if (qEnvironmentVariableIsSet("VELMORA_PROBE_FILTER"))
      ChooseEachKind(*Form1);
    if (qEnvironmentVariableIsSet("VELMORA_PROBE_KIND")) {
      Form1->SiteKindBox->setCurrentIndex(qEnvironmentVariableIntValue("VELMORA_PROBE_KIND"));
      QCoreApplication::processEvents();
    }
    if (qEnvironmentVariableIsSet("VELMORA_PROBE_START")) {
      FRunStart = TClock::now();
      Form1->acstartExecute();
      if (qEnvironmentVariableIsSet("VELMORA_PROBE_RUN_MS"))
        QTimer::singleShot(qEnvironmentVariableIntValue("VELMORA_PROBE_RUN_MS"), Form1, [Form1] { Form1->acstopExecute(); });
    }
    WaitForEnd();
  }

  void ChooseEachKind(TForm1& AForm1)
  {
    for (int Round = 0; Round < 2; ++Round)
      for (int Kind = 1; Kind <= AForm1.SiteKindBox->count(); ++Kind) {
        const auto Start = TClock::now();
        AForm1.SiteKindBox->setCurrentIndex(Kind % AForm1.SiteKindBox->count());
        // The view lays its rows out on its next pass of the loop.
        QCoreApplication::processEvents();
        AForm1.tv->viewport()->repaint();
        FFilterWorst = std::max(FFilterWorst, Ms(TClock::now() - Start));
        ++FFilterChoices;
      }
  }

  void ScrollThrough(TForm1& AForm1)
  {
    QScrollBar* Bar = AForm1.tv->verticalScrollBar();
    constexpr int Steps = 200;
    for (int I = 0; I <= Steps; ++I) {
      const auto Start = TClock::now();
      Bar->setValue(Bar->minimum() + static_cast<int>(static_cast<long long>(Bar->maximum() - Bar->minimum()) * I / Steps));
      AForm1.tv->viewport()->repaint();
      FScrollWorst = std::max(FScrollWorst, Ms(TClock::now() - Start));
    }
    FScrollSteps = Steps + 1;
  }

  void WaitForEnd()
  {
    TForm1* Form1 = Form();
    if (!Form1)
      return;
    if (Form1->Control().RunUnderWay()) {
      QTimer::singleShot(20, this, [this] { WaitForEnd(); });
      return;
    }
    if (FRunStart != TClock::time_point{})
      FRunMs = Ms(TClock::now() - FRunStart);
    Form1->Control().Stop();  // the close guard lets an idle window close
    Form1->close();
  }

public:
  void Finish()
  {
    if (FFinished)
      return;
    FFinished = true;
    StopThread();
    // The waits of the run: those that ended between the first and the last hand-off, counted
    // from the first hand-off at the earliest. Start-up (building and first showing the window,
    // the import) is no part of it.
    std::vector<double> Waits;
    for (size_t I = 0; I < FWaits.size(); ++I) {
      if (FHandOffs == 0)
        Waits.push_back(FWaits[I]);
      else if (FWaitEnds[I] >= FFirstHandOff && FWaitEnds[I] <= FLastHandOff)
        Waits.push_back(Ms(FWaitEnds[I] - std::max(FWaitStarts[I], FFirstHandOff)));
    }
    std::sort(Waits.begin(), Waits.end());
    const double LifetimeWorst = FWaits.empty() ? 0.0 : *std::max_element(FWaits.begin(), FWaits.end());
    auto At = [&](double AQuantile) {
      return Waits.empty() ? 0.0 : Waits[static_cast<size_t>(AQuantile * static_cast<double>(Waits.size() - 1))];
    };
    const double HandOffSpan = FHandOffs > 1 ? Ms(FLastHandOff - FFirstHandOff) : 0.0;
    const long HandOffs = FHandOffs;
    // All the main thread did meanwhile (verdicts, starting workers, painting too), per hand-off.
    const double MainCpu = FLastHandOffCpu - FFirstHandOffCpu;
    std::FILE* Out = std::fopen(FReport.c_str(), "w");
    if (!Out)
      return;
    std::fprintf(Out,
                 "probes %zu\nstall_max_ms %.3f\nstall_p99_ms %.3f\nstall_p50_ms %.3f\n"
                 "handoffs %ld\nworkers %ld\nhandoff_span_ms %.1f\nhandoffs_per_s %.0f\n"
                 "paints %ld\nimport_ms %.1f\nimport_sites %d\nimport_paints %ld\n"
                 "import_stall_max_ms %.3f\nimport_stall_end_ms %.1f\nrun_ms %.1f\nlifetime_ms %.1f\n"
                 "lifetime_stall_max_ms %.3f\nmain_cpu_ms %.1f\nmain_cpu_per_handoff_us %.2f\n"
                 "scroll_steps %d\nscroll_step_max_ms %.3f\nfilter_choices %d\nfilter_choice_max_ms %.3f\n",
                 Waits.size(), Waits.empty() ? 0.0 : Waits.back(), At(0.99), At(0.5), HandOffs,
                 FWorkers, HandOffSpan, HandOffSpan > 0 ? HandOffs / (HandOffSpan / 1000.0) : 0.0,
                 FPaints, FImportMs, FImportedSites, FImportPaints, FImportWorst, FImportWorstAt, FRunMs,
                 Ms(TClock::now() - FStart), LifetimeWorst, MainCpu,
                 HandOffs > 0 ? MainCpu * 1000.0 / static_cast<double>(HandOffs) : 0.0, FScrollSteps,
                 FScrollWorst, FFilterChoices, FFilterWorst);
    std::fclose(Out);
  }

private:
  std::string FReport;
  TClock::time_point FStart;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FHandled = false;
  std::atomic<bool> FStop{false};
  bool FFinished = false;

  std::vector<double> FWaits;
  std::vector<TClock::time_point> FWaitStarts;
  std::vector<TClock::time_point> FWaitEnds;
  long FHandOffs = 0;
  long FWorkers = 0;
  long FPaints = 0;
  TClock::time_point FFirstHandOff;
  TClock::time_point FLastHandOff;
  double FFirstHandOffCpu = 0;
  double FLastHandOffCpu = 0;

  TForm1* FForm = nullptr;
  bool FImporting = false;
  bool FWindowSettled = false;
  double FImportMs = 0;
  int FImportedSites = 0;
  long FImportPaints = 0;
  double FImportWorst = 0;
  TClock::time_point FImportStart;
  double FImportWorstAt = 0;  // when that wait ended, from the start of the import
  TClock::time_point FRunStart;
  double FRunMs = 0;
  int FScrollSteps = 0;
  double FScrollWorst = 0;
  int FFilterChoices = 0;
  double FFilterWorst = 0;
};

TProbe* GProbe = nullptr;

void StartProbe()
{
  if (!qEnvironmentVariableIsSet("VELMORA_PROBE"))
    return;
  // Owned by the application object, so it goes with it. A headless run whose list needs no
  // worker never runs the event loop, so no aboutToQuit: the report is then written as the
  // application object goes.
  GProbe = new TProbe(qEnvironmentVariable("VELMORA_PROBE").toStdString());
  GProbe->setParent(QCoreApplication::instance());
  qAddPostRoutine([] { GProbe->Finish(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)

int StartWindow(int argc, char* argv[])
{
  return RunWindow(argc, argv);
}
