#include "headless/headlessrun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include "control/resultsfile.h"
#include "control/runcontrol.h"
#include "headless/headlessview.h"
#include "headless/signalpipe.h"
#include "headless/terminal.h"
#include "platform/fileio.h"
#include "platform/programdirs.h"
#include "search/workerthreads.h"

namespace {

constexpr std::chrono::seconds ProgressInterval{5};

// "velmora: " and AText on stderr, the names in it shown as the terminal is to show them.
void ErrorLine(const std::string& AText)
{
  WriteAllTo(STDERR_FILENO, "velmora: " + TerminalText(AText, true) + "\n");
}

// An error line and the usage after it.
void UsageError(const std::string& AText)
{
  ErrorLine(AText);
  WriteAllTo(STDERR_FILENO, std::string("\n") + HeadlessUsage());
}

struct TArguments {
  std::vector<std::string> Files;  // made absolute: the save directory comes from the last one's
  std::string ResultsFile;         // "" when no results file was asked for
  std::string FailedListFile;      // "" when no list of the failed sites was asked for
};

// The arguments, or nothing after telling what is wrong on stderr.
std::optional<TArguments> ParseArguments(const std::vector<std::string>& AArgs)
{
  TArguments Result;
  // The files the run ends in: the option that names each, and what goes there.
  const struct {
    const char* Option;
    std::string& File;
    const char* What;
  } Outputs[] = {{"--results", Result.ResultsFile, "the results"},
                 {"--failed-list", Result.FailedListFile, "the failed sites"}};
  for (size_t I = 0; I < AArgs.size(); ++I) {
    const std::string& Arg = AArgs[I];
    const auto Output = std::find_if(std::begin(Outputs), std::end(Outputs),
                                     [&](const auto& AOutput) { return Arg == AOutput.Option; });
    if (Output != std::end(Outputs)) {
      if (I + 1 == AArgs.size() || AArgs[I + 1].empty()) {
        UsageError(Arg + " needs a FILE");
        return std::nullopt;
      }
      Output->File = std::filesystem::absolute(AArgs[++I]).lexically_normal().string();
      continue;
    }
    if (Arg.starts_with("-")) {
      UsageError("unknown option " + Arg);
      return std::nullopt;
    }
    Result.Files.push_back(std::filesystem::absolute(Arg).lexically_normal().string());
  }
  if (Result.Files.empty()) {
    UsageError("--headless needs at least one FILE");
    return std::nullopt;
  }
  // Said before a run of hours, not after it: each file the run ends in is first made and
  // removed again.
  for (const auto& Output : Outputs) {
    if (Output.File.empty())
      continue;
    const std::string Cannot = std::string("cannot write ") + Output.What + " to " + Output.File;
    const std::string Dir = std::filesystem::path(Output.File).parent_path().string();
    if (!DirectoryExists(Dir) || DirectoryExists(Output.File)) {
      ErrorLine(Cannot);
      return std::nullopt;
    }
    try {
      CheckReplaceable(Output.File);
    } catch (const EInOutError& E) {
      ErrorLine(Cannot + ": " + std::strerror(E.ErrorCode()));
      return std::nullopt;
    }
  }
  // Written over at the end, a list would lose its sites, and one output the other.
  for (const std::string& File : Result.Files)
    for (const auto& Output : Outputs)
      if (File == Output.File) {
        UsageError(std::string(Output.Option) + " names a FILE to import: " + File);
        return std::nullopt;
      }
  if (!Result.ResultsFile.empty() && Result.ResultsFile == Result.FailedListFile) {
    UsageError("--results and --failed-list name one file: " + Result.ResultsFile);
    return std::nullopt;
  }
  // A name without a file is a mistake on the command line: nothing is searched or made.
  for (const std::string& File : Result.Files)
    if (!FileExists(File)) {
      UsageError("no file " + File);
      return std::nullopt;
    }
  return Result;
}

// Writes the results file and the list of the failed sites where they were asked for; false
// when one could not be written.
bool SaveResults(const TRunControl& AControl, const TArguments& AArgs)
{
  bool Saved = true;
  try {
    if (!AArgs.ResultsFile.empty())
      SaveResultsCsv(AArgs.ResultsFile, AControl.Sites(), SaveDir.Get());
  } catch (const std::exception& E) {
    ErrorLine(std::string("无法保存结果: ") + E.what());
    Saved = false;
  }
  try {
    if (!AArgs.FailedListFile.empty())
      SaveFailedList(AArgs.FailedListFile, AControl.Sites());
  } catch (const std::exception& E) {
    ErrorLine(std::string("无法保存失败站点列表: ") + E.what());
    Saved = false;
  }
  return Saved;
}

// Imports the files and searches them until the run ends, then writes the results; the exit
// status.
int SearchList(TRunControl& AControl, THeadlessView& AView, const TArguments& AArgs)
{
  int ExitCode = 0;
  int SignalsSeen = 0;
  AView.OnRunEnded = [] { QCoreApplication::exit(); };
  // A signal stops the run; the running workers finish and are printed. A second one ends the
  // process at once: every verdict counted so far is printed already, and stored once the
  // count on its way to disk has arrived.
  const TSignalPipe Signals([&] {
    ExitCode = 1;
    if (++SignalsSeen == 1) {
      WriteAllTo(STDERR_FILENO, "停止: 正在运行的站点查完后退出 (再按一次立即退出)\n");
      AControl.Stop();
      return;
    }
    WriteAllTo(STDERR_FILENO, "停止: 立即退出\n");
    AControl.FlushStoredCount();
    PrintSummary(AControl);
    std::_Exit(SaveResults(AControl, AArgs) ? 1 : 2);
  });

  // A reader that went away (`| head -1`) stops the run as the first signal does. It comes from
  // inside a verdict, before the freed slot could take the next site; Stop only sets flags there.
  AView.OnOutputClosed = [&] {
    ExitCode = 1;
    if (SignalsSeen++ > 0)
      return;
    WriteAllTo(STDERR_FILENO, "停止: 标准输出已关闭, 正在运行的站点查完后退出\n");
    AControl.Stop();
  };

  // The import runs in slices on the event loop, the signals' among them, until its end.
  AView.OnImportEnded = [] { QCoreApplication::exit(); };
  AControl.Import(AArgs.Files);
  if (AControl.ImportUnderWay())
    QCoreApplication::exec();
  if (!AView.ImportError().empty()) {
    ErrorLine(AView.ImportError());
    return 2;
  }
  // A signal during the import stops the run before it starts.
  if (!AControl.StopRequested()) {
    AControl.Start();
    // How far the list is, every few seconds.
    QTimer Progress;
    Progress.setInterval(ProgressInterval);
    QObject::connect(&Progress, &QTimer::timeout, &Progress, [&AControl] {
      WriteAllTo(STDERR_FILENO, AControl.ProgressText() + "\n");
    });
    Progress.start();
    if (AControl.RunUnderWay())
      QCoreApplication::exec();
  }
  PrintSummary(AControl);
  return SaveResults(AControl, AArgs) ? ExitCode : 2;
}

} // namespace

const char* HeadlessUsage()
{
  return "用法: velmora [--headless [--results CSV] [--failed-list HTML] FILE...]\n"
         "\n"
         "Without arguments Velmora opens its window.\n"
         "--headless FILE...  imports the http: links of the HTML files FILE... (the save\n"
         "                    directory is named after the last one) and searches them\n"
         "                    without a window, ten sites at a time.\n"
         "  stdout: one line per verdict, <position>\\t<state>\\t<address>, state one of\n"
         "          ssHomeFound, ssOtherFound, ssNotFound, ssFailed; at the end the four\n"
         "          tallies, \"已经查找网站:\" with the searched count, and the status line.\n"
         "  stderr: progress, \"线程N: text\" per worker; byte counts about once a second;\n"
         "          about every 5 s how far the list is and the time left, e.g.\n"
         "          \"进度 1200/20000 (6%) 剩余约3小时12分钟\".\n"
         "--results CSV       when the run ends, also after a signal, writes one row per\n"
         "                    site to CSV (UTF-8 with BOM, CR LF): 序号,网址,结果,原因,找到的网页,\n"
         "                    查找于 (本次 this run, 上次 an earlier one: the verdicts of the\n"
         "                    runs before are kept beside the progress file).\n"
         "--failed-list HTML  when the run ends, also after a signal, writes the sites whose\n"
         "                    verdict is 连上服务器失败 (this run's and those kept) as a list to\n"
         "                    import and search again; give it a name of its own (its own\n"
         "                    save directory).\n"
         "  Control bytes of addresses and texts are shown as %XX.\n"
         "  exit status: 0 done, 1 stopped by SIGINT/SIGTERM or a closed stdout (running\n"
         "               sites finish first; a second signal ends at once), 2 usage\n"
         "               error (a FILE that does not exist among them, a results file\n"
         "               or failed list that cannot be written or names a FILE), a\n"
         "               file that cannot be read.\n";
}

int RunHeadless(const std::vector<std::string>& AArgs)
{
  // A closed stdout is a write error (EPIPE) to handle, not the end of the process.
  ::signal(SIGPIPE, SIG_IGN);
  const auto Args = ParseArguments(AArgs);
  if (!Args)
    return 2;
  THeadlessView View;
  TRunControl Control(View);
  Control.StartUp(ProgramDirs());
  int Result;
  try {
    Result = SearchList(Control, View, *Args);
  } catch (const std::system_error& E) {
    ErrorLine(E.what());
    return 2;
  }
  // Workers that ended last are still waiting for their deferred deletion; no worker runs, so
  // their threads end at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EndWorkerThreads();
  return Result;
}
