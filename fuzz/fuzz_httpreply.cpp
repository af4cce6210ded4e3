// The HTTP client fed arbitrary bytes as a server's reply, over a real socket on 127.0.0.1.
//
// Input: byte 0 holds flags (bit 0: HTTP/1.0; bit 1: a second GET on the same client, which
// reuses or replaces the connection), byte 1 the number of the event whose handler throws
// (0: none), the rest is what the server sends before it closes its side.
// Checked: a GET returns a body or throws EHttpError (or the handler's own exception); it never
// waits past its limits; every transfer that began has ended; a body never passes the cut-off
// nor holds more than the server sent.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "fuzz/fuzzcheck.h"
#include "platform/httpclient.h"

namespace {

using namespace std::chrono_literals;

// Serves one connection at a time: reads a request, sends the current reply, closes its side,
// and waits for the client to close before it takes the next connection.
class TReplyServer {
public:
  TReplyServer()
  {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    Check(FListen >= 0 && ::bind(FListen, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0
            && ::listen(FListen, 16) == 0
            && ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Length) == 0,
          "the reply server listens");
    FPort = ntohs(Address.sin_port);
    std::thread([this] { Loop(); }).detach();
  }

  void SetReply(std::string AReply)
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FReply = std::move(AReply);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/p.htm"; }

private:
  void Loop()
  {
    for (;;) {
      const int Fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (Fd < 0)
        continue;
      // A client that stops talking cannot hold the server for long.
      timeval Limit{2, 0};
      ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof Limit);
      std::string Request;
      char Buffer[4096];
      while (Request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t Got = ::recv(Fd, Buffer, sizeof Buffer, 0);
        if (Got <= 0)
          break;
        Request.append(Buffer, static_cast<std::size_t>(Got));
      }
      std::string Reply;
      {
        std::lock_guard<std::mutex> Guard(FLock);
        Reply = FReply;
      }
      for (std::size_t At = 0; At < Reply.size();) {
        const ssize_t Sent = ::send(Fd, Reply.data() + At, Reply.size() - At, MSG_NOSIGNAL);
        if (Sent <= 0)
          break;
        At += static_cast<std::size_t>(Sent);
      }
      ::shutdown(Fd, SHUT_WR);
      while (::recv(Fd, Buffer, sizeof Buffer, 0) > 0) {
      }
      ::close(Fd);
    }
  }

  int FListen = -1;
  uint16_t FPort = 0;
  std::mutex FLock;
  std::string FReply;
};

struct TCutOff {};

// Counts the events of one client and checks their order.
struct TEventCheck {
  int Begun = 0;
  int Ended = 0;
  bool Open = false;
  int64_t LastCount = 0;
  int EventNumber = 0;
  int ThrowAt = 0;

  void Next()
  {
    if (++EventNumber == ThrowAt)
      throw TCutOff{};
  }

  THttpEvents Events()
  {
    return {
      [this](const std::string&) { Next(); },
      [this](int64_t ASize) {
        Check(ASize >= 0, "a transfer's size is not negative");
        Check(!Open, "a transfer begins only after the one before has ended");
        Open = true;
        ++Begun;
        LastCount = 0;
        Next();
      },
      [this](int64_t ACount) {
        Check(Open, "work comes inside a transfer");
        Check(ACount > LastCount, "the work count grows");
        LastCount = ACount;
        Next();
      },
      [this] {
        Check(Open, "a transfer ends only once");
        Open = false;
        ++Ended;
        Next();
      },
    };
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  static TReplyServer Server;
  if (ASize < 2)
    return 0;
  const uint8_t Flags = AData[0];
  const std::string Reply(reinterpret_cast<const char*>(AData + 2), ASize - 2);
  Server.SetReply(Reply);

  THttpLimits Limits;
  Limits.Connect = 1000ms;
  Limits.StatusLine = Limits.Headers = Limits.BodyIdle = 300ms;
  Limits.Request = 1000ms;
  Limits.HeaderBytes = 1024;
  Limits.BodyLimit = 4096;

  TEventCheck Events;
  Events.ThrowAt = AData[1];
  THttpClient Client;
  Client.SetLimits(Limits);
  Client.SetEvents(Events.Events());
  Client.SetProtocolVersion((Flags & 1) ? THttpVersion::Http10 : THttpVersion::Http11);

  const int Gets = (Flags & 2) ? 2 : 1;
  for (int I = 0; I < Gets; ++I) {
    const auto Begin = std::chrono::steady_clock::now();
    try {
      const std::string Body = Client.Get(Server.Url());
      Check(Body.size() <= Limits.BodyLimit, "no body passes the cut-off");
      Check(Body.size() <= Reply.size(), "a body holds no more than the server sent");
    } catch (const EHttpError&) {
    } catch (const TCutOff&) {
    }
    // The server closes after its reply: no limit of a few hundred ms is ever waited out.
    Check(std::chrono::steady_clock::now() - Begin < 3s, "a GET ends within its limits");
    Check(Events.Begun == Events.Ended && !Events.Open, "every transfer that began has ended");
  }
  return 0;
}
