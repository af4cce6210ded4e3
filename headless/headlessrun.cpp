#include "headless/headlessrun.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include <unistd.h>

#include <QCoreApplication>

#include "control/runcontrol.h"
#include "headless/headlessview.h"
#include "headless/signalpipe.h"
#include "headless/terminal.h"
#include "platform/fileio.h"
#include "platform/programdirs.h"

namespace {

// The FILE arguments made absolute (the save directory comes from the last one's directory),
// or nothing after telling what is wrong on stderr.
std::optional<std::vector<std::string>> ParseArguments(const std::vector<std::string>& AArgs)
{
  std::vector<std::string> Files;
  for (const std::string& Arg : AArgs) {
    if (Arg.starts_with("-")) {
      std::cerr << "velmora: unknown option " << Arg << "\n\n" << HeadlessUsage();
      return std::nullopt;
    }
    Files.push_back(std::filesystem::absolute(Arg).lexically_normal().string());
  }
  if (Files.empty()) {
    std::cerr << "velmora: --headless needs at least one FILE\n\n" << HeadlessUsage();
    return std::nullopt;
  }
  // As in the window, a name without a file adds nothing; here it is worth a word.
  for (const std::string& File : Files)
    if (!FileExists(File))
      std::cerr << "velmora: no file " << File << ", it adds no site\n";
  return Files;
}

// Imports AFiles and searches them until the run ends; the exit status.
int SearchList(TRunControl& AControl, THeadlessView& AView, const std::vector<std::string>& AFiles)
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
    std::_Exit(1);
  });

  try {
    AControl.Import(AFiles);
  } catch (const std::exception& E) {
    std::cerr << "velmora: " << E.what() << '\n';
    return 2;
  }
  // A signal during the import stops the run before it starts.
  if (!AControl.StopRequested()) {
    AControl.Start();
    if (AControl.RunUnderWay())
      QCoreApplication::exec();
  }
  PrintSummary(AControl);
  return ExitCode;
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
         "  stderr: progress, \"线程N: text\" per worker; byte counts about once a second.\n"
         "  Control bytes of addresses and texts are shown as %XX.\n"
         "  exit status: 0 done, 1 stopped by SIGINT/SIGTERM (running sites finish first;\n"
         "               a second signal ends at once), 2 usage error or a file that cannot\n"
         "               be read.\n";
}

int RunHeadless(const std::vector<std::string>& AArgs)
{
  const auto Files = ParseArguments(AArgs);
  if (!Files)
    return 2;
  THeadlessView View;
  TRunControl Control(View);
  Control.StartUp(ProgramDirs());
  int Result;
  try {
    Result = SearchList(Control, View, *Files);
  } catch (const std::system_error& E) {
    std::cerr << "velmora: " << E.what() << '\n';
    return 2;
  }
  // Workers that ended last are still waiting for their deferred deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return Result;
}
