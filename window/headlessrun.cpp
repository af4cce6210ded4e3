/*
 * Searches the sites of HTML files without a window: a run control drives a view that writes
 * verdicts to stdout and progress to stderr. RunHeadless checks its arguments, sets up a signal
 * pipe, imports, starts and then waits in the event loop. The end of a run goes through one test,
 * FinishIfDone, called when a worker ends, when a signal arrives and once after the start. The
 * caller must have made the QCoreApplication first, since the notifier and the loop depend on it.
 */
#include "window/headlessrun.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "control/runcontrol.h"
#include "platform/fileio.h"
#include "settings/funsorq.h"

namespace {

int GSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
  // A handler may make only async-signal-safe calls, which write is. What the byte holds does not
  // matter: if the pipe is full, the bytes already in it wake the loop just as well.
  char Byte = 1;
  [[maybe_unused]] ssize_t Ignored = ::write(GSignalPipe[1], &Byte, 1);
}

// One line on stderr in one write: stderr is unbuffered, and each << would be a system call of
// its own, several per progress line.
void ProgressLine(const std::string& AText)
{
  std::string Line;
  Line.reserve(AText.size() + 1);
  Line.append(AText).push_back('\n');
  std::cerr.write(Line.data(), static_cast<std::streamsize>(Line.size()));
}

// One worker line as terminal output: each new status text is a line on stderr, except the
// running byte counts, which change too often to be worth a line.
class THeadlessLine : public TStatusLine, public TProgressBar {
public:
  void SetSlot(int ASlot) { FSlot = ASlot; }

  void SetText(const std::string& AText) override
  {
    // Only a repeat of the last text is dropped. The text is stored before the filter below, so a
    // status that returns after a byte count or an empty text is printed again.
    if (AText == FText)
      return;
    FText = AText;
    if (AText.empty() || AText.starts_with("已取") || AText.starts_with("取得"))
      return;
    // Slots count from 0, the printed threads from 1: slot 0 shows as 线程1.
    ProgressLine("线程" + std::to_string(FSlot + 1) + ": " + AText);
  }
  void SetPosition(int32_t) override {}
  void SetMax(int32_t AMax) override { FMax = AMax; }
  int32_t Max() const override { return FMax; }

private:
  int FSlot = 0;
  std::string FText;
  int32_t FMax = 100;
};

class THeadlessView : public TControlView {
public:
  THeadlessView()
  {
    for (int I = 0; I < SlotCount; ++I)
      FLines[static_cast<size_t>(I)].SetSlot(I);
  }

  std::function<void()> OnWorkerEnded;

  void ShowMainStatus(const std::string& AText) override { ProgressLine(AText); }
  void ShowSiteCount(const std::string& AText) override { ProgressLine(AText); }
  void ShowRunPanel(int, const std::string& AText) override { ProgressLine(AText); }
  void ShowTally(int, const std::string&) override {}
  void ShowMessage(const std::string& AText) override { ProgressLine(AText); }
  // One object per slot serves as both status line and progress bar. ASlot must lie in
  // 0..SlotCount-1; nothing checks it here.
  TStatusLine& WorkerStatusLine(int ASlot) override { return FLines[static_cast<size_t>(ASlot)]; }
  TProgressBar& WorkerProgressBar(int ASlot) override { return FLines[static_cast<size_t>(ASlot)]; }

  void VerdictApplied(int APosition, TSiteState AState, const std::string& AAddress) override
  {
    // Flushed per verdict, so that a reader at the other end of a pipe gets each line at once.
    std::cout << APosition << '\t' << SiteStateName(AState) << '\t' << AAddress << '\n'
              << std::flush;
  }
  void WorkerEnded(int) override
  {
    if (OnWorkerEnded)
      OnWorkerEnded();
  }

private:
  std::array<THeadlessLine, SlotCount> FLines;
};

void PrintSummary(const TRunControl& AControl)
{
  std::cout << "主页找到Email共:" << AControl.HomeFoundCount << '\n'
            << "其他页找到Email共:" << AControl.OtherFoundCount << '\n'
            << "找不到Email共:" << AControl.NotFoundCount << '\n'
            << "连上服务器失败共:" << AControl.FailedCount << '\n'
            << "已经查找网站:" << CurrentId << '\n'
            << AControl.MainStatus() << '\n'
            << std::flush;
}

} // namespace

const char* HeadlessUsage()
{
  return "用法: velmora [--headless FILE...]\n"
         "\n"
         "Without arguments Velmora opens its window.\n"
         "--headless FILE...  imports the http: links of the HTML files FILE... (the save\n"
         "                    directory is named after the last one) and searches them\n"
         "                    without a window, ten sites at a time.\n"
         "  stdout: one line per verdict, <position>\\t<state>\\t<address>, state one of\n"
         "          ssHomeFound, ssOtherFound, ssNotFound, ssFailed; at the end the four\n"
         "          tallies, \"已经查找网站:\" with the searched count, and the status line.\n"
         "  stderr: progress.\n"
         "  exit status: 0 done, 1 stopped by SIGINT/SIGTERM (running sites finish first),\n"
         "               2 usage error or a file that cannot be read.\n";
}

int RunHeadless(const std::vector<std::string>& AArgs)
{
  std::vector<std::string> Files;
  for (const std::string& Arg : AArgs) {
    // Everything that starts with a dash counts as an option; a file named -a.html has to be given
    // as ./-a.html.
    if (Arg.starts_with("-")) {
      std::cerr << "velmora: unknown option " << Arg << "\n\n" << HeadlessUsage();
      return 2;
    }
    // Made absolute by text alone, so the file need not exist: with /data as the current
    // directory, x/../a.html becomes /data/a.html.
    Files.push_back(std::filesystem::absolute(Arg).lexically_normal().string());
  }
  if (Files.empty()) {
    std::cerr << "velmora: --headless needs at least one FILE\n\n" << HeadlessUsage();
    return 2;
  }
  for (const std::string& File : Files)
    if (!FileExists(File))
      std::cerr << "velmora: no file " << File << ", it adds no site\n";

  // Declared before Control, so the view is destroyed after the control that was given it.
  THeadlessView View;
  TRunControl Control(View);

  AppDir = ExecutableDir();
  SaveDir.Set(AppDir + "ORQ/");
  if (!DirectoryExists(AppDir + "ORQ"))
    CreateDirectory(AppDir + "ORQ");
  View.ShowMainStatus("下载保存目录:" + SaveDir.Get());
  Control.RunIdle = true;

  // The pipe has to exist before the handlers are installed, as they write to it. Non-blocking
  // mode keeps a full pipe from holding up the handler and lets the reading loop below end once
  // the pipe is empty.
  if (::pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("velmora: pipe");
    return 2;
  }
  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  ::sigaction(SIGINT, &Action, nullptr);
  ::sigaction(SIGTERM, &Action, nullptr);

  int ExitCode = 0;
  bool Finished = false;
  // With no worker running and three sites waiting, the run goes on; after a stop request the same
  // state ends it. Finished keeps the summary from being printed twice.
  auto FinishIfDone = [&] {
    if (Finished || Control.RunningWorkers() > 0)
      return;
    if (!Control.StopRequested && Control.HasWaiting())
      return;
    Finished = true;
    PrintSummary(Control);
    QCoreApplication::exit(ExitCode);
  };
  View.OnWorkerEnded = FinishIfDone;

  QSocketNotifier Notifier(GSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&Notifier, &QSocketNotifier::activated, [&] {
    char Buffer[16];
    // The notifier fires as long as bytes remain, so the pipe is emptied here; several signals may
    // be handled in one go.
    while (::read(GSignalPipe[0], Buffer, sizeof(Buffer)) > 0) {
    }
    if (!Control.StopRequested)
      std::cerr << "停止: 正在运行的站点查完后退出\n";
    Control.Stop();
    ExitCode = 1;
    // With no worker running, no WorkerEnded would come to end the run, so the test is made here
    // too.
    FinishIfDone();
  });

  try {
    Control.Import(Files);
  } catch (const std::exception& E) {
    std::cerr << "velmora: " << E.what() << '\n';
    return 2;
  }
  // A signal during the import stops the run before it starts.
  if (!Control.StopRequested)
    Control.Start();
  // Ends a run that has nothing to search. QCoreApplication::exit has no effect before exec, so
  // Finished decides below whether the loop is entered at all.
  FinishIfDone();
  int Result = Finished ? ExitCode : QCoreApplication::exec();
  // Workers that ended last are still waiting for their deferred deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return Result;
}
