#include "search/thgetweb.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include <QPointer>

#include <gtest/gtest.h>

#include "platform/bytetext.h"
#include "platform/fileio.h"
#include "search/workerthreads.h"
#include "settings/funsorq.h"
#include "tests/harness.h"
#include "tests/procstat.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"

namespace {

// A worker line that records what the worker shows, and checks it is only touched on the main
// thread.
class TRecorder : public TStatusLine, public TProgressBar {
public:
  void SetText(const std::string& AText) override
  {
    EXPECT_TRUE(OnMainThread());
    Texts.push_back(AText);
    Events.push_back("text " + AText);
  }
  void SetPosition(int32_t APosition) override
  {
    EXPECT_TRUE(OnMainThread());
    Position = APosition;
    Events.push_back("pos " + std::to_string(APosition));
  }
  void SetMax(int32_t AMax) override
  {
    EXPECT_TRUE(OnMainThread());
    MaxValue = AMax;
    Events.push_back("max " + std::to_string(AMax));
    // The maximum is the last of a hand-off's three steps.
    Shown.push_back({Texts.empty() ? "" : Texts.back(), Position, MaxValue});
  }
  int32_t Max() const override
  {
    EXPECT_TRUE(OnMainThread());
    return MaxValue;
  }

  struct TState {
    std::string Text;
    int32_t Position;
    int32_t Max;
    bool operator==(const TState&) const = default;
  };

  std::vector<std::string> Texts;
  std::vector<std::string> Events;
  std::vector<TState> Shown;  // the line after each hand-off
  int32_t Position = 0;
  int32_t MaxValue = 100;
};

void PrintTo(const TRecorder::TState& AState, std::ostream* AOut)
{
  *AOut << '"' << AState.Text << "\" pos " << AState.Position << " max " << AState.Max;
}

// Worker timings whose line changes are handed off as they come (AFrame 0), or at most once a
// frame of AFrame on AClock.
TWorkerTimings PacedTimings(std::chrono::milliseconds AFrame, TWorkerTimings::TClock AClock = &std::chrono::steady_clock::now)
{
  TWorkerTimings Timings = FastTimings();
  Timings.Frame = AFrame;
  Timings.Clock = std::move(AClock);
  return Timings;
}

class Worker : public ::testing::Test {
protected:

  // Runs one worker to its end and gives the state word it left in its slot.
  std::string Run(const std::string& AUrl, int ASlot = 3)
  {
    Slots[static_cast<size_t>(ASlot)] = trecord{1, AUrl, "", ""};
    bool Ended = false;
    QPointer<tgetweb> W = new tgetweb(AUrl, &Line, &Line, ASlot, "ORQ7.htm", [&](tgetweb* AWorker) {
      EXPECT_TRUE(OnMainThread());
      EXPECT_EQ(AWorker->Slot(), ASlot);
      Ended = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return Ended && W.isNull(); }, std::chrono::seconds(60)));
    return Slots[static_cast<size_t>(ASlot)].State;
  }

  std::string Saved() const { return LoadTextFile(Tmp.File("ORQ7.htm")); }

  TTempDir Tmp;
  TGlobalsGuard Globals{Tmp.Dir()};
  TSiteFarm Farm;
  TRecorder Line;
};

TEST(ValidFilter, Table)
{
  struct {
    const char* Text;
    const char* Shown;
  } const Cases[] = {
    {"Invalid argument.", ""}, {"valid", "valid"},   {"xvalid", "xvalid"}, {"xxvalid", ""},
    {"VALID invalid", "VALID invalid"},               {"404 Not Found", "404 Not Found"},
    {"Socket 错误: # 22\r\nInvalid argument.", ""},   {"", ""},
  };
  for (const auto& Case : Cases) {
    std::string Text = Case.Text;
    ApplyValidFilter(Text);
    EXPECT_EQ(Text, Case.Shown) << Case.Text;
  }
}

// The walk over one site: the home page, then its links in order, failures and pages without
// "@" passed over, up to the first page with "@", which is saved as received and ends the walk.
TEST_F(Worker, WalkEndsAtTheFirstPageWithAnAddress)
{
  const std::string Home = "<a href=/x.htm>x</a> <script>var m='a' + '@' + 'b';</script>";
  struct {
    const char* Name;
    std::map<std::string, std::string> Pages;  // by target; any other gets 404
    const char* State;
    std::string Saved;  // "" where no page is saved
    std::vector<std::string> Targets;
    const char* Shown;  // a text the line showed on the way, or nullptr
    const char* Last;   // the line's last text, or nullptr
  } const Cases[] = {
    {"address on the home page", {{"/", Home}}, "email", Home, {"/"}, nullptr, nullptr},
    {"home page alone", {{"/", "<p>no links, no address</p>"}}, "get", "", {"/"}, nullptr, nullptr},
    {"address on a linked page",
     {{"/", "<a href=/gone.htm>1</a><a href='Plain.htm'>2</a><a href=\"/Mail.htm\">3</a><a href=/never.htm>4</a>"},
      {"/plain.htm", "nothing"},
      {"/mail.htm", "write to INFO@A.TEST"}},
     "semail", "write to INFO@A.TEST", {"/", "/gone.htm", "/plain.htm", "/mail.htm"}, "404 Not Found", nullptr},
    {"last link fails", {{"/", "<a href=/ok.htm>1</a><a href=/gone.htm>2</a>"}, {"/ok.htm", "fine"}}, "bad", "",
     {"/", "/ok.htm", "/gone.htm"}, nullptr, "404 Not Found"},
    {"home page begins with the address", {{"/", "@ <a href=/x.htm>"}}, "email", "@ <a href=/x.htm>", {"/"},
     nullptr, nullptr},
    {"linked page begins with the address", {{"/", "<a href=/m.htm>"}, {"/m.htm", "@m"}}, "semail", "@m",
     {"/", "/m.htm"}, nullptr, nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSiteFarm Site;
    for (const auto& [Target, Page] : Case.Pages)
      Site.Page(Target, Page);
    Line = {};
    std::filesystem::remove(Tmp.File("ORQ7.htm"));
    EXPECT_EQ(Run(Site.Url("/")), Case.State);
    if (Case.Saved.empty()) {
      EXPECT_FALSE(FileExists(Tmp.File("ORQ7.htm")));
    } else {
      EXPECT_EQ(Saved(), Case.Saved + "\r\n");
    }
    EXPECT_EQ(Site.Targets(), Case.Targets);
    if (Case.Shown) {
      EXPECT_NE(std::find(Line.Texts.begin(), Line.Texts.end(), Case.Shown), Line.Texts.end());
    }
    if (Case.Last) {
      ASSERT_FALSE(Line.Texts.empty());
      EXPECT_EQ(Line.Texts.back(), Case.Last);
    }
  }
}

// How each kind of target becomes the next page's address.
TEST_F(Worker, LinkTargetsResolveAgainstTheSite)
{
  const std::string Other = Farm.Url("/other/");
  Farm.Page("/d/index.htm", "<a href=p.htm> <a href=/p.htm> <a href=#top> <a href=>"
                            "<a href=r.htm><a href=r.htm><a href=r.htm> <a href='" + Other + "'>");
  EXPECT_EQ(Run(Farm.Url("/d/index.htm")), "bad");
  EXPECT_EQ(Farm.Targets(), (std::vector<std::string>{"/d/index.htm", "/d/p.htm", "/p.htm", "/d/",
                                                      "/d/", "/d/r.htm", "/d/r.htm", "/d/r.htm",
                                                      "/other/"}));
}

// Bytes of a link that cannot stand in a request line are encoded; nothing reaches the
// server as a header of its own.
TEST_F(Worker, LinkCannotInjectIntoTheRequest)
{
  Farm.Page("/", "<a href=/a\r\nX-Evil:\t1\xE9>");
  Run(Farm.Url("/"));
  auto Requests = Farm.Server().Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[1].Target, "/a%0D%0Ax-evil:%091%E9");
  for (const auto& [Name, Value] : Requests[1].Headers)
    EXPECT_NE(LowerCase(Name), "x-evil");
}

// A failed home page is tried again over HTTP/1.0 after the pause, and every later request of
// the worker stays on HTTP/1.0.
TEST_F(Worker, RetryOverHttp10AfterPause)
{
  std::atomic<int> HomeAsked{0};
  TTestServer Server([&](const TTestRequest& ARequest, TTestConnection& AConnection) {
    if (ARequest.Target == "/" && HomeAsked++ == 0)
      AConnection.Send(HttpReply(500, "Internal Server Error", "down"));
    else if (ARequest.Target == "/")
      AConnection.Send(HttpReply(200, "OK", "<a href=/m.htm>"));
    else
      AConnection.Send(HttpReply(200, "OK", "me@there"));
  });
  EXPECT_EQ(Run(Server.Url("/")), "semail");
  auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 3u);
  EXPECT_EQ(Requests[0].Version, "HTTP/1.1");
  EXPECT_EQ(Requests[1].Version, "HTTP/1.0");
  EXPECT_EQ(Requests[2].Version, "HTTP/1.0");
  EXPECT_NE(std::find(Line.Texts.begin(), Line.Texts.end(), "5秒种后再试一次"), Line.Texts.end());
}

// The real pause: a home page that fails twice ends in "bad" no sooner than five seconds, with
// the second error on the status line.
TEST_F(Worker, HomePageFailingTwiceWaitsFiveSeconds)
{
  tgetweb::SetTimingsForTests(TWorkerTimings{});
  Farm.Raw("/", HttpReply(503, "Service Unavailable", "busy"));
  auto Begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(Farm.Url("/")), "bad");
  EXPECT_GE(std::chrono::steady_clock::now() - Begin, std::chrono::milliseconds(5000));
  EXPECT_EQ(Line.Texts.back(), "503 Service Unavailable");
  EXPECT_EQ(Farm.Targets().size(), 2u);
}

// One GET's progress: the connection's status texts, the size, the running count and the end,
// every change shown as it comes.
TEST_F(Worker, ProgressOfOneRequest)
{
  tgetweb::SetTimingsForTests(PacedTimings(std::chrono::milliseconds(0)));
  const std::string Body(50000, 'x');
  TTestServer Server([&](const TTestRequest&, TTestConnection& AConnection) {
    std::string Reply = HttpReply(200, "OK", Body, "Connection: close\r\n");
    size_t HeaderEnd = Reply.find("\r\n\r\n") + 4;
    AConnection.Send(Reply.substr(0, HeaderEnd));
    QThread::msleep(50);
    for (size_t At = HeaderEnd; At < Reply.size(); At += 10000) {
      AConnection.Send(Reply.substr(At, 10000));
      QThread::msleep(20);
    }
    AConnection.Close();
  });
  EXPECT_EQ(Run(Server.Url("/")), "get");
  const std::string Address = "127.0.0.1";
  std::vector<std::string> Expected = {"正在连接： " + Address + ".", "连接上.", "网页大小:50000字节"};
  ASSERT_GE(Line.Texts.size(), Expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(Line.Texts.begin(), Line.Texts.begin() + 3), Expected);
  EXPECT_EQ(Line.Texts[3].rfind("已取", 0), 0u) << Line.Texts[3];
  EXPECT_NE(std::find(Line.Texts.begin(), Line.Texts.end(), "已取50000字节/共50000字节"), Line.Texts.end());
  EXPECT_NE(std::find(Line.Texts.begin(), Line.Texts.end(), "取毕"), Line.Texts.end());
  // The work end puts the bar back to 0.
  auto End = std::find(Line.Events.begin(), Line.Events.end(), "text 取毕");
  ASSERT_NE(End, Line.Events.end());
  EXPECT_EQ(*(End + 1), "pos 0");
}

// 307200 bytes is a page; one byte more fails both home-page attempts with an empty message.
TEST_F(Worker, PageLimit)
{
  Farm.Page("/fits", std::string(307200, 'a'));
  EXPECT_EQ(Run(Farm.Url("/fits")), "get");
  Line.Texts.clear();
  Farm.Page("/big", std::string(307201, 'a') + "@");
  EXPECT_EQ(Run(Farm.Url("/big")), "bad");
  EXPECT_EQ(Line.Texts.back(), "");
  EXPECT_FALSE(FileExists(Tmp.File("ORQ7.htm")));

  // The body after its header, every byte counted: a count of 307200 passes, 307201 fails.
  TTestServer Server([](const TTestRequest& ARequest, TTestConnection& AConnection) {
    const std::string Reply = HttpReply(200, "OK", std::string(ARequest.Target == "/fits" ? 307200 : 307201, 'a'));
    const size_t HeaderEnd = Reply.find("\r\n\r\n") + 4;
    AConnection.Send(Reply.substr(0, HeaderEnd));
    AConnection.Wait(std::chrono::milliseconds(30));
    AConnection.Send(Reply.substr(HeaderEnd));
  });
  EXPECT_EQ(Run(Server.Url("/fits")), "get");
  EXPECT_EQ(Run(Server.Url("/over")), "bad");
}

// A page with "@" that cannot be written is no result: the site fails and says why.
TEST_F(Worker, UnwritablePageCountsAsFailed)
{
  SaveDir.Set(Tmp.Dir() + "gone/");
  Farm.Page("/", "a@b");
  EXPECT_EQ(Run(Farm.Url("/")), "bad");
  EXPECT_NE(Line.Texts.back().find("ORQ7.htm"), std::string::npos) << Line.Texts.back();
}

// Each kind of transfer leaves the line as it leaves it when every change is shown: the text,
// the bar's position and its maximum. On a clock that stands still only the first change and
// those that end a request (its last change, the count that cut a page off, the retry notice,
// the failure) are handed off.
TEST_F(Worker, PacedLineSettlesAsWhenEveryChangeIsShown)
{
  const std::string Page(50000, 'x');
  std::atomic<int> Asked{0};
  TTestServer Server([&](const TTestRequest& ARequest, TTestConnection& AConnection) {
    const int Request = Asked++;
    if (ARequest.Target == "/sized") {
      AConnection.Send(HttpReply(200, "OK", Page));
    } else if (ARequest.Target == "/unsized") {
      AConnection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      for (size_t At = 0; At < Page.size(); At += 5000) {
        AConnection.Send(Page.substr(At, 5000));
        AConnection.Wait(std::chrono::milliseconds(1));
      }
      AConnection.Close();
    } else if (ARequest.Target == "/chunked") {
      AConnection.Send(ChunkedReply({Page.substr(0, 20000), Page.substr(0, 7), Page}));
    } else if (ARequest.Target == "/cut" || ARequest.Target == "/big") {
      AConnection.Send(HttpReply(200, "OK", std::string(ARequest.Target == "/cut" ? 307201 : 400000, 'a')));
    } else if (ARequest.Target == "/retried" && Request % 2 == 1) {
      AConnection.Send(HttpReply(200, "OK", Page));
    } else {
      AConnection.Send(HttpReply(404, "Not Found", "gone"));
    }
  });
  struct {
    const char* Target;
    const char* State;
    size_t PacedHandOffs;  // on a clock that stands still
  } const Cases[] = {
    {"/sized", "get", 2},    {"/unsized", "get", 2}, {"/chunked", "get", 2},
    {"/cut", "bad", 5},      {"/big", "bad", 5},     {"/failed", "bad", 3},
    {"/retried", "get", 3},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Target);
    Asked = 0;
    Line = {};
    tgetweb::SetTimingsForTests(PacedTimings(std::chrono::milliseconds(0)));
    EXPECT_EQ(Run(Server.Url(Case.Target)), Case.State);
    ASSERT_FALSE(Line.Shown.empty());
    const TRecorder::TState EveryChange = Line.Shown.back();
    const size_t Changes = Line.Shown.size();

    Asked = 0;
    Line = {};
    tgetweb::SetTimingsForTests(PacedTimings(std::chrono::milliseconds(16),
                                             [] { return std::chrono::steady_clock::time_point{}; }));
    EXPECT_EQ(Run(Server.Url(Case.Target)), Case.State);
    ASSERT_FALSE(Line.Shown.empty());
    EXPECT_EQ(Line.Shown.back(), EveryChange);
    EXPECT_EQ(Line.Shown.size(), Case.PacedHandOffs) << "of " << Changes << " changes";
  }
}

// Thousands of tiny chunks, each a transfer with its begin, count and end: with a frame of
// 16 ms on a clock that moves 1 ms at each change, at most one hand-off in 16 changes.
TEST_F(Worker, BurstOfWorkEventsMakesOneHandOffAFrame)
{
  std::string Reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int I = 0; I < 3000; ++I)
    Reply += "1\r\nc\r\n";
  Farm.Raw("/", Reply + "0\r\n\r\n");
  std::atomic<int64_t> Ticks{0};
  tgetweb::SetTimingsForTests(PacedTimings(std::chrono::milliseconds(16), [&Ticks] {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(Ticks++));
  }));
  const uint64_t Before = THandOff::Count();
  EXPECT_EQ(Run(Farm.Url("/")), "get");
  const auto HandOffs = static_cast<int64_t>(THandOff::Count() - Before);
  EXPECT_GE(Ticks, 2 * 3000);
  // One a frame, and the request's last change.
  EXPECT_LE(HandOffs, Ticks / 16 + 2);
  EXPECT_EQ(Line.Shown.back(), (TRecorder::TState{"取毕", 0, 1}));
}

// The pace is the line's: a worker that follows another on its slot within the frame holds
// its first change too; a worker on another slot does not.
TEST_F(Worker, NextWorkerOfASlotKeepsItsLinesPace)
{
  Farm.Page("/", std::string(50000, 'x'));
  tgetweb::SetTimingsForTests(PacedTimings(std::chrono::milliseconds(16),
                                           [] { return std::chrono::steady_clock::time_point{}; }));
  for (const auto& [Slot, HandOffs] : {std::pair{3, 2u}, {3, 1u}, {4, 2u}}) {
    Line = {};
    EXPECT_EQ(Run(Farm.Url("/"), Slot), "get");
    EXPECT_EQ(Line.Shown.size(), HandOffs) << "slot " << Slot;
  }
}

// Workers that run one after another run on one kept thread: each ends before the next starts,
// and its thread is free for it by then.
TEST_F(Worker, WorkersOneAfterAnotherShareOneThread)
{
  Farm.Page("/", "none");
  EndWorkerThreads();
  std::set<long> Threads;
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Run(Farm.Url("/")), "get");
    const std::set<long> Now = ThreadsNamed("tgetweb");
    Threads.insert(Now.begin(), Now.end());
  }
  EXPECT_EQ(Threads.size(), 1u);
  EXPECT_EQ(WorkerThreadCount(), 1);
}

// A count held back is never shown after its transfer's end: a page over the client's limit,
// read a piece at a time, on a clock where every other change is due (both ways round).
TEST_F(Worker, HeldCountNeverFollowsItsTransfersEnd)
{
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    const std::string Reply = HttpReply(200, "OK", std::string(400000, 'a'));
    for (size_t At = 0; At < Reply.size() && AConnection.Wait(std::chrono::milliseconds(1)); At += 10000)
      AConnection.Send(Reply.substr(At, 10000));
  });
  for (const int64_t Start : {0, 1}) {
    SCOPED_TRACE(Start);
    Line = {};
    std::atomic<int64_t> Ticks{Start};
    tgetweb::SetTimingsForTests(PacedTimings(std::chrono::milliseconds(2), [&Ticks] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(Ticks++));
    }));
    EXPECT_EQ(Run(Server.Url("/")), "bad");
    // A sized transfer begins with its size: a count after an end and before the next size
    // belongs to the transfer that ended.
    bool Ended = false;
    int Counts = 0;
    for (const TRecorder::TState& State : Line.Shown) {
      if (State.Text == "取毕") {
        Ended = true;
      } else if (State.Text.rfind("网页大小:", 0) == 0) {
        Ended = false;
      } else if (State.Text.rfind("已取", 0) == 0) {
        ++Counts;
        EXPECT_FALSE(Ended) << State.Text << " after its transfer's end";
      }
    }
    EXPECT_GT(Counts, 0);
  }
}

} // namespace
