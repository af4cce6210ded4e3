// Soak: the headless run over 2,000 local sites with every kind of outcome goes to its end with
// a flat resident size, and leaves no thread or open file behind. The sites are served by a
// child process, so that only the run's own threads, files and memory are counted here. Plain
// build only: sanitizers change every one of these figures.

#include "headless/headlessrun.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/httpclient.h"
#include "search/thgetweb.h"
#include "settings/funsorq.h"
#include "tests/childprocess.h"
#include "tests/harness.h"
#include "tests/procstat.h"
#include "tests/testserver.h"
#include "tests/tempdir.h"

namespace {

using namespace std::chrono_literals;

constexpr int SiteCount = 2000;

// Site i by i % 10: two of each verdict with an address, two without, four ways to fail (not
// found, refused, a server that says nothing or nonsense, a page over the limit).
std::string KindReply(int AIndex, const std::string& APage, TTestConnection& AConnection)
{
  const std::string Name = std::to_string(AIndex);
  switch (AIndex % 10) {
  case 0:
  case 1: return HttpReply(200, "OK", "<p>home " + Name + ": boss@site.test</p>");
  case 2: return APage.empty() ? HttpReply(200, "OK", "<a href=a.htm><a href=m.htm>")
                               : HttpReply(200, "OK", APage == "m.htm" ? "me@site.test" : "none");
  case 3: return APage.empty() ? ChunkedReply({"<a href=", "/s" + Name + "/m.htm>"})
                               : ChunkedReply({"mail ", "me@site.test"});
  case 4:
  case 5: return APage.empty() ? HttpReply(200, "OK", "<a href=n.htm>") : HttpReply(200, "OK", "nothing");
  case 6: return HttpReply(404, "Not Found", "gone");
  case 8:
    if (AIndex / 10 % 3 == 0) {
      AConnection.Wait(2s); // says nothing until the worker gives up
      return "";
    }
    return AIndex / 10 % 3 == 1 ? std::string("\x01\x02 garbage\r\n\r\n") : "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\npartial";
  default: return HttpReply(200, "OK", std::string(310000, 'x'));
  }
}

// Serves the sites from a child process until the parent closes the pipe; gives the port.
class TServerProcess {
public:
  TServerProcess()
  {
    int ToParent[2], FromParent[2];
    EXPECT_EQ(::pipe(ToParent), 0);
    EXPECT_EQ(::pipe(FromParent), 0);
    FChild = ::fork();
    EXPECT_GE(FChild, 0) << "fork failed";
    if (FChild == 0) {
      ::close(ToParent[0]);
      ::close(FromParent[1]);
      TTestServer Server([](const TTestRequest& ARequest, TTestConnection& AConnection) {
        const size_t Slash = ARequest.Target.find('/', 1);
        const int Index = std::stoi(ARequest.Target.substr(2, Slash - 2));
        const std::string Reply = KindReply(Index, ARequest.Target.substr(Slash + 1), AConnection);
        AConnection.Send(Reply);
        if (Reply.find("partial") != std::string::npos)
          AConnection.Close();
      });
      Server.KeepRequests(false);
      const uint16_t Port = Server.Port();
      [[maybe_unused]] ssize_t Written = ::write(ToParent[1], &Port, sizeof Port);
      char Byte;
      while (::read(FromParent[0], &Byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ToParent[1]);
    ::close(FromParent[0]);
    FToChild = FromParent[1];
    EXPECT_EQ(::read(ToParent[0], &FPort, sizeof FPort), static_cast<ssize_t>(sizeof FPort));
    ::close(ToParent[0]);
  }
  ~TServerProcess()
  {
    ::close(FToChild);
    if (FChild > 0 && SignalChild(FChild, SIGKILL))
      ::waitpid(FChild, nullptr, 0);
  }
  uint16_t Port() const { return FPort; }

private:
  pid_t FChild = -1;
  int FToChild = -1;
  uint16_t FPort = 0;
};

struct TSample {
  double Seconds;
  int64_t ResidentKb;
  int64_t Threads;
  int Fds;
};

// Sends stdout and stderr to files while it lives.
class TRedirect {
public:
  TRedirect(const std::string& AOut, const std::string& AErr)
  {
    std::fflush(nullptr);
    std::cout.flush();
    FOut = ::dup(1);
    FErr = ::dup(2);
    const int Out = ::open(AOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int Err = ::open(AErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(Out, 1);
    ::dup2(Err, 2);
    ::close(Out);
    ::close(Err);
  }
  ~TRedirect()
  {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::dup2(FOut, 1);
    ::dup2(FErr, 2);
    ::close(FOut);
    ::close(FErr);
  }

private:
  int FOut, FErr;
};

TEST(Soak, TwoThousandSitesFlatMemoryNoLeaks)
{
  if (SanitizedBuild)
    GTEST_SKIP() << "figures only mean something in the plain build";
  TServerProcess Sites;
  TTempDir Tmp;
  // A port bound but not listening refuses every connection.
  const TBoundPort Dead;
  const std::string Refused = Dead.Url("/s");
  const std::string Served = "http://127.0.0.1:" + std::to_string(Sites.Port()) + "/s";
  std::string List;
  for (int I = 0; I < SiteCount; ++I)
    List += "<a href=" + (I % 10 == 7 ? Refused : Served) + std::to_string(I) + "/>\n";
  SaveTextFile(List, Tmp.File("soak.htm"));

  THttpLimits Limits;
  Limits.StatusLine = Limits.Headers = Limits.BodyIdle = 300ms;
  const TGlobalsGuard Globals("", FastTimings(Limits));

  const int64_t ThreadsBefore = ThreadCount();
  const int FdsBefore = OpenFdCount();
  std::vector<TSample> Samples;
  std::atomic<bool> Done{false};
  const auto Begin = std::chrono::steady_clock::now();
  std::thread Sampler([&] {
    while (!Done) {
      Samples.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count(),
                         ResidentKb(), ThreadCount() - 1, OpenFdCount()});
      std::this_thread::sleep_for(100ms);
    }
  });
  int ExitCode;
  {
    TRedirect Quiet(Tmp.File("out.txt"), Tmp.File("err.txt"));
    ExitCode = RunHeadless({Tmp.File("soak.htm")});
  }
  Done = true;
  Sampler.join();
  const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count();

  // Worker threads end just after their end handler: give them a moment.
  const auto Settle = std::chrono::steady_clock::now() + 5s;
  while (ThreadCount() > ThreadsBefore && std::chrono::steady_clock::now() < Settle)
    std::this_thread::sleep_for(10ms);
  const int64_t ThreadsAfter = ThreadCount();
  const int FdsAfter = OpenFdCount();

  EXPECT_EQ(ExitCode, 0);
  std::map<std::string, int> States;
  std::ifstream Out(Tmp.File("out.txt"));
  std::string Line;
  while (std::getline(Out, Line))
    if (const size_t Tab = Line.find("\tss"); Tab != std::string::npos)
      ++States[Line.substr(Tab + 1, Line.find('\t', Tab + 1) - Tab - 1)];
  EXPECT_EQ(States, (std::map<std::string, int>{{"ssHomeFound", 400}, {"ssOtherFound", 400},
                                                {"ssNotFound", 400}, {"ssFailed", 800}}));
  EXPECT_EQ(LoadTextFile(Tmp.Dir() + "soak/ORQoption.ini"), "[option]\ncurrentid=2000\nlist=soak.htm\n");

  // The resident size over the run, and the largest in its first and last thirds.
  ASSERT_GE(Samples.size(), 6u);
  int64_t FirstThird = 0, LastThird = 0, MaxThreads = 0;
  int MaxFds = 0;
  std::ostringstream Curve;
  const size_t Count = Samples.size();
  for (size_t I = 0; I < Count; ++I) {
    const TSample& S = Samples[I];
    if (I < Count / 3)
      FirstThird = std::max(FirstThird, S.ResidentKb);
    if (I >= Count * 2 / 3)
      LastThird = std::max(LastThird, S.ResidentKb);
    MaxThreads = std::max(MaxThreads, S.Threads);
    MaxFds = std::max(MaxFds, S.Fds);
    if (I % std::max<size_t>(1, Count / 10) == 0)
      Curve << ' ' << std::fixed << std::setprecision(1) << S.Seconds << "s:" << S.ResidentKb / 1024 << "MB";
  }
  std::cout << "[ figures  ] " << SiteCount << " sites in " << static_cast<int>(Took) << " s; resident" << Curve.str()
            << "; peak " << PeakResidentKb() / 1024 << " MB\n"
            << "[ figures  ] threads " << ThreadsBefore << " before, at most " << MaxThreads << " during, "
            << ThreadsAfter << " after; open files " << FdsBefore << " before, at most " << MaxFds
            << " during, " << FdsAfter << " after\n";
  EXPECT_LE(LastThird, FirstThird + 8 * 1024) << "the resident size grows over the run";
  EXPECT_LE(ThreadsAfter, ThreadsBefore);
  EXPECT_LE(MaxThreads, ThreadsBefore + SlotCount + 2);
  // The headless run keeps its signal pipe open for the life of the process: two descriptors.
  EXPECT_LE(FdsAfter, FdsBefore + 2);
  // Each running worker holds its socket and its client's few event descriptors; 2,000 sites
  // would need thousands if they leaked.
  EXPECT_LE(MaxFds, FdsBefore + 6 * SlotCount);
}

} // namespace
