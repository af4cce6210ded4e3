#pragma once

// A blocking HTTP GET client for one worker thread, on Boost.Beast and Boost.Asio.
//
// Thread: an object is created, used and destroyed on one thread; it raises its events on that
// thread, inside Get. Get throws EHttpError for every failure (name lookup, connection,
// transfer, time limit, a reply that is not 2xx or carries a Location header); an exception
// thrown by an event handler ends the GET under way, after the work-end event, and leaves Get
// unchanged. No other exceptions leave Get, except std::bad_alloc.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A failed GET; what() is the text the user sees (may be empty).
class EHttpError : public std::runtime_error {
public:
  explicit EHttpError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// A failure of a lookup, a connection or a transfer in the sockets' own words: "Socket 错误: # ",
// the error's number, CR LF and its text, with a full stop where the text ends without one
// ("Socket 错误: # 111\r\nConnection refused.").
std::string SocketErrorText(int ACode, std::string_view AText);

enum class THttpVersion { Http10, Http11 };

// Raised inside Get, on the caller's thread; any of them may be empty.
struct THttpEvents {
  // Connection steps: resolving (named hosts only), connecting, connected, disconnecting,
  // disconnected, and "Chunk Started" at the start of a chunked body.
  std::function<void(const std::string& AText)> OnStatus;
  // A body begins: its Content-Length, 0 when it has none. Each chunk of a chunked body is a
  // transfer of its own, begun with the chunk's size; the last, empty chunk is none.
  std::function<void(int64_t AExpectedSize)> OnWorkBegin;
  // Bytes of the transfer read after the header so far; never raised for no new bytes.
  std::function<void(int64_t ACount)> OnWork;
  // The transfer has ended, completely or not.
  std::function<void()> OnWorkEnd;
};

// The largest page: a transfer one byte longer fails.
inline constexpr uint64_t MaxPageBytes = 300 * 1024;

// Time and size limits of one GET. Tests shorten them; the product keeps the defaults.
struct THttpLimits {
  std::chrono::milliseconds Connect{20000};
  std::chrono::milliseconds StatusLine{3000};
  std::chrono::milliseconds Headers{3000};
  std::chrono::milliseconds BodyIdle{3000};
  std::chrono::milliseconds Request{60000};
  uint32_t HeaderBytes = 16 * 1024;
  // A body (all chunks together) longer than this fails the GET with an empty message.
  uint64_t BodyLimit = MaxPageBytes;
};

// What a client costs to make: its io_context (with its epoll, eventfd and timer descriptors
// and, once a host name is looked up, the resolver's thread), its socket and its buffer. A
// thread that runs many clients one after another makes one and lends it to each; a client has
// it to itself for its life and leaves it without a connection. Made, used and destroyed on one
// thread, which destroys it after its last client.
class THttpContext {
public:
  THttpContext();
  ~THttpContext();
  THttpContext(const THttpContext&) = delete;
  THttpContext& operator=(const THttpContext&) = delete;

  struct TImpl;  // known to the client alone

private:
  friend class THttpClient;
  std::unique_ptr<TImpl> FImpl;
};

class THttpClient {
public:
  // With a context of its own.
  THttpClient();
  // On AContext, which outlives the client and serves no other client meanwhile.
  explicit THttpClient(THttpContext& AContext);
  // Closes the connection, without events.
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  void SetEvents(THttpEvents AEvents);
  void SetLimits(const THttpLimits& ALimits);
  void SetProtocolVersion(THttpVersion AVersion);

  // GET AUrl and return the body exactly as received. An address without "://" is host and
  // path ("a.test/d/p.htm" is http://a.test/d/p.htm).
  std::string Get(const std::string& AUrl);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
