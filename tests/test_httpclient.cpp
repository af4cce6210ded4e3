#include "platform/httpclient.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/testserver.h"

namespace {

using namespace std::chrono_literals;

const std::string Resolving = "status 正在解析主机名： localhost.";
const std::string Connecting = "status 正在连接： 127.0.0.1.";
const std::string Connected = "status 连接上.";
const std::string Disconnecting = "status 正在断开连接： 127.0.0.1.";
const std::string Disconnected = "status 没有连接.";
const std::string ChunkStarted = "status Chunk Started";
const std::string Graceful = "Connection Closed Gracefully.";
const std::string NotHttp = "服务器的回复不符合 HTTP 格式.";
const std::string BadBody = "服务器发送的网页内容不符合 HTTP 格式.";
const std::string NoError = "(no error)";

using TServe = std::function<void(TTestConnection&)>;

// A server that plays the same script on every request.
struct TScripted {
  explicit TScripted(TServe AServe)
    : Server([Serve = std::move(AServe)](const TTestRequest&, TTestConnection& AConnection) { Serve(AConnection); })
  {
  }
  TTestServer Server;
};

// Sends each piece on its own, pausing between them so that the client reads them apart.
TServe Pieces(std::vector<std::string> APieces, bool ACloseAfter = false,
              std::chrono::milliseconds APause = 50ms)
{
  return [APieces = std::move(APieces), ACloseAfter, APause](TTestConnection& AConnection) {
    for (std::size_t I = 0; I < APieces.size(); ++I) {
      if (I > 0 && !AConnection.Wait(APause))
        return;
      AConnection.Send(APieces[I]);
    }
    if (ACloseAfter)
      AConnection.Close();
  };
}

// Sends APiece again and again until the client gives up.
TServe Endless(std::string AFirst, std::string APiece, std::chrono::milliseconds APause = 0ms)
{
  return [AFirst = std::move(AFirst), APiece = std::move(APiece), APause](TTestConnection& AConnection) {
    AConnection.Send(AFirst);
    while (!AConnection.Closed() && AConnection.Wait(APause))
      AConnection.Send(APiece);
  };
}

std::string HeaderOf(const std::string& AReply)
{
  return AReply.substr(0, AReply.find("\r\n\r\n") + 4);
}

// Records every event as one line, in order: "status TEXT", "begin N", "work N", "end".
class HttpClient : public ::testing::Test {
protected:
  // A new client, so that no connection is kept from the case before.
  THttpClient& Fresh(THttpVersion AVersion = THttpVersion::Http11, const THttpLimits& ALimits = {})
  {
    Client = std::make_unique<THttpClient>();
    Events.clear();
    Client->SetEvents(Recording());
    Client->SetProtocolVersion(AVersion);
    Client->SetLimits(ALimits);
    return *Client;
  }

  THttpEvents Recording()
  {
    return {
      [this](const std::string& AText) { Events.push_back("status " + AText); },
      [this](int64_t ASize) { Events.push_back("begin " + std::to_string(ASize)); },
      [this](int64_t ACount) { Events.push_back("work " + std::to_string(ACount)); },
      [this] { Events.push_back("end"); },
    };
  }

  // The message of the EHttpError that Get throws, or NoError with the body kept.
  std::string ErrorOf(const std::string& AUrl)
  {
    try {
      Body = Client->Get(AUrl);
    } catch (const EHttpError& E) {
      return E.what();
    }
    return NoError;
  }

  std::vector<std::string> Tail(std::size_t ACount) const
  {
    return {Events.end() - static_cast<std::ptrdiff_t>(std::min(ACount, Events.size())), Events.end()};
  }

  static THttpLimits Short()
  {
    THttpLimits Limits;
    Limits.StatusLine = Limits.Headers = Limits.BodyIdle = 200ms;
    return Limits;
  }

  std::unique_ptr<THttpClient> Client;
  std::vector<std::string> Events;
  std::string Body;
};

TEST_F(HttpClient, BodyAndEventsOfOneGet)
{
  const std::string Hello = HttpReply(200, "OK", "hello");
  const std::string Chunked = ChunkedReply({"aaa", "bbbbb"});
  struct {
    const char* Name;
    const char* Host;
    THttpVersion Version;
    TServe Serve;
    std::string Body;
    std::vector<std::string> Events; // after connecting and connected
  } const Cases[] = {
    {"with the header", "127.0.0.1", THttpVersion::Http11, Pieces({Hello}), "hello", {"begin 5", "end"}},
    {"name looked up", "localhost", THttpVersion::Http11, Pieces({Hello}), "hello", {"begin 5", "end"}},
    {"after the header", "127.0.0.1", THttpVersion::Http11,
     Pieces({HeaderOf(HttpReply(200, "OK", "abcdef")), "abc", "def"}), "abcdef",
     {"begin 6", "work 3", "work 6", "end"}},
    {"length unknown", "127.0.0.1", THttpVersion::Http11, Pieces({"HTTP/1.1 200 OK\r\n\r\n", "abc", "def"}, true),
     "abcdef", {"begin 0", "work 3", "work 6", "end", Disconnecting, Disconnected}},
    {"chunks after the header", "127.0.0.1", THttpVersion::Http11,
     Pieces({HeaderOf(Chunked), "3\r\naaa\r\n", "5\r\nbbbbb\r\n", "0\r\n\r\n"}), "aaabbbbb",
     {ChunkStarted, "begin 3", "work 3", "end", "begin 5", "work 5", "end"}},
    {"chunks with the header", "127.0.0.1", THttpVersion::Http11, Pieces({Chunked}), "aaabbbbb",
     {ChunkStarted, "begin 3", "end", "begin 5", "end"}},
    {"server says close", "127.0.0.1", THttpVersion::Http11,
     Pieces({HttpReply(200, "OK", "hello", "Connection: close\r\n")}), "hello",
     {"begin 5", "end", Disconnecting, Disconnected}},
    {"HTTP/1.0", "127.0.0.1", THttpVersion::Http10, Pieces({Hello}), "hello",
     {"begin 5", "end", Disconnecting, Disconnected}},
    {"no content", "127.0.0.1", THttpVersion::Http11, Pieces({"HTTP/1.1 204 No Content\r\n\r\n"}), "",
     {"begin 0", "end"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScripted Site(Case.Serve);
    Fresh(Case.Version);
    ASSERT_EQ(ErrorOf("http://" + std::string(Case.Host) + ":" + std::to_string(Site.Server.Port()) + "/"), NoError);
    EXPECT_EQ(Body, Case.Body);
    std::vector<std::string> Expected = {Connecting, Connected};
    if (Case.Host == std::string("localhost"))
      Expected.insert(Expected.begin(), Resolving);
    Expected.insert(Expected.end(), Case.Events.begin(), Case.Events.end());
    // Where localhost also names ::1, that is tried first and refused: not this test's business.
    std::erase(Events, "status 正在连接： ::1.");
    EXPECT_EQ(Events, Expected);
  }
}

std::string Repeated(const std::string& AText, int ATimes)
{
  std::string Result;
  for (int I = 0; I < ATimes; ++I)
    Result += AText;
  return Result;
}

TEST_F(HttpClient, FailedGets)
{
  THttpLimits TinyBody = Short();
  TinyBody.BodyLimit = 2000;
  THttpLimits ShortRequest = Short();
  ShortRequest.Request = 600ms;
  // A broken idle limit then fails with the request's limit, not after a minute.
  THttpLimits IdleBeforeRequest = Short();
  IdleBeforeRequest.Request = 2s;
  const std::string ChunkedHeader = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct {
    const char* Name;
    THttpLimits Limits;
    TServe Serve;
    std::string Message;
  } const Cases[] = {
    {"not found", Short(), Pieces({HttpReply(404, "Not Found", "gone")}), "404 Not Found"},
    {"redirect", Short(), Pieces({HttpReply(302, "Found", "", "Location: /b\r\n")}), "302 Found"},
    {"2xx with a location", Short(), Pieces({HttpReply(200, "OK", "x", "Location: /b\r\n")}), "200 OK"},
    {"garbage status line", Short(), Pieces({"HELLO WORLD\r\n\r\n"}), NotHttp},
    {"HTTP/0.9 reply", Short(), Pieces({"<html>hi</html>"}, true), NotHttp},
    {"bad version", Short(), Pieces({"HTTP/x.1 200 OK\r\n\r\n"}), NotHttp},
    {"closed before the reply", Short(), Pieces({}, true), Graceful},
    {"closed inside the header", Short(), Pieces({"HTTP/1.1 200 OK\r\nContent-"}, true), Graceful},
    {"closed inside the body", Short(), Pieces({HeaderOf(HttpReply(200, "OK", "abcdefghij")) + "a"}, true), Graceful},
    {"reset", Short(), [](TTestConnection& C) { C.Reset(); }, "Socket 错误: # 104\r\nConnection reset by peer."},
    {"status line late", Short(), Pieces({"", HttpReply(200, "OK", "x")}, false, 2s), "等待服务器回复超时 (200 毫秒)."},
    {"headers late", Short(), Pieces({"HTTP/1.1 200 OK\r\n", "\r\n"}, false, 2s), "接收回复头超时 (200 毫秒)."},
    {"headers trickle", Short(), Endless("HTTP/1.1 200 OK\r\n", "X: y\r\n", 50ms), "接收回复头超时 (200 毫秒)."},
    {"huge header line", Short(), Pieces({"HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a')}),
     "服务器回复的头部超过 16384 字节."},
    // Twenty lines a send: a loaded machine still sends 16 KB well within the header time.
    {"endless headers", Short(), Endless("HTTP/1.1 200 OK\r\n", Repeated("X-Header: some value\r\n", 20)),
     "服务器回复的头部超过 16384 字节."},
    {"body stops", IdleBeforeRequest, Pieces({HeaderOf(HttpReply(200, "OK", "abcdefghij")) + "a", "j"}, false, 5s),
     "接收网页内容超时 (200 毫秒没有收到数据)."},
    {"body trickles", ShortRequest, Endless("HTTP/1.1 200 OK\r\n\r\n", "x", 50ms), "请求超时 (600 毫秒)."},
    {"chunk size overflow", Short(), Pieces({ChunkedHeader, "FFFFFFFFFFFFFFFFFFFFFFFF\r\nx"}), BadBody},
    {"endless chunk header", Short(), Endless(ChunkedHeader + "1;", std::string(1000, 'a')), BadBody},
    {"endless tiny chunks", TinyBody, Endless(ChunkedHeader, "1\r\nx\r\n"), ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScripted Site(Case.Serve);
    Fresh(THttpVersion::Http11, Case.Limits);
    Body = "previous";
    EXPECT_EQ(ErrorOf(Site.Server.Url("/")), Case.Message);
    EXPECT_EQ(Body, "previous");
    // Every transfer that began has ended, and the connection is closed after the error.
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "end"),
              std::count_if(Events.begin(), Events.end(), [](const std::string& E) { return E.starts_with("begin"); }));
    EXPECT_EQ(Tail(2), (std::vector<std::string>{Disconnecting, Disconnected}));
  }
}

// The header limit counts the whole header, also when it arrives line by line.
TEST_F(HttpClient, HeaderLimit)
{
  THttpLimits Limits;
  Limits.HeaderBytes = 1000;
  for (const std::size_t Size : {1000u, 1001u}) {
    SCOPED_TRACE(Size);
    const std::string Status = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    // "X: ", the filler and CR LF, then the blank line.
    const std::string Filler = "X: " + std::string(Size - Status.size() - 7, 'a') + "\r\n";
    TScripted Site(Pieces({Status, Filler + "\r\n", "ok"}));
    Fresh(THttpVersion::Http11, Limits);
    EXPECT_EQ(ErrorOf(Site.Server.Url("/")), Size == 1000 ? NoError : "服务器回复的头部超过 1000 字节.");
  }
}

// A port that is bound but not listening refuses connections; one whose queue of connections
// not yet accepted is full drops the attempts, which then run into the time limit.
TEST_F(HttpClient, ConnectFailures)
{
  THttpLimits Limits;
  Limits.Connect = 200ms;
  struct {
    const char* Name;
    bool Listen;
    std::string Message;
  } const Cases[] = {
    {"refused", false, "Socket 错误: # 111\r\nConnection refused."},
    {"time limit", true, "连接服务器超时 (200 毫秒)."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBoundPort Bound;
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(Bound.Port());
    std::vector<int> Fillers;
    if (Case.Listen) {
      ASSERT_EQ(::listen(Bound.Fd(), 0), 0);
      for (int I = 0; I < 3; ++I) {
        Fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(Fillers.back(), reinterpret_cast<sockaddr*>(&Address), sizeof Address);
      }
    }
    Fresh(THttpVersion::Http11, Limits);
    EXPECT_EQ(ErrorOf(Bound.Url("/")), Case.Message);
    EXPECT_EQ(Events, std::vector<std::string>{Connecting});
    for (const int Filler : Fillers)
      ::close(Filler);
  }
}

// A failed name lookup says the resolver's own code and its text, not an errno.
TEST_F(HttpClient, FailedLookupSaysTheResolversCode)
{
  const char* const Name = "no-such-host.invalid";
  addrinfo Hints{};
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Found = nullptr;
  int Code = ::getaddrinfo(Name, "80", &Hints, &Found);
  if (Found)
    ::freeaddrinfo(Found);
  if (Code == 0)
    GTEST_SKIP() << "the resolver here answers for " << Name;
  // The lookup tells these apart no further than "no such name".
  if (Code == EAI_NODATA || Code == EAI_ADDRFAMILY)
    Code = EAI_NONAME;
  Fresh();
  EXPECT_EQ(ErrorOf("http://" + std::string(Name) + "/"),
            "Socket 错误: # " + std::to_string(Code) + "\r\n" + ::gai_strerror(Code) + ".");
}

TEST_F(HttpClient, BadAddresses)
{
  struct {
    const char* Url;
    const char* Message;
  } const Cases[] = {
    {"ftp://a.test/", "不支持的网址协议 (只支持 http)."},
    {"HTTPS://a.test/", "不支持的网址协议 (只支持 http)."},
    {"http://:8080/", "网址中没有主机名."},
    {"http:///x", "网址中没有主机名."},
    {"http://a b/", "网址中的主机名不正确."},
    {"http://a\x01" "b/", "网址中的主机名不正确."},
    {"http://a.test:/", "网址中的端口号不正确."},
    {"http://a.test:x/", "网址中的端口号不正确."},
    {"http://a.test:0/", "网址中的端口号不正确."},
    {"http://a.test:65536/", "网址中的端口号不正确."},
  };
  Fresh();
  for (const auto& Case : Cases)
    EXPECT_EQ(ErrorOf(Case.Url), Case.Message) << Case.Url;
  EXPECT_TRUE(Events.empty());
}

// 307200 bytes pass and one more fails with an empty message, however the body is framed; the
// work event comes first, then work end and the closing of the connection.
TEST_F(HttpClient, PageCutOff)
{
  const auto Reply = [](const std::string& AKind, std::size_t ASize) -> TServe {
    const std::string Page(ASize, 'x');
    if (AKind == "length") {
      const std::string Whole = HttpReply(200, "OK", Page);
      return Pieces({HeaderOf(Whole), Page});
    }
    if (AKind == "close")
      return Pieces({"HTTP/1.1 200 OK\r\n\r\n", Page}, true);
    std::vector<std::string> Chunks;
    for (std::size_t At = 0; At < ASize; At += 100000)
      Chunks.push_back(Page.substr(At, 100000));
    const std::string Whole = ChunkedReply(Chunks);
    return Pieces({HeaderOf(Whole), Whole.substr(HeaderOf(Whole).size())});
  };
  for (const std::string Kind : {"length", "close", "chunked"}) {
    for (const std::size_t Size : {307200u, 307201u}) {
      SCOPED_TRACE(Kind + " " + std::to_string(Size));
      TScripted Site(Reply(Kind, Size));
      Fresh();
      const std::string Message = ErrorOf(Site.Server.Url("/"));
      if (Size == 307200) {
        EXPECT_EQ(Message, NoError);
        EXPECT_EQ(Body.size(), Size);
        continue;
      }
      EXPECT_EQ(Message, "");
      ASSERT_GE(Events.size(), 4u);
      EXPECT_TRUE(Events[Events.size() - 4].starts_with("work ")) << Events[Events.size() - 4];
      EXPECT_EQ(Tail(3), (std::vector<std::string>{"end", Disconnecting, Disconnected}));
    }
  }
}

// An exception from an event handler ends the GET, unchanged; the transfer ends and the
// connection is closed, so the next GET connects anew.
TEST_F(HttpClient, HandlerExceptionEndsTheGet)
{
  struct TCutOff {};
  TScripted Site(Pieces({HeaderOf(HttpReply(200, "OK", "abcdef")), "abc", "def"}));
  struct {
    const char* Name;
    std::function<void(THttpEvents&)> Arm;
    std::vector<std::string> Tail;
  } const Cases[] = {
    {"work", [](THttpEvents& E) { E.OnWork = [](int64_t) { throw TCutOff{}; }; },
     {"begin 6", "end", Disconnecting, Disconnected}},
    {"work begin", [](THttpEvents& E) { E.OnWorkBegin = [](int64_t) { throw TCutOff{}; }; },
     {Connected, "end", Disconnecting, Disconnected}},
    {"connected", [](THttpEvents& E) {
       E.OnStatus = [Old = E.OnStatus](const std::string& AText) {
         Old(AText);
         if (AText == "连接上.")
           throw TCutOff{};
       };
     },
     {Connecting, Connected, Disconnecting, Disconnected}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    THttpClient& C = Fresh();
    THttpEvents Armed = Recording();
    Case.Arm(Armed);
    C.SetEvents(Armed);
    EXPECT_THROW(C.Get(Site.Server.Url("/")), TCutOff);
    EXPECT_EQ(Tail(Case.Tail.size()), Case.Tail);
    Fresh();
    EXPECT_EQ(ErrorOf(Site.Server.Url("/")), NoError);
  }
}

// Under HTTP/1.1 the connection is kept for the next GET to the same server, when the server
// allows it; a kept connection the server has dropped meanwhile is replaced without an error.
TEST_F(HttpClient, ConnectionReuse)
{
  struct {
    const char* Name;
    THttpVersion Version;
    TServe Serve;
    int Connections;
  } const Cases[] = {
    {"HTTP/1.1", THttpVersion::Http11, Pieces({HttpReply(200, "OK", "page")}), 1},
    {"HTTP/1.0", THttpVersion::Http10, Pieces({HttpReply(200, "OK", "page")}), 2},
    {"server says close", THttpVersion::Http11, Pieces({HttpReply(200, "OK", "page", "Connection: close\r\n")}), 2},
    {"server drops it", THttpVersion::Http11, Pieces({HttpReply(200, "OK", "page")}, true), 2},
    // Bytes after the reply are no reply to the next request.
    {"bytes after the reply", THttpVersion::Http11,
     Pieces({HttpReply(200, "OK", "page") + HttpReply(200, "OK", "a@b")}), 2},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScripted Site(Case.Serve);
    Fresh(Case.Version);
    EXPECT_EQ(ErrorOf(Site.Server.Url("/1")), NoError);
    EXPECT_EQ(ErrorOf(Site.Server.Url("/2")), NoError);
    EXPECT_EQ(Body, "page");
    EXPECT_EQ(Site.Server.ConnectionCount(), Case.Connections);
    const auto Requests = Site.Server.Requests();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[1].Connection, Case.Connections - 1);
    EXPECT_EQ(Requests[1].Version, Case.Version == THttpVersion::Http11 ? "HTTP/1.1" : "HTTP/1.0");
    EXPECT_EQ(std::count(Events.begin(), Events.end(), Connected), Case.Connections);
  }
}

// Whatever a link holds, the server gets one well-formed request with a percent-encoded target
// and exactly the client's own headers.
TEST_F(HttpClient, RequestTarget)
{
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(HttpReply(200, "OK", "ok"));
  });
  const std::string HostPort = Server.HostPort();
  struct {
    std::string Address;
    std::string Target;
  } const Cases[] = {
    {Server.Url("/a b\r\nX-Injected: 1\r\n\r\nGET /evil HTTP/1.1"),
     "/a%20b%0D%0AX-Injected:%201%0D%0A%0D%0AGET%20/evil%20HTTP/1.1"},
    {Server.Url("/q\"<>\\^`{|}"), "/q%22%3C%3E%5C%5E%60%7B%7C%7D"},
    {Server.Url("/\x80\xff\x7f\t\x01"), "/%80%FF%7F%09%01"},
    {Server.Url("/%41%zz%4"), "/%41%25zz%254"},
    {Server.Url("/p.htm?x=1 2&y='3'#frag ment"), "/p.htm?x=1%202&y='3'"},
    {Server.Url(""), "/"},
    {Server.Url("?q"), "/?q"},
    {Server.Url("#top"), "/"},
    {HostPort + "/d/p.htm", "/d/p.htm"},
    {HostPort, "/"},
    {"HTTP://" + HostPort + "/x", "/x"},
    {"http://user:secret@" + HostPort + "/u", "/u"},
    {"http:" + HostPort + "/x", "/x"},
    {HostPort + "/https://b.test/", "/https://b.test/"},
  };
  Fresh();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Address);
    const std::size_t Before = Server.Requests().size();
    ASSERT_EQ(ErrorOf(Case.Address), NoError);
    const auto Requests = Server.Requests();
    ASSERT_EQ(Requests.size(), Before + 1);
    EXPECT_EQ(Requests.back().Raw, "GET " + Case.Target + " HTTP/1.1\r\nHost: " + HostPort
                                     + "\r\nAccept: text/html, */*\r\n"
                                       "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                       "Connection: keep-alive\r\n\r\n");
  }
}

// A non-ASCII name is looked up and asked for in its ASCII form ("ｌｏｃａｌｈｏｓｔ" folds into
// "localhost"); the status texts show it as written, a GBK name read as GB18030. One that cannot
// be converted fails before any lookup.
TEST_F(HttpClient, NonAsciiHostName)
{
  TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Send(HttpReply(200, "OK", "ok"));
  });
  const std::string Port = std::to_string(Server.Port());
  Fresh();
  ASSERT_EQ(ErrorOf("http://ＬＯＣＡＬＨＯＳＴ:" + Port + "/x"), NoError);
  ASSERT_EQ(ErrorOf("http://localhost:" + Port + "/y"), NoError);
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  for (const auto& Request : Requests)
    EXPECT_NE(Request.Raw.find("\r\nHost: localhost:" + Port + "\r\n"), std::string::npos) << Request.Raw;
  // Both names are the same host: the second GET reuses the connection.
  EXPECT_EQ(Requests[1].Connection, 0);
  EXPECT_EQ(Events.front(), "status 正在解析主机名： ＬＯＣＡＬＨＯＳＴ.");

  Fresh();
  EXPECT_EQ(ErrorOf("http://☃.localhost:" + Port + "/"),
            "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character.");
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(Server.Requests().size(), 2u);

  // The name as a GBK page writes it shows as the same text.
  Fresh();
  ASSERT_EQ(ErrorOf("http://\xA3\xCC\xA3\xCF\xA3\xC3\xA3\xC1\xA3\xCC\xA3\xC8\xA3\xCF\xA3\xD3\xA3\xD4:" + Port + "/"),
            NoError);
  EXPECT_EQ(Events.front(), "status 正在解析主机名： ＬＯＣＡＬＨＯＳＴ.");
}

// A read full of one-byte chunks raises thousands of events, each of which may wait for a busy
// main thread; the request's limit still ends the GET on time.
TEST_F(HttpClient, RequestLimitHoldsBetweenChunks)
{
  std::string Chunks;
  while (Chunks.size() < 60000)
    Chunks += "1\r\nx\r\n";
  TScripted Site(Endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunks, "", 100ms));
  THttpLimits Limits = Short();
  Limits.Request = 300ms;
  THttpClient& C = Fresh(THttpVersion::Http11, Limits);
  THttpEvents Slow = Recording();
  Slow.OnWorkBegin = [](int64_t) { std::this_thread::sleep_for(1ms); };
  C.SetEvents(Slow);
  const auto Begin = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(Site.Server.Url("/")), "请求超时 (300 毫秒).");
  // Without the check between chunks the GET ran for seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, 2s);
}

} // namespace

namespace {

// Clients made one after another on one context, as a worker thread makes them, one a site:
// each starts without a connection (no connection is kept from one site to the next, and its
// end closes its own), and a client that timed out leaves the next its whole time limits.
TEST(HttpContext, ServesClientsOneAfterAnother)
{
  TScripted Site(Pieces({HttpReply(200, "OK", "page")}));
  TScripted Silent([](TTestConnection& AConnection) { AConnection.Wait(2s); });
  THttpContext Context;
  THttpLimits Limits;
  Limits.StatusLine = Limits.Headers = Limits.BodyIdle = 200ms;
  const auto Get = [&](const std::string& AUrl) {
    THttpClient Client(Context);
    Client.SetLimits(Limits);
    try {
      return Client.Get(AUrl);
    } catch (const EHttpError& E) {
      return std::string("error ") + E.what();
    }
  };
  EXPECT_EQ(Get(Site.Server.Url("/1")), "page");
  EXPECT_EQ(Get(Site.Server.Url("/2")), "page");
  EXPECT_EQ(Site.Server.ConnectionCount(), 2);
  const auto Begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(Silent.Server.Url("/")), "error 等待服务器回复超时 (200 毫秒).");
  EXPECT_GE(std::chrono::steady_clock::now() - Begin, 200ms);
  // The slow server answers after 150 ms: within the limit, so no timer of the client before
  // may end it early.
  TScripted Slow(Pieces({"", HttpReply(200, "OK", "late")}, false, 150ms));
  EXPECT_EQ(Get(Slow.Server.Url("/")), "late");
  EXPECT_EQ(Get(Site.Server.Url("/3")), "page");
  EXPECT_EQ(Site.Server.ConnectionCount(), 3);
}

} // namespace
