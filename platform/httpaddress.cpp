#include "platform/httpaddress.h"

#include <algorithm>
#include <optional>

#include "platform/bytetext.h"
#include "platform/idnhost.h"
#include "platform/textcode.h"

namespace {

// Blanks and control bytes would break the Host header. Bytes from 0x80 on pass here, since a
// non-ASCII name is converted afterwards.
bool IsValidHost(std::string_view AHost)
{
  return !AHost.empty() && std::none_of(AHost.begin(), AHost.end(), [](char C) {
    const auto Byte = static_cast<unsigned char>(C);
    return Byte <= 0x20 || Byte == 0x7F;
  });
}

uint16_t ParsePort(std::string_view APort)
{
  // Five digits at most keep std::stoul within range; "0", "65536" and the empty port of "a.test:"
  // are then refused below.
  const bool Digits = !APort.empty() && APort.size() <= 5
    && std::all_of(APort.begin(), APort.end(), [](char C) { return C >= '0' && C <= '9'; });
  unsigned long Value = 0;
  if (Digits)
    Value = std::stoul(std::string(APort));
  if (!Digits || Value == 0 || Value > 65535)
    throw EHttpError("网址中的端口号不正确.");
  return static_cast<uint16_t>(Value);
}

} // namespace

std::string EncodeTarget(std::string_view APathQuery)
{
  static const std::string_view Unsafe = "\"<>\\^`{|}";
  std::string Result;
  Result.reserve(APathQuery.size());
  for (std::size_t I = 0; I < APathQuery.size(); ++I) {
    const char C = APathQuery[I];
    const auto Byte = static_cast<unsigned char>(C);
    // A valid escape passes unchanged, so "%41" is not escaped twice, while a cut-off "%4" at the
    // end becomes "%254".
    const bool Escape = Byte <= 0x20 || Byte >= 0x7F || Unsafe.find(C) != std::string_view::npos
      || (C == '%' && !(I + 2 < APathQuery.size() && IsHexDigit(APathQuery[I + 1]) && IsHexDigit(APathQuery[I + 2])));
    if (Escape)
      AppendPercentByte(Result, Byte);
    else
      Result += C;
  }
  return Result;
}

THttpAddress ParseHttpAddress(std::string_view AUrl)
{
  // A link from a GBK page is read by its characters: a second byte of 0x40-0x7E is never "@",
  // "[", "]" or a letter. The address is cut by its shape, and the cuts are taken from its bytes.
  const std::optional<std::string> Shape = IsAscii(AUrl) ? std::nullopt : Gb18030Shape(AUrl);
  const std::string_view Shaped = Shape ? std::string_view(*Shape) : AUrl;
  const auto BytesOf = [&](std::string_view APart) {
    return AUrl.substr(static_cast<std::size_t>(APart.data() - Shaped.data()), APart.size());
  };

  std::string_view Rest = Shaped;
  const auto SchemeEnd = Rest.find("://");
  if (SchemeEnd != std::string_view::npos && Rest.substr(0, SchemeEnd).find('/') == std::string_view::npos) {
    if (!SameText(Rest.substr(0, SchemeEnd), "http"))
      throw EHttpError("不支持的网址协议 (只支持 http).");
    Rest.remove_prefix(SchemeEnd + 3);
  } else if (StartsWithText(Rest, "http:")) {
    Rest.remove_prefix(5);
  }
  Rest = Rest.substr(0, Rest.find('#'));

  const auto AuthorityEnd = std::min(Rest.find_first_of("/?"), Rest.size());
  std::string_view Authority = Rest.substr(0, AuthorityEnd);
  // A user part ("user:password@") is no part of the host, and is never sent.
  if (const auto At = Authority.rfind('@'); At != std::string_view::npos)
    Authority.remove_prefix(At + 1);
  const std::string_view PathQuery = BytesOf(Rest.substr(AuthorityEnd));

  THttpAddress Url;
  std::string_view Host = Authority;
  std::string_view Address = Authority;
  std::optional<std::string_view> Port;
  if (!Authority.empty() && Authority.front() == '[') {
    const auto Close = Authority.find(']');
    if (Close == std::string_view::npos)
      throw EHttpError("网址中的主机名不正确.");
    Host = Authority.substr(0, Close + 1);
    Address = Authority.substr(1, Close - 1);
    const std::string_view After = Authority.substr(Close + 1);
    if (!After.empty()) {
      if (After.front() != ':')
        throw EHttpError("网址中的主机名不正确.");
      Port = After.substr(1);
    }
  } else if (const auto Colon = Authority.find(':'); Colon != std::string_view::npos) {
    Host = Address = Authority.substr(0, Colon);
    Port = Authority.substr(Colon + 1);
  }
  Host = BytesOf(Host);
  Address = BytesOf(Address);
  if (Address.empty())
    throw EHttpError("网址中没有主机名.");
  if (!IsValidHost(Address))
    throw EHttpError("网址中的主机名不正确.");
  if (Port)
    Url.Port = ParsePort(BytesOf(*Port));
  // Texts show a GBK name as the window does.
  Url.Host = DisplayText(Host);
  // An IPv6 address in brackets is no name to convert.
  if (Host.front() != '[') {
    Url.Address = IdnAsciiHost(Address);
    Url.HeaderHost = Url.Address;
  } else {
    Url.Address = Address;
    Url.HeaderHost = Host;
  }
  Url.Target = EncodeTarget(PathQuery.empty() || PathQuery.front() == '?' ? "/" + std::string(PathQuery)
                                                                          : std::string(PathQuery));
  return Url;
}
