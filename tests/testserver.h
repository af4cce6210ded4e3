#pragma once

// A scripted HTTP server for tests, on plain POSIX sockets at 127.0.0.1 and a port of the
// system's choice. Each accepted connection gets a thread of its own that reads one request
// (up to the blank line; no request bodies) and hands it to the handler; when the handler
// returns and has not closed the connection, the next request on it is read. The destructor
// shuts every socket down and joins every thread, so a handler that waits should use
// TTestConnection::Wait, which returns at once when the server stops.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct TTestRequest {
  std::string Method, Target, Version;
  std::string Raw; // the request as received, up to and with the blank line
  std::vector<std::pair<std::string, std::string>> Headers;
  int Connection = 0; // index of the accepted connection, from 0
};

class TTestServer;

// One accepted connection. Send, Close, Reset and Wait are for the handler, on the
// connection's own thread.
class TTestConnection {
public:
  TTestConnection(const TTestConnection&) = delete;
  TTestConnection& operator=(const TTestConnection&) = delete;
  ~TTestConnection();

  // Sends all of AData; does nothing once the connection is closed or a send has failed.
  void Send(std::string_view AData);
  // Ends the connection with a FIN.
  void Close();
  // Ends the connection with a RST.
  void Reset();
  bool Closed() const;
  // Sleeps ADuration; returns false early when the server stops.
  bool Wait(std::chrono::milliseconds ADuration);

private:
  friend class TTestServer;
  TTestConnection(int AFd, TTestServer& AServer);
  int Fd() const;
  void Shutdown();
  void Release();

  TTestServer& FServer;
  mutable std::mutex FLock;
  int FFd;
  bool FClosed = false;
};

using TTestHandler = std::function<void(const TTestRequest&, TTestConnection&)>;

class TTestServer {
public:
  explicit TTestServer(TTestHandler AHandler);
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  uint16_t Port() const { return FPort; }
  // "http://127.0.0.1:PORT" followed by APath.
  std::string Url(const std::string& APath) const;
  // "127.0.0.1:PORT".
  std::string HostPort() const;
  // The requests so far, in the order they were read (none after KeepRequests(false)).
  std::vector<TTestRequest> Requests() const;
  // Every request read so far, kept or not.
  int RequestCount() const;
  // Whether Requests() keeps a copy of each request; a test of tens of thousands of requests
  // that measures memory turns it off.
  void KeepRequests(bool AKeep);
  int ConnectionCount() const;

private:
  friend class TTestConnection;
  void AcceptLoop();
  void Serve(TTestConnection& AConnection, int AIndex);

  TTestHandler FHandler;
  int FListenFd = -1;
  uint16_t FPort = 0;
  mutable std::mutex FLock;
  std::condition_variable FStopped;
  bool FStopping = false;
  std::vector<std::unique_ptr<TTestConnection>> FConnections;
  std::vector<std::thread> FThreads;
  std::vector<TTestRequest> FRequests;
  int FRequestCount = 0;
  bool FKeepRequests = true;
  std::thread FAcceptThread;
};

// A TCP socket bound to 127.0.0.1 on a port of the system's choice, not listening: a port where
// every connection is refused, and no one else takes it meanwhile. Throws when it cannot bind.
class TBoundPort {
public:
  TBoundPort();
  ~TBoundPort();
  TBoundPort(const TBoundPort&) = delete;
  TBoundPort& operator=(const TBoundPort&) = delete;

  int Fd() const { return FFd; }
  uint16_t Port() const { return FPort; }
  std::string Url(const std::string& APath) const;

private:
  int FFd = -1;
  uint16_t FPort = 0;
};

// "HTTP/1.1 ACode AReason", Content-Length, AExtraHeaders (each ending in CR LF), blank line, ABody.
std::string HttpReply(int ACode, const std::string& AReason, const std::string& ABody,
                      const std::string& AExtraHeaders = "");

// A 200 reply with a chunked body: one chunk per element (each non-empty), then the last chunk.
std::string ChunkedReply(const std::vector<std::string>& AChunks);
