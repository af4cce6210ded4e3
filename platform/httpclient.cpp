#include "platform/httpclient.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <netdb.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/bytetext.h"
#include "platform/httpaddress.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;

namespace {

// The status line and headers are read this much at a time; body bytes that come with them
// are not counted as work, so this also bounds what a page's count leaves out.
constexpr std::size_t HeaderReadSize = 16 * 1024;
// Each read of the body raises a work event, which waits for the main thread. A fast server
// fills a read of this size at once: a 300 KB page raises a handful of them, not dozens.
constexpr std::size_t BodyReadSize = 64 * 1024;

const char* const GracefulText = "Connection Closed Gracefully.";
const char* const NotHttpText = "服务器的回复不符合 HTTP 格式.";
const char* const BadBodyText = "服务器发送的网页内容不符合 HTTP 格式.";

enum class TStage { Connect, StatusLine, Headers, Body, Request };

// When the operation under way must have finished, and which limit that is.
struct TDeadline {
  TClock::time_point At;
  TStage Stage;
};


std::string SocketErrorText(const beast::error_code& AEc)
{
  return ::SocketErrorText(AEc.value(), AEc.message());
}

// The resolver's own code (EAI_*) for a failed lookup, as Asio reports it; 0 when the failure
// is a system error. Asio folds EAI_NODATA and EAI_ADDRFAMILY into EAI_NONAME.
int ResolverCode(const beast::error_code& AEc)
{
  if (AEc == asio::error::host_not_found)
    return EAI_NONAME;
  if (AEc == asio::error::host_not_found_try_again)
    return EAI_AGAIN;
  if (AEc == asio::error::no_recovery)
    return EAI_FAIL;
  if (AEc == asio::error::no_data)
    return EAI_NODATA;
  if (AEc == asio::error::service_not_found)
    return EAI_SERVICE;
  if (AEc == asio::error::address_family_not_supported)
    return EAI_FAMILY;
  if (AEc == asio::error::socket_type_not_supported)
    return EAI_SOCKTYPE;
  if (AEc == asio::error::no_memory)
    return EAI_MEMORY;
  return 0;
}

std::string LookupErrorText(const beast::error_code& AEc)
{
  const int Code = ResolverCode(AEc);
  if (Code == 0)
    return SocketErrorText(AEc);
  return ::SocketErrorText(Code, ::gai_strerror(Code));
}

bool IsClosedByPeer(const beast::error_code& AEc)
{
  return AEc == asio::error::eof || AEc == http::error::end_of_stream || AEc == http::error::partial_message;
}

// The errors by which a kept connection shows that the server has dropped it meanwhile.
bool IsDeadConnection(const beast::error_code& AEc)
{
  return IsClosedByPeer(AEc) || AEc == asio::error::connection_reset || AEc == asio::error::broken_pipe
    || AEc == asio::error::connection_aborted;
}

// The body as the bytes arrive. Unlike string_body it reserves nothing up front: a
// Content-Length is only the server's claim, and the cut-off is ours to apply.
struct TPageBody {
  using value_type = std::string;

  class reader {
  public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& ABody) : FBody(ABody)
    {
    }
    void init(const boost::optional<std::uint64_t>&, beast::error_code& AEc) { AEc = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& ABuffers, beast::error_code& AEc)
    {
      std::size_t Size = 0;
      for (const auto Buffer : beast::buffers_range_ref(ABuffers)) {
        FBody.append(static_cast<const char*>(Buffer.data()), Buffer.size());
        Size += Buffer.size();
      }
      AEc = {};
      return Size;
    }
    void finish(beast::error_code& AEc) { AEc = {}; }

  private:
    value_type& FBody;
  };
};

// A chunk header seen by the parser: where in the body its data begins, and its size.
struct TChunkMark {
  std::size_t Offset;
  std::uint64_t Size;
};

// One reply being read. The parser keeps a reference to the chunk callback, so both live here.
struct TReply {
  std::vector<TChunkMark> Marks;
  std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> OnChunkHeader;
  http::response_parser<TPageBody> Parser;
  std::size_t Delivered = 0; // body bytes already reported through the events
  bool ChunkStarted = false; // "Chunk Started" is said once, at the first chunk

  TReply(uint32_t AHeaderLimit)
  {
    OnChunkHeader = [this](std::uint64_t ASize, beast::string_view, beast::error_code& AEc) {
      Marks.push_back({Parser.get().body().size(), ASize});
      AEc = {};
    };
    Parser.on_chunk_header(OnChunkHeader);
    Parser.header_limit(AHeaderLimit);
    // The cut-off is applied by the client, after the work event; boost::none here would make
    // Beast 1.74 refuse every Content-Length (it compares the length with an empty optional).
    Parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    Parser.eager(false);
  }
  TReply(const TReply&) = delete;
  TReply& operator=(const TReply&) = delete;
};

int64_t ClampToInt64(std::uint64_t AValue)
{
  return static_cast<int64_t>(std::min<std::uint64_t>(AValue, std::numeric_limits<int64_t>::max()));
}

// A lookup under way: getaddrinfo has no time limit of its own and cannot be cancelled once it
// runs, so a lookup past its deadline is left to finish on its own; its handler only touches this.
struct TLookup {
  bool Done = false;
  bool TimedOut = false;
  beast::error_code Ec;
  tcp::resolver::results_type Results;
};

} // namespace

// One io_context for the thread's clients: its handlers capture nothing of a client that may
// be gone when they run (a lookup's state is shared, the timer's handler the context).
//
// The steps of a connection are bounded by one timer, armed lazily: a step whose deadline is no
// sooner than the timer's leaves it as it is, and the timer, firing early, sets itself again
// for the step then under way. Steps that share a deadline (the reads of one header) or move it
// later (each read of a body, the next request) cost no timer call.
struct THttpContext::TImpl {
  asio::io_context Ioc{1};
  tcp::resolver Resolver{Ioc};
  tcp::socket Socket{Ioc};
  beast::flat_buffer Buffer;

  asio::steady_timer Timer{Ioc};
  bool TimerArmed = false;
  TClock::time_point TimerAt;
  uint64_t TimerRound = 0;  // tells a handler of an earlier arming from the one armed now

  // The asynchronous step under way.
  bool StepPending = false;
  TClock::time_point StepDeadline;
  bool StepTimedOut = false;  // its deadline passed: the socket's operation was cancelled

  void ArmTimer(TClock::time_point AAt)
  {
    if (TimerArmed && TimerAt <= AAt)
      return;
    Timer.expires_at(AAt);
    Timer.async_wait([this, Round = ++TimerRound](const beast::error_code& AEc) { TimerFired(AEc, Round); });
    TimerAt = AAt;
    TimerArmed = true;
  }

  void TimerFired(const beast::error_code& AEc, uint64_t ARound)
  {
    if (AEc == asio::error::operation_aborted || ARound != TimerRound)
      return;
    TimerArmed = false;
    if (!StepPending)
      return;
    if (TClock::now() < StepDeadline) {
      ArmTimer(StepDeadline);
      return;
    }
    StepTimedOut = true;
    beast::error_code Ignored;
    Socket.cancel(Ignored);
  }
};

THttpContext::THttpContext() : FImpl(std::make_unique<TImpl>()) {}

THttpContext::~THttpContext() = default;

namespace {

// Every asynchronous operation is started and then run on the caller's thread until its handler
// has fired. The handlers only store results: events are raised between runs, never inside
// io_context::run_one, so an exception from an event handler leaves through plain code.
struct TClientImpl {
  std::unique_ptr<THttpContext> FOwnContext;  // when the client was made without one
  THttpContext::TImpl& FContext;
  asio::io_context& FIoc = FContext.Ioc;
  tcp::resolver& FResolver = FContext.Resolver;
  tcp::socket& FSocket = FContext.Socket;
  beast::flat_buffer& FBuffer = FContext.Buffer;
  // A lookup left to finish after its deadline: the next client of the context waits for it
  // no more than a client of its own context would have (its end waited for the lookup).
  std::shared_ptr<TLookup> FAbandonedLookup;

  THttpEvents FEvents;
  THttpLimits FLimits;
  THttpVersion FVersion = THttpVersion::Http11;

  // The open connection, kept between GETs under HTTP/1.1.
  bool FConnected = false;
  std::string FConnectedHost; // lower case
  uint16_t FConnectedPort = 0;
  std::string FPeerAddress;

  TClock::time_point FRequestEnd;

  // The transfer under way, between work begin and work end.
  bool FTransferOpen = false;
  int64_t FWorkCount = 0;
  std::optional<std::uint64_t> FTransferRemaining; // a chunk ends by its size, a plain body with the reply

  TClientImpl(std::unique_ptr<THttpContext> AOwnContext, THttpContext::TImpl& AContext)
    : FOwnContext(std::move(AOwnContext)), FContext(AContext)
  {
    FBuffer.clear();
  }
  ~TClientImpl();

  std::string Get(const std::string& AUrl);
  std::string Fetch(const THttpAddress& AUrl);
  void Connect(const THttpAddress& AUrl);
  std::vector<tcp::endpoint> Resolve(const THttpAddress& AUrl, const TDeadline& ADeadline);
  void Disconnect();
  void CloseSocket();
  void AbandonAfterError() noexcept;

  bool ReadHeader(TReply& AReply, TDeadline ADeadline, bool AMayRetry, std::size_t& AHeaderSize);
  void AddMissingReasonPhrase();
  std::string ReadBody(TReply& AReply);
  std::size_t Feed(TReply& AReply, beast::error_code& AEc);
  void Deliver(TReply& AReply, bool ACounted);
  void DeliverPiece(std::size_t ASize, std::size_t ABodySize, bool ACounted);

  void RunUntil(const bool& ADone);
  template <class TStart>
  beast::error_code RunStep(const TDeadline& ADeadline, TStart&& AStart, std::size_t* ABytes = nullptr);
  beast::error_code ReadSome(const TDeadline& ADeadline, std::size_t AMaxBytes);
  beast::error_code Send(const std::string& AText, const TDeadline& ADeadline);

  TDeadline Deadline(TClock::duration ALimit, TStage AStage) const;
  std::string TimeoutText(TStage AStage) const;
  std::string ErrorText(const beast::error_code& AEc, const TDeadline& ADeadline) const;

  void Status(const std::string& AText)
  {
    if (FEvents.OnStatus)
      FEvents.OnStatus(AText);
  }
  void BeginTransfer(int64_t AExpectedSize, std::optional<std::uint64_t> ARemaining)
  {
    FTransferOpen = true;
    FWorkCount = 0;
    FTransferRemaining = ARemaining;
    if (FEvents.OnWorkBegin)
      FEvents.OnWorkBegin(AExpectedSize);
  }
  void EndTransfer()
  {
    FTransferOpen = false;
    if (FEvents.OnWorkEnd)
      FEvents.OnWorkEnd();
  }
};

std::string TClientImpl::Get(const std::string& AUrl)
{
  const THttpAddress Url = ParseHttpAddress(AUrl);
  FRequestEnd = TClock::now() + FLimits.Request;
  try {
    return Fetch(Url);
  } catch (...) {
    AbandonAfterError();
    throw;
  }
}

std::string TClientImpl::Fetch(const THttpAddress& AUrl)
{
  const std::string HostKey = LowerCase(AUrl.HeaderHost);
  const bool Reuse = FVersion == THttpVersion::Http11 && FConnected && FConnectedHost == HostKey
    && FConnectedPort == AUrl.Port;
  if (FConnected && !Reuse)
    Disconnect();
  if (!FConnected) {
    Connect(AUrl);
    FConnectedHost = HostKey;
    FConnectedPort = AUrl.Port;
  }

  const bool Http11 = FVersion == THttpVersion::Http11;
  std::string Request = "GET " + AUrl.Target + (Http11 ? " HTTP/1.1" : " HTTP/1.0") + "\r\nHost: "
    + (AUrl.Port == 80 ? AUrl.HeaderHost : AUrl.HeaderHost + ":" + std::to_string(AUrl.Port))
    + "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nConnection: "
    + (Http11 ? "keep-alive" : "close") + "\r\n\r\n";

  // A kept connection may have been dropped by the server while idle; that shows before the
  // first byte of the reply, and then one new connection is tried.
  bool MayRetry = Reuse;
  for (;;) {
    auto Reply = std::make_unique<TReply>(FLimits.HeaderBytes);
    const TDeadline SendDeadline = Deadline(FLimits.StatusLine, TStage::StatusLine);
    const beast::error_code Ec = Send(Request, SendDeadline);
    bool Answered = false;
    if (Ec) {
      if (!(MayRetry && Ec != beast::error::timeout))
        throw EHttpError(ErrorText(Ec, SendDeadline));
    } else {
      std::size_t HeaderSize = 0;
      Answered = ReadHeader(*Reply, SendDeadline, MayRetry, HeaderSize);
      // Interim replies (100 Continue, 103 Early Hints) come before the final one and have no
      // body: read past them. Their headers count towards the header limit.
      while (Answered && Reply->Parser.get().result_int() / 100 == 1 && Reply->Parser.get().result_int() != 101) {
        Reply = std::make_unique<TReply>(FLimits.HeaderBytes);
        ReadHeader(*Reply, Deadline(FLimits.StatusLine, TStage::StatusLine), false, HeaderSize);
      }
    }
    if (Answered)
      return ReadBody(*Reply);
    MayRetry = false;
    Disconnect();
    Connect(AUrl);
  }
}

void TClientImpl::Connect(const THttpAddress& AUrl)
{
  const TDeadline ConnectDeadline = Deadline(FLimits.Connect, TStage::Connect);
  std::vector<tcp::endpoint> Endpoints;
  beast::error_code Ec;
  const auto Numeric = asio::ip::make_address(AUrl.Address, Ec);
  if (!Ec) {
    Endpoints.emplace_back(Numeric, AUrl.Port);
  } else {
    Status("正在解析主机名： " + AUrl.Host + ".");
    Endpoints = Resolve(AUrl, ConnectDeadline);
  }

  Ec = asio::error::host_not_found;
  for (const auto& Endpoint : Endpoints) {
    const std::string Address = Endpoint.address().to_string();
    Status("正在连接： " + Address + ".");
    beast::error_code Ignored;
    FSocket.close(Ignored);
    Ec = RunStep(ConnectDeadline, [&](auto&& AHandler) { FSocket.async_connect(Endpoint, std::move(AHandler)); });
    // Sends and reads are tried at once and wait only when the socket is not ready.
    if (!Ec)
      FSocket.non_blocking(true, Ec);
    if (!Ec) {
      FConnected = true;
      FPeerAddress = Address;
      FBuffer.clear();
      Status("连接上.");
      return;
    }
    if (Ec == beast::error::timeout)
      break;
  }
  throw EHttpError(ErrorText(Ec, ConnectDeadline));
}

std::vector<tcp::endpoint> TClientImpl::Resolve(const THttpAddress& AUrl, const TDeadline& ADeadline)
{
  // After the deadline the lookup is left to finish on its own; the client's end waits for it.
  const auto Lookup = std::make_shared<TLookup>();
  FResolver.async_resolve(AUrl.Address, std::to_string(AUrl.Port), tcp::resolver::numeric_service,
                          [Lookup](const beast::error_code& AEc, tcp::resolver::results_type AResults) {
                            Lookup->Ec = AEc;
                            Lookup->Results = std::move(AResults);
                            Lookup->Done = true;
                          });
  asio::steady_timer Timer(FIoc, ADeadline.At);
  Timer.async_wait([Lookup](const beast::error_code& AEc) {
    if (!AEc)
      Lookup->TimedOut = true;
  });
  FIoc.restart();
  while (!Lookup->Done && !Lookup->TimedOut && FIoc.run_one() > 0) {
  }
  Timer.cancel();
  if (!Lookup->Done) {
    FResolver.cancel();
    FAbandonedLookup = Lookup;
    throw EHttpError(TimeoutText(ADeadline.Stage));
  }
  if (Lookup->Ec)
    throw EHttpError(LookupErrorText(Lookup->Ec));
  std::vector<tcp::endpoint> Endpoints;
  for (const auto& Entry : Lookup->Results)
    Endpoints.push_back(Entry.endpoint());
  return Endpoints;
}

void TClientImpl::Disconnect()
{
  if (!FConnected)
    return;
  FConnected = false;
  try {
    Status("正在断开连接： " + FPeerAddress + ".");
  } catch (...) {
    CloseSocket();
    throw;
  }
  CloseSocket();
  Status("没有连接.");
}

void TClientImpl::CloseSocket()
{
  beast::error_code Ignored;
  FSocket.shutdown(tcp::socket::shutdown_both, Ignored);
  FSocket.close(Ignored);
  FBuffer.clear();
}

// The first failure decides what Get throws; an event handler that throws again while the
// transfer and the connection are wound up is not heard.
void TClientImpl::AbandonAfterError() noexcept
{
  if (FTransferOpen) {
    try {
      EndTransfer();
    } catch (...) {
    }
  }
  if (FConnected) {
    try {
      Disconnect();
    } catch (...) {
    }
  }
  CloseSocket();
}

// Reads the status line and the headers, starting with what the buffer already holds. Returns
// false, with nothing received, when a kept connection (AMayRetry) turns out to be closed.
// AHeaderSize counts the header bytes taken, across the interim replies of one request.
bool TClientImpl::ReadHeader(TReply& AReply, TDeadline ADeadline, bool AMayRetry, std::size_t& AHeaderSize)
{
  static const std::string_view Version = "HTTP/";
  bool GotStatusLine = false;
  // Beast takes complete header lines as they come, and its own limit then only bounds what
  // waits unparsed; AHeaderSize counts the whole header.
  for (bool Buffered = FBuffer.size() > 0;; Buffered = false) {
    const beast::error_code Ec = Buffered ? beast::error_code() : ReadSome(ADeadline, HeaderReadSize);
    if (Ec) {
      if (AMayRetry && FBuffer.size() == 0 && IsDeadConnection(Ec))
        return false;
      throw EHttpError(ErrorText(Ec, ADeadline));
    }
    // Until the parser has taken the status line, the buffer begins with it. Fail at the first
    // bytes that cannot begin one, rather than wait for the end of a header that a server
    // speaking something else never sends.
    if (!GotStatusLine) {
      const std::string_view Received(static_cast<const char*>(FBuffer.data().data()), FBuffer.size());
      if (Received.substr(0, Version.size()) != Version.substr(0, std::min(Version.size(), Received.size())))
        throw EHttpError(NotHttpText);
      if (Received.find('\n') != std::string_view::npos) {
        GotStatusLine = true;
        ADeadline = Deadline(FLimits.Headers, TStage::Headers);
        AddMissingReasonPhrase();
      }
    }
    beast::error_code ParseEc;
    AHeaderSize += Feed(AReply, ParseEc);
    const bool Done = AReply.Parser.is_header_done();
    if (ParseEc == http::error::header_limit || AHeaderSize + (Done ? 0 : FBuffer.size()) > FLimits.HeaderBytes)
      throw EHttpError("服务器回复的头部超过 " + std::to_string(FLimits.HeaderBytes) + " 字节.");
    if (ParseEc)
      throw EHttpError(NotHttpText);
    if (Done)
      return true;
  }
}

// "HTTP/1.1 200" is a whole status line (the reason phrase may be missing), which Beast takes
// only with the blank before the phrase: put the blank in.
void TClientImpl::AddMissingReasonPhrase()
{
  const std::string_view Received(static_cast<const char*>(FBuffer.data().data()), FBuffer.size());
  const std::size_t LineEnd = Received.find_first_of("\r\n");
  const std::string_view Line = Received.substr(0, LineEnd);
  // "HTTP/x.y NNN": twelve bytes, a blank after the version and three digits.
  if (Line.size() != 12 || Line[8] != ' ' || !std::all_of(Line.begin() + 9, Line.end(), [](char C) { return C >= '0' && C <= '9'; }))
    return;
  std::string Fixed;
  Fixed.reserve(Received.size() + 1);
  Fixed.append(Line).append(" ").append(Received.substr(LineEnd));
  FBuffer.consume(FBuffer.size());
  const auto Space = FBuffer.prepare(Fixed.size());
  std::memcpy(Space.data(), Fixed.data(), Fixed.size());
  FBuffer.commit(Fixed.size());
}

std::string TClientImpl::ReadBody(TReply& AReply)
{
  auto& Parser = AReply.Parser;
  const auto& Message = Parser.get();
  const int Code = Message.result_int();
  if (Code < 200 || Code > 299 || Message.find(http::field::location) != Message.end()) {
    std::string Text = std::to_string(Code);
    if (!Message.reason().empty())
      Text += " " + std::string(Message.reason());
    throw EHttpError(Text);
  }

  if (!Parser.chunked())
    BeginTransfer(ClampToInt64(Parser.content_length().value_or(0)), std::nullopt);
  Parser.eager(true);
  beast::error_code Ec;
  // What came with the header is part of the page but not counted as work.
  Feed(AReply, Ec);
  if (Ec)
    throw EHttpError(BadBodyText);
  Deliver(AReply, false);
  while (!Parser.is_done()) {
    // Only a chunk header or the trailer waits unparsed here; neither may grow without end.
    if (FBuffer.size() > FLimits.HeaderBytes)
      throw EHttpError(BadBodyText);
    const TDeadline IdleDeadline = Deadline(FLimits.BodyIdle, TStage::Body);
    Ec = ReadSome(IdleDeadline, BodyReadSize);
    if (Ec == asio::error::eof) {
      Parser.put_eof(Ec);
      if (Ec)
        throw EHttpError(GracefulText);
      break;
    }
    if (Ec)
      throw EHttpError(ErrorText(Ec, IdleDeadline));
    Feed(AReply, Ec);
    if (Ec)
      throw EHttpError(BadBodyText);
    Deliver(AReply, true);
  }
  if (FTransferOpen)
    EndTransfer();

  // Bytes after the reply would be taken for the start of the next one: do not keep such a
  // connection.
  if (FVersion != THttpVersion::Http11 || !Parser.keep_alive() || FBuffer.size() > 0)
    Disconnect();
  return std::move(Parser.get().body());
}

// Hands the parser what the buffer holds, as far as it takes it; returns the bytes it took.
std::size_t TClientImpl::Feed(TReply& AReply, beast::error_code& AEc)
{
  auto& Parser = AReply.Parser;
  std::size_t Total = 0;
  AEc = {};
  while (FBuffer.size() > 0 && !Parser.is_done()) {
    const std::size_t Used = Parser.put(FBuffer.data(), AEc);
    FBuffer.consume(Used);
    Total += Used;
    if (AEc == http::error::need_more) {
      AEc = {};
      break;
    }
    if (AEc || Used == 0 || (!Parser.eager() && Parser.is_header_done()))
      break;
  }
  return Total;
}

// Raises the events for the body bytes the last Feed added, chunk by chunk.
void TClientImpl::Deliver(TReply& AReply, bool ACounted)
{
  const std::size_t BodySize = AReply.Parser.get().body().size();
  // The marks are taken out first: an event handler that throws must leave none behind.
  std::vector<TChunkMark> Marks;
  Marks.swap(AReply.Marks);
  for (const auto& Mark : Marks) {
    // One read may hold thousands of tiny chunks, each with events that wait for the main
    // thread: the request's limit must hold between them too, not only between reads.
    if (TClock::now() >= FRequestEnd)
      throw EHttpError(TimeoutText(TStage::Request));
    DeliverPiece(Mark.Offset - AReply.Delivered, Mark.Offset, ACounted);
    AReply.Delivered = Mark.Offset;
    // The last, empty chunk ends the body and is no transfer of its own.
    if (Mark.Size > 0) {
      if (!std::exchange(AReply.ChunkStarted, true))
        Status("Chunk Started");
      BeginTransfer(ClampToInt64(Mark.Size), Mark.Size);
    }
  }
  DeliverPiece(BodySize - AReply.Delivered, BodySize, ACounted);
  AReply.Delivered = BodySize;
}

void TClientImpl::DeliverPiece(std::size_t ASize, std::size_t ABodySize, bool ACounted)
{
  if (ASize == 0)
    return;
  if (ACounted && FTransferOpen) {
    FWorkCount += static_cast<int64_t>(ASize);
    if (FEvents.OnWork)
      FEvents.OnWork(FWorkCount);
  }
  if (ABodySize > FLimits.BodyLimit)
    throw EHttpError("");
  if (FTransferOpen && FTransferRemaining) {
    *FTransferRemaining -= std::min<std::uint64_t>(ASize, *FTransferRemaining);
    if (*FTransferRemaining == 0)
      EndTransfer();
  }
}

void TClientImpl::RunUntil(const bool& ADone)
{
  FIoc.restart();
  while (!ADone) {
    // Each operation here ends in its handler, at the latest by its deadline.
    if (FIoc.run_one() == 0)
      throw EHttpError("网络操作意外中止.");
  }
}

// Starts one asynchronous step of the connection, giving it the handler it must call, and runs
// it until that handler has fired; the step fails with a timeout at ADeadline. ABytes, where
// given, receives the bytes the step moved.
template <class TStart>
beast::error_code TClientImpl::RunStep(const TDeadline& ADeadline, TStart&& AStart, std::size_t* ABytes)
{
  if (TClock::now() >= ADeadline.At)
    return beast::error::timeout;
  beast::error_code Result;
  bool Done = false;
  FContext.StepPending = true;
  FContext.StepDeadline = ADeadline.At;
  FContext.StepTimedOut = false;
  FContext.ArmTimer(ADeadline.At);
  AStart([&](const beast::error_code& AEc, auto... ABytesMoved) {
    Result = AEc;
    if (ABytes)
      ((*ABytes = ABytesMoved), ...);
    Done = true;
  });
  try {
    RunUntil(Done);
  } catch (...) {
    FContext.StepPending = false;
    throw;
  }
  FContext.StepPending = false;
  if (FContext.StepTimedOut && Result == asio::error::operation_aborted)
    return beast::error::timeout;
  return Result;
}

// What the socket holds already is read at once; only an empty socket is waited on.
beast::error_code TClientImpl::ReadSome(const TDeadline& ADeadline, std::size_t AMaxBytes)
{
  if (TClock::now() >= ADeadline.At)
    return beast::error::timeout;
  beast::error_code Ec;
  std::size_t Size = FSocket.read_some(FBuffer.prepare(AMaxBytes), Ec);
  if (Ec == asio::error::would_block) {
    Size = 0;
    Ec = RunStep(
      ADeadline, [&](auto&& AHandler) { FSocket.async_read_some(FBuffer.prepare(AMaxBytes), std::move(AHandler)); },
      &Size);
  }
  FBuffer.commit(Size);
  return Ec;
}

beast::error_code TClientImpl::Send(const std::string& AText, const TDeadline& ADeadline)
{
  if (TClock::now() >= ADeadline.At)
    return beast::error::timeout;
  std::size_t Sent = 0;
  while (Sent < AText.size()) {
    beast::error_code Ec;
    Sent += FSocket.write_some(asio::buffer(AText.data() + Sent, AText.size() - Sent), Ec);
    if (Ec == asio::error::would_block) {
      std::size_t Moved = 0;
      Ec = RunStep(
        ADeadline,
        [&](auto&& AHandler) {
          FSocket.async_write_some(asio::buffer(AText.data() + Sent, AText.size() - Sent), std::move(AHandler));
        },
        &Moved);
      Sent += Moved;
    }
    if (Ec)
      return Ec;
  }
  return {};
}

// The stage's limit from now, or the whole request's limit when that comes first.
TDeadline TClientImpl::Deadline(TClock::duration ALimit, TStage AStage) const
{
  const auto StageEnd = TClock::now() + ALimit;
  if (FRequestEnd <= StageEnd)
    return {FRequestEnd, TStage::Request};
  return {StageEnd, AStage};
}

std::string TClientImpl::TimeoutText(TStage AStage) const
{
  const auto Ms = [](std::chrono::milliseconds ALimit) { return std::to_string(ALimit.count()); };
  switch (AStage) {
  case TStage::Connect:
    return "连接服务器超时 (" + Ms(FLimits.Connect) + " 毫秒).";
  case TStage::StatusLine:
    return "等待服务器回复超时 (" + Ms(FLimits.StatusLine) + " 毫秒).";
  case TStage::Headers:
    return "接收回复头超时 (" + Ms(FLimits.Headers) + " 毫秒).";
  case TStage::Body:
    return "接收网页内容超时 (" + Ms(FLimits.BodyIdle) + " 毫秒没有收到数据).";
  case TStage::Request:
    break;
  }
  return "请求超时 (" + Ms(FLimits.Request) + " 毫秒).";
}

std::string TClientImpl::ErrorText(const beast::error_code& AEc, const TDeadline& ADeadline) const
{
  if (AEc == beast::error::timeout)
    return TimeoutText(ADeadline.Stage);
  if (IsClosedByPeer(AEc))
    return GracefulText;
  return SocketErrorText(AEc);
}

TClientImpl::~TClientImpl()
{
  CloseSocket();
  if (FAbandonedLookup && !FAbandonedLookup->Done) {
    FIoc.restart();
    while (!FAbandonedLookup->Done && FIoc.run_one() > 0) {
    }
  }
}

} // namespace

std::string SocketErrorText(int ACode, std::string_view AText)
{
  std::string Text = "Socket 错误: # " + std::to_string(ACode) + "\r\n";
  Text += AText;
  if (AText.empty() || AText.back() != '.')
    Text += '.';
  return Text;
}

struct THttpClient::TImpl : TClientImpl {
  using TClientImpl::TClientImpl;
};

THttpClient::THttpClient()
{
  auto Context = std::make_unique<THttpContext>();
  THttpContext::TImpl& Parts = *Context->FImpl;
  FImpl = std::make_unique<TImpl>(std::move(Context), Parts);
}

THttpClient::THttpClient(THttpContext& AContext) : FImpl(std::make_unique<TImpl>(nullptr, *AContext.FImpl)) {}

THttpClient::~THttpClient() = default;

void THttpClient::SetEvents(THttpEvents AEvents)
{
  FImpl->FEvents = std::move(AEvents);
}

void THttpClient::SetLimits(const THttpLimits& ALimits)
{
  FImpl->FLimits = ALimits;
}

void THttpClient::SetProtocolVersion(THttpVersion AVersion)
{
  FImpl->FVersion = AVersion;
}

std::string THttpClient::Get(const std::string& AUrl)
{
  return FImpl->Get(AUrl);
}
