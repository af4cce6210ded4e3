// The address reader on arbitrary bytes, and on addresses from GBK pages checked against their
// UTF-8 reading: read by its characters, a GBK address names the site, port and path its reading
// names, and fails where its reading fails, with the same text.
//
// Input: the address. Besides the bytes as they come, the fuzzer reads the GB18030 address made
// of their characters: bytes that begin no GB18030 character are left out, and so is every
// character that begins like a UTF-8 one, since a host whose bytes alone pass for UTF-8 is looked
// up as UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzzcheck.h"
#include "platform/bytetext.h"
#include "platform/httpaddress.h"
#include "platform/textcode.h"

namespace {

using TRead = std::variant<THttpAddress, std::string>;  // the address, or the error's text

TRead Read(std::string_view AUrl)
{
  try {
    THttpAddress Address = ParseHttpAddress(AUrl);
    // What is sent can never end the request line or add a header.
    for (const char C : Address.Target)
      Check(static_cast<unsigned char>(C) > 0x20 && static_cast<unsigned char>(C) < 0x7F,
            "the request target is printable ASCII");
    for (const char C : Address.HeaderHost)
      Check(static_cast<unsigned char>(C) > 0x20 && C != 0x7F, "the Host header holds no control byte");
    Check(IsUtf8(Address.Host), "texts show the host in UTF-8");
    return Address;
  } catch (const EHttpError& E) {
    return std::string(E.what());
  }
}

// The bytes of a request target with its %XX read back.
std::string Unescaped(std::string_view ATarget)
{
  std::string Bytes;
  for (std::size_t I = 0; I < ATarget.size(); ++I) {
    if (ATarget[I] == '%' && I + 2 < ATarget.size() && IsHexDigit(ATarget[I + 1]) && IsHexDigit(ATarget[I + 2])) {
      Bytes += static_cast<char>(std::stoi(std::string(ATarget.substr(I + 1, 2)), nullptr, 16));
      I += 2;
    } else {
      Bytes += ATarget[I];
    }
  }
  return Bytes;
}

// The characters of AText by their GB18030 form alone: what cannot begin one is left out, and so
// is one whose first two bytes could begin a UTF-8 character.
std::string Gb18030Characters(std::string_view AText)
{
  std::string Kept;
  for (std::size_t I = 0; I < AText.size(); ++I) {
    const auto At = [&](std::size_t AOffset) {
      return I + AOffset < AText.size() ? static_cast<unsigned char>(AText[I + AOffset]) : 0;
    };
    std::size_t Length = 0;
    if (At(0) < 0x80)
      Length = 1;
    else if (At(0) >= 0x81 && At(0) <= 0xFE && ((At(1) >= 0x40 && At(1) <= 0x7E) || (At(1) >= 0x80 && At(1) <= 0xFE)))
      Length = 2;
    else if (At(0) >= 0x81 && At(0) <= 0xFE && At(1) >= 0x30 && At(1) <= 0x39 && At(2) >= 0x81 && At(2) <= 0xFE &&
             At(3) >= 0x30 && At(3) <= 0x39)
      Length = 4;
    const bool Utf8Like = At(0) >= 0xC2 && At(0) <= 0xF4 && At(1) >= 0x80 && At(1) <= 0xBF;
    if (Length > 0 && !Utf8Like) {
      Kept += AText.substr(I, Length);
      I += Length - 1;
    }
  }
  return Kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  const std::string_view Input(reinterpret_cast<const char*>(AData), ASize);
  Read(Input);

  const std::string Gbk = Gb18030Characters(Input);
  if (IsUtf8(Gbk))
    return 0;
  const std::optional<std::string> Utf8 = Gb18030ToUtf8(Gbk);
  Check(Gb18030Shape(Gbk).has_value() == Utf8.has_value(), "a text has a GB18030 shape when it has a GB18030 reading");
  if (!Utf8)
    return 0;
  const TRead AsGbk = Read(Gbk);
  const TRead AsUtf8 = Read(*Utf8);
  Check(AsGbk.index() == AsUtf8.index(), "a GBK address fails where its reading fails");
  if (const auto* Error = std::get_if<std::string>(&AsGbk)) {
    Check(*Error == std::get<std::string>(AsUtf8), "a GBK address fails as its reading fails");
    return 0;
  }
  const THttpAddress& G = std::get<THttpAddress>(AsGbk);
  const THttpAddress& U = std::get<THttpAddress>(AsUtf8);
  Check(G.Host == U.Host, "a GBK host shows as its reading");
  // Bytes in brackets are no name: they are used as they stand (and no lookup takes them).
  if (!G.Host.starts_with("["))
    Check(G.Address == U.Address && G.HeaderHost == U.HeaderHost, "a GBK address names the site of its reading");
  Check(G.Port == U.Port, "a GBK address names the port of its reading");
  // A "%" already in the address stands for bytes of no known code: the path is compared where
  // every %XX is one the reader made.
  if (Gbk.find('%') == std::string::npos)
    Check(Gb18030ToUtf8(Unescaped(G.Target)) == Unescaped(U.Target), "a GBK address asks for the path of its reading");
  return 0;
}
