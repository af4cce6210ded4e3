// Servers that misbehave on purpose, each against a whole run: the hostile site gets its
// verdict within the worker's time limits and with bounded memory, and the well-behaved site
// beside it in the same list is searched as usual.

#include "control/runcontrol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/procstat.h"
#include "tests/recordingview.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"

namespace {

using namespace std::chrono_literals;
using TServe = std::function<void(const TTestRequest&, TTestConnection&)>;

const std::string NotHttp = "服务器的回复不符合 HTTP 格式.";
const std::string HeaderTooBig = "服务器回复的头部超过 16384 字节.";

// Shorter than the program's 3000 ms and 60 s, long enough that a byte every 2 s keeps the
// body's idle limit from ever running out: only the request limit can end such a reply.
THttpLimits SuiteLimits()
{
  THttpLimits Limits;
  Limits.StatusLine = Limits.Headers = 1000ms;
  Limits.Request = 4500ms;
  return Limits;
}
const std::string RequestTimeout = "请求超时 (4500 毫秒).";

// Sends AFirst, then APiece again and again (pausing APause between) until the client gives
// up or ATotal bytes are out.
TServe Endless(std::string AFirst, std::string APiece, std::chrono::milliseconds APause = 0ms,
               std::size_t ATotal = SIZE_MAX)
{
  return [=](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(AFirst);
    for (std::size_t Sent = AFirst.size(); Sent < ATotal && !AConnection.Closed(); Sent += APiece.size()) {
      if (!AConnection.Wait(APause))
        return;
      AConnection.Send(APiece);
    }
    AConnection.Close();
  };
}

TServe Once(std::string AReply, bool AReset = false)
{
  return [=](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(AReply);
    if (AReset) {
      AConnection.Wait(50ms);
      AConnection.Reset();
    } else {
      AConnection.Close();
    }
  };
}

struct THostileCase {
  const char* Name;
  TServe Serve;                      // every request to the hostile server
  std::string HomePath;              // the hostile site's address on it
  TSiteState Verdict;
  std::vector<std::string> Status;   // the hostile worker's last status text is one of these
  std::chrono::milliseconds Within;  // its whole search, both home-page attempts included
  int Requests = -1;                 // requests the hostile server must see; -1: any number
};

class Hostile : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_TRUE(WaitUntil([&] { return Control.RunningWorkers() == 0; }, 120s)); }

  // Runs the list [hostile site, well-behaved site] and checks both verdicts, the hostile
  // worker's last status text, its time and the growth of the peak resident size.
  void RunCase(const THostileCase& ACase, int64_t AMemoryBoundKb)
  {
    SCOPED_TRACE(ACase.Name);
    TTestServer Server(ACase.Serve);
    Server.KeepRequests(false);
    TSiteFarm Good;
    Good.Page("/", "<p>write to info@good.test</p>");
    Control.ClearList();
    View = {};
    Control.AddSite(Server.Url(ACase.HomePath));
    Control.AddSite(Good.Url("/"));
    CurrentId = 0;

    const int64_t Before = ResidentKb();
    const bool CanMeasure = ResetPeakResident();
    const auto Begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunToEnd(Control, View, ACase.Within + 10s));
    const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Begin);
    const int64_t GrowthKb = PeakResidentKb() - Before;

    EXPECT_EQ(View.Verdicts, (std::map<int, TSiteState>{{0, ACase.Verdict}, {1, ssHomeFound}}));
    EXPECT_EQ(CurrentId, 2);
    EXPECT_LE(Took, ACase.Within);
    const auto& Texts = View.Lines[0].Texts;
    ASSERT_FALSE(Texts.empty());
    EXPECT_NE(std::find(ACase.Status.begin(), ACase.Status.end(), Texts.back()), ACase.Status.end())
      << "last status: " << Texts.back();
    if (ACase.Requests >= 0) {
      EXPECT_EQ(Server.RequestCount(), ACase.Requests);
    }
    std::cout << "[ figures  ] " << ACase.Name << ": " << Took.count() << " ms, peak resident +"
              << (CanMeasure ? std::to_string(GrowthKb / 1024) + " MB" : std::string("?")) << '\n';
    if (CanMeasure && !SanitizedBuild) {
      EXPECT_LE(GrowthKb, AMemoryBoundKb) << "peak resident size grew by " << GrowthKb << " kB";
    }
  }

  TTempDir Tmp;
  TGlobalsGuard Globals{Tmp.Dir(), FastTimings(SuiteLimits())};
  TRecordingView View;
  TRunControl Control{View};
};

// Replies that end at once, by a limit on bytes or by the server.
TEST_F(Hostile, MalformedReplies)
{
  const std::string Chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string Header = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  const std::string Line(64 * 1024, 'a');
  std::string Garbage;
  for (int I = 0; I < 4096; ++I)
    Garbage += static_cast<char>((I * 7919 + 13) % 256);
  const THostileCase Cases[] = {
    {"endless headers", Endless("HTTP/1.1 200 OK\r\n", "X-Header: some value\r\n"), "/", ssFailed,
     {HeaderTooBig}, 2s},
    {"a header line of 8 MB", Endless("HTTP/1.1 200 OK\r\nX-Long: ", Line, 0ms, 8 << 20), "/", ssFailed,
     {HeaderTooBig}, 2s},
    {"a status line that never ends", Endless("HTTP/1.1 200 OK ", Line), "/", ssFailed, {HeaderTooBig}, 2s},
    {"chunk size overflow", Once(Chunked + "FFFFFFFFFFFFFFFFFFFFFFFF\r\nx"), "/", ssFailed,
     {"服务器发送的网页内容不符合 HTTP 格式."}, 2s},
    {"reset in the middle of the body", Once(Header + std::string(50000, 'x'), true), "/", ssFailed,
     {"Socket 错误: # 104\r\nConnection reset by peer."}, 2s},
    {"binary garbage", Once(Garbage), "/", ssFailed, {NotHttp}, 2s},
    {"HTTP/0.9 reply without a status line", Once("<html><body>old server</body></html>"), "/",
     ssFailed, {NotHttp}, 2s},
  };
  for (const THostileCase& Case : Cases)
    RunCase(Case, 16 * 1024);
}

// Replies that real servers send and a client must take: interim 1xx replies before the final
// one, and a status line without its reason phrase.
TEST_F(Hostile, RepliesOfRealServers)
{
  const std::string Page = "Content-Length: 3\r\n\r\na@b";
  const THostileCase Cases[] = {
    {"100 Continue and 103 Early Hints first",
     Once("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
          "HTTP/1.1 200 OK\r\n" + Page),
     "/", ssHomeFound, {"取毕"}, 2s, 1},
    {"no reason phrase", Once("HTTP/1.1 200\r\n" + Page), "/", ssHomeFound, {"取毕"}, 2s, 1},
    {"an empty reason phrase", Once("HTTP/1.1 200 \r\n" + Page), "/", ssHomeFound, {"取毕"}, 2s, 1},
  };
  for (const THostileCase& Case : Cases)
    RunCase(Case, 16 * 1024);
}

// Replies that keep the worker busy: only the request limit ends them.
TEST_F(Hostile, EndlessReplies)
{
  const THostileCase Cases[] = {
    // Each one-byte chunk is a transfer of its own, with its events handed to the main thread;
    // the cut-off (all chunks together) or the request limit ends the reply, whichever first.
    {"endless tiny chunks", Endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n"),
     "/", ssFailed, {RequestTimeout, ""}, 2 * 4500ms + 2s},
    {"one byte every 2 s", Endless("HTTP/1.1 200 OK\r\n\r\n", "x", 2s), "/", ssFailed,
     {RequestTimeout}, 2 * 4500ms + 2s},
  };
  for (const THostileCase& Case : Cases)
    RunCase(Case, 16 * 1024);
}

// Home pages that send the worker down a long list of links.
TEST_F(Hostile, LinkLists)
{
  TBoundPort Dead;
  std::string ToDeadPort;
  for (int I = 0; I < 1000; ++I)
    ToDeadPort += "<a href=" + Dead.Url("/p" + std::to_string(I) + ".htm") + ">\n";
  // Five bytes per target is the least a target costs: 61000 fill the 307200-byte page.
  const int Fitting = SanitizedBuild ? 5000 : 61000;
  std::string Empty;
  for (int I = 0; I < Fitting; ++I)
    Empty += "href=";
  std::string Hundred;
  for (int I = 0; I < 100000; ++I)
    Hundred += "<a href=/" + std::to_string(I) + ">";

  const auto Site = [](std::string AHome) -> TServe {
    return [AHome = std::move(AHome)](const TTestRequest& ARequest, TTestConnection& AConnection) {
      AConnection.Send(ARequest.Target == "/d/index.htm" ? HttpReply(200, "OK", AHome)
                                                         : HttpReply(200, "OK", "no address here"));
    };
  };
  const THostileCase Cases[] = {
    {"a thousand links to a port where nothing listens", Site(ToDeadPort), "/d/index.htm", ssFailed,
     {"Socket 错误: # 111\r\nConnection refused."}, 30s},
    // Every target is fetched, on the one kept connection: the base path, "/" and nothing.
    {"the most empty targets a page can hold", Site(Empty), "/d/index.htm", ssNotFound, {"取毕"},
     SanitizedBuild ? 120s : 60s, Fitting + 1},
    // 100,000 targets need more than the page limit: the home page itself fails.
    {"a list of 100,000 targets", Site(Hundred), "/d/index.htm", ssFailed, {""}, 5s, 2},
  };
  for (const THostileCase& Case : Cases)
    RunCase(Case, 32 * 1024);
}

} // namespace
