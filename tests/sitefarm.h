#pragma once

// A test web server with one scripted reply per request target, for worker and run tests.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "tests/testserver.h"

class TSiteFarm {
public:
  TSiteFarm()
    : FServer([this](const TTestRequest& ARequest, TTestConnection& AConnection) {
        Serve(ARequest, AConnection);
      })
  {
  }

  // The reply to a GET of ATarget; a target without one gets 404.
  void Page(const std::string& ATarget, const std::string& ABody)
  {
    Raw(ATarget, HttpReply(200, "OK", ABody));
  }
  void Raw(const std::string& ATarget, const std::string& AReply)
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FReplies[ATarget] = AReply;
  }

  std::string Url(const std::string& ATarget) const { return FServer.Url(ATarget); }
  std::string HostPort() const { return FServer.HostPort(); }
  TTestServer& Server() { return FServer; }

  // The targets asked for, in order.
  std::vector<std::string> Targets() const
  {
    std::vector<std::string> Result;
    for (const TTestRequest& Request : FServer.Requests())
      Result.push_back(Request.Target);
    return Result;
  }

private:
  void Serve(const TTestRequest& ARequest, TTestConnection& AConnection)
  {
    std::string Reply;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      auto It = FReplies.find(ARequest.Target);
      Reply = It != FReplies.end() ? It->second : HttpReply(404, "Not Found", "missing");
    }
    AConnection.Send(Reply);
  }

  std::mutex FLock;
  std::map<std::string, std::string> FReplies;
  TTestServer FServer;  // last: stopped before the replies go
};

// A server that holds every request until Release() and then answers each with ABody; it lets
// the held ones go when it ends, also after a failed assertion.
class THeldServer {
public:
  explicit THeldServer(std::string ABody)
    : FBody(std::move(ABody)),
      FServer([this](const TTestRequest&, TTestConnection& AConnection) {
        while (!FReleased && AConnection.Wait(std::chrono::milliseconds(5))) {
        }
        AConnection.Send(HttpReply(200, "OK", FBody));
      })
  {
  }
  ~THeldServer() { Release(); }

  void Release() { FReleased = true; }
  std::string Url(const std::string& ATarget) const { return FServer.Url(ATarget); }

private:
  const std::string FBody;
  std::atomic<bool> FReleased{false};
  TTestServer FServer;  // last: stopped first
};
