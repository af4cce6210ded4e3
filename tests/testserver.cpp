/*
 * Accepts loopback connections on one thread and serves each on another, where bytes are gathered
 * up to a blank line, parsed, recorded and handed to the handler. Handlers of different
 * connections can therefore run at the same time. The server's FLock guards the stop flag, the
 * lists and the counter, while each connection's own FLock guards its descriptor and closed flag.
 * Where both are held, the server's lock is taken first. Stopping follows a fixed order: flag,
 * waiting handlers, accept loop, connections, then their threads.
 */
#include "tests/testserver.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to 127.0.0.1 on a free port; throws when there is none.
int BindLoopback(uint16_t& APort)
{
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which asks the system to pick a free one; getsockname then reads back its
  // choice.
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  if (Fd < 0 || ::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0
      || ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    // Saved first, because close() may overwrite errno.
    const int Error = errno;
    if (Fd >= 0)
      ::close(Fd);
    throw std::runtime_error("test socket: cannot bind 127.0.0.1: errno " + std::to_string(Error));
  }
  APort = ntohs(Address.sin_port);
  return Fd;
}

TTestRequest ParseRequest(const std::string& ARaw)
{
  TTestRequest Request;
  Request.Raw = ARaw;
  std::size_t LineEnd = ARaw.find("\r\n");
  const std::string First = ARaw.substr(0, LineEnd);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2 characters
  // from 4, "/a". A missing part stays empty.
  const std::size_t Space1 = First.find(' ');
  const std::size_t Space2 = First.find(' ', Space1 == std::string::npos ? Space1 : Space1 + 1);
  Request.Method = First.substr(0, Space1);
  if (Space1 != std::string::npos)
    Request.Target = First.substr(Space1 + 1, Space2 == std::string::npos ? Space2 : Space2 - Space1 - 1);
  if (Space2 != std::string::npos)
    Request.Version = First.substr(Space2 + 1);
  // Serve passes a head that ends in a blank line, so LineEnd is always found. End == At means
  // that blank line has been reached.
  for (std::size_t At = LineEnd + 2; At < ARaw.size();) {
    const std::size_t End = ARaw.find("\r\n", At);
    if (End == std::string::npos || End == At)
      break;
    const std::string Line = ARaw.substr(At, End - At);
    const std::size_t Colon = Line.find(':');
    // A line without a colon becomes a name with an empty value, since a search from the line's
    // end finds nothing.
    const std::size_t ValueStart = Line.find_first_not_of(' ', Colon == std::string::npos ? Line.size() : Colon + 1);
    Request.Headers.emplace_back(Line.substr(0, Colon),
                                 ValueStart == std::string::npos ? std::string() : Line.substr(ValueStart));
    At = End + 2;
  }
  return Request;
}

} // namespace

TTestConnection::TTestConnection(int AFd, TTestServer& AServer) : FServer(AServer), FFd(AFd) {}

TTestConnection::~TTestConnection()
{
  // Release and Reset leave -1 behind, so a descriptor they closed is not closed again here.
  if (FFd >= 0)
    ::close(FFd);
}

int TTestConnection::Fd() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FFd;
}

void TTestConnection::Send(std::string_view AData)
{
  // Only this connection's thread closes the descriptor, so it stays valid outside the lock;
  // a concurrent Shutdown just makes the send fail.
  const int Socket = Fd();
  if (Closed() || Socket < 0)
    return;
  while (!AData.empty()) {
    // send() may take only part of the data, hence the loop. Without MSG_NOSIGNAL, a client that
    // has gone would raise SIGPIPE and end the whole test program.
    const ssize_t Sent = ::send(Socket, AData.data(), AData.size(), MSG_NOSIGNAL);
    if (Sent < 0 && errno == EINTR)
      continue;
    if (Sent <= 0) {
      std::lock_guard<std::mutex> Guard(FLock);
      FClosed = true;
      return;
    }
    AData.remove_prefix(static_cast<std::size_t>(Sent));
  }
}

void TTestConnection::Close()
{
  Shutdown();
}

void TTestConnection::Reset()
{
  std::lock_guard<std::mutex> Guard(FLock);
  if (FFd < 0)
    return;
  // A zero linger time makes close() abort the connection.
  linger Linger{1, 0};
  ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &Linger, sizeof Linger);
  ::close(FFd);
  // With -1 here, Release does not close the number again, which by then may belong to another
  // socket.
  FFd = -1;
  FClosed = true;
}

bool TTestConnection::Closed() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FClosed;
}

bool TTestConnection::Wait(std::chrono::milliseconds ADuration)
{
  std::unique_lock<std::mutex> Guard(FServer.FLock);
  // wait_for gives the predicate's value, so a full sleep returns true and a stop false. A stop
  // set before the call is seen without sleeping.
  return !FServer.FStopped.wait_for(Guard, ADuration, [this] { return FServer.FStopping; });
}

// The connection's thread is done with it: a client that writes to it now gets a RST.
void TTestConnection::Release()
{
  std::lock_guard<std::mutex> Guard(FLock);
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
  FClosed = true;
}

void TTestConnection::Shutdown()
{
  // The server's destructor calls this from another thread, so the descriptor is only shut down,
  // not closed: the connection's thread may be blocked in recv() on it, and this wakes it.
  std::lock_guard<std::mutex> Guard(FLock);
  if (FFd >= 0)
    ::shutdown(FFd, SHUT_RDWR);
  FClosed = true;
}

TTestServer::TTestServer(TTestHandler AHandler) : FHandler(std::move(AHandler))
{
  FListenFd = BindLoopback(FPort);
  if (::listen(FListenFd, 64) != 0) {
    // A constructor that throws gets no destructor call, so the listening socket has to be closed
    // here.
    const int Error = errno;
    ::close(FListenFd);
    throw std::runtime_error("test server: cannot listen: errno " + std::to_string(Error));
  }
  // Started last, once the socket listens, because the loop uses the other members at once.
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TTestServer::~TTestServer()
{
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
  }
  FStopped.notify_all();
  // Shutting a listening socket down wakes a blocked accept() on Linux.
  ::shutdown(FListenFd, SHUT_RDWR);
  // Joined before the connections are walked, so that none can be added afterwards and miss its
  // Shutdown. FLock must be free here, since the loop takes it before it can end.
  FAcceptThread.join();
  {
    std::lock_guard<std::mutex> Guard(FLock);
    for (auto& Connection : FConnections)
      Connection->Shutdown();
  }
  // No thread is added once the accept loop has ended.
  for (auto& Thread : FThreads)
    Thread.join();
  ::close(FListenFd);
}

std::string TTestServer::Url(const std::string& APath) const
{
  return "http://" + HostPort() + APath;
}

std::string TTestServer::HostPort() const
{
  return "127.0.0.1:" + std::to_string(FPort);
}

std::vector<TTestRequest> TTestServer::Requests() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests;
}

int TTestServer::RequestCount() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequestCount;
}

void TTestServer::KeepRequests(bool AKeep)
{
  std::lock_guard<std::mutex> Guard(FLock);
  FKeepRequests = AKeep;
}

int TTestServer::ConnectionCount() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<int>(FConnections.size());
}

void TTestServer::AcceptLoop()
{
  for (;;) {
    const int Fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    // These errors concern a single call or client; any other, including the one caused by the
    // destructor's shutdown, ends the loop.
    if (Fd < 0 && (errno == EINTR || errno == ECONNABORTED))
      continue;
    std::lock_guard<std::mutex> Guard(FLock);
    if (Fd < 0 || FStopping) {
      if (Fd >= 0)
        ::close(Fd);
      return;
    }
    // Held by pointer so that the reference given to the thread stays valid when the vector grows.
    FConnections.push_back(std::unique_ptr<TTestConnection>(new TTestConnection(Fd, *this)));
    TTestConnection& Connection = *FConnections.back();
    const int Index = static_cast<int>(FConnections.size()) - 1;
    FThreads.emplace_back([this, &Connection, Index] { Serve(Connection, Index); });
  }
}

void TTestServer::Serve(TTestConnection& AConnection, int AIndex)
{
  // Releases the connection on every way out of this function.
  struct TRelease {
    TTestConnection& Connection;
    ~TRelease() { Connection.Release(); }
  } Release{AConnection};
  std::string Pending;
  char Buffer[4096];
  for (;;) {
    std::size_t End;
    while ((End = Pending.find("\r\n\r\n")) == std::string::npos) {
      const int Fd = AConnection.Fd();
      if (Fd < 0)
        return;
      const ssize_t Received = ::recv(Fd, Buffer, sizeof Buffer, 0);
      if (Received < 0 && errno == EINTR)
        continue;
      // Zero means the client has finished sending or the socket was shut down; a half-received
      // request is dropped without reaching the handler.
      if (Received <= 0)
        return;
      Pending.append(Buffer, static_cast<std::size_t>(Received));
    }
    TTestRequest Request = ParseRequest(Pending.substr(0, End + 4));
    Request.Connection = AIndex;
    // Bytes past the blank line stay in Pending as the start of the next request, so requests sent
    // back to back are not lost.
    Pending.erase(0, End + 4);
    {
      // Recorded before the handler replies, so a client that has its answer already finds the
      // request counted.
      std::lock_guard<std::mutex> Guard(FLock);
      ++FRequestCount;
      if (FKeepRequests)
        FRequests.push_back(Request);
    }
    // Called without FLock, because a handler may call Wait, which takes it.
    FHandler(Request, AConnection);
    if (AConnection.Closed())
      return;
  }
}

std::string HttpReply(int ACode, const std::string& AReason, const std::string& ABody,
                      const std::string& AExtraHeaders)
{
  return "HTTP/1.1 " + std::to_string(ACode) + " " + AReason + "\r\nContent-Length: "
    + std::to_string(ABody.size()) + "\r\n" + AExtraHeaders + "\r\n" + ABody;
}

std::string ChunkedReply(const std::vector<std::string>& AChunks)
{
  std::string Reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const std::string& Chunk : AChunks) {
    char Size[32];
    // Chunk sizes are hexadecimal: 26 bytes give "1a". An empty chunk would write "0" and end the
    // body early.
    std::snprintf(Size, sizeof Size, "%zx\r\n", Chunk.size());
    Reply += Size + Chunk + "\r\n";
  }
  return Reply + "0\r\n\r\n";
}

TBoundPort::TBoundPort()
{
  FFd = BindLoopback(FPort);
}

TBoundPort::~TBoundPort()
{
  ::close(FFd);
}

std::string TBoundPort::Url(const std::string& APath) const
{
  return "http://127.0.0.1:" + std::to_string(FPort) + APath;
}
