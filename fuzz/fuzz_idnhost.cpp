// The conversion of a host name to the ASCII form it is looked up, connected to and sent by, on
// arbitrary bytes, alone and as the host of an address: a name that converts holds no byte that
// could end the request line, add a header or read as another part of an address; read back
// from that form and converted again it gives the same form; a GBK name converts as its UTF-8
// reading does; and the address reader gives the host of "http://NAME:8080/x" exactly that
// form, or fails as the conversion fails.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <idn2.h>

#include "fuzz/fuzzcheck.h"
#include "platform/bytetext.h"
#include "platform/httpaddress.h"
#include "platform/idnhost.h"
#include "platform/textcode.h"

namespace {

using TConverted = std::variant<std::string, std::string>;  // the ASCII form, or the error's text

TConverted Convert(std::string_view AHost)
{
  try {
    return TConverted(std::in_place_index<0>, IdnAsciiHost(AHost));
  } catch (const EHttpError& E) {
    return TConverted(std::in_place_index<1>, E.what());
  }
}

// The name libidn2 reads ACE back to, in UTF-8; nullopt where it cannot.
std::optional<std::string> ToUnicode(const std::string& AAscii)
{
  char* Output = nullptr;
  const int Code = ::idn2_to_unicode_8z8z(AAscii.c_str(), &Output, 0);
  const std::unique_ptr<char, decltype(&::idn2_free)> Owned(Output, &::idn2_free);
  if (Code != IDN2_OK)
    return std::nullopt;
  return std::string(Output);
}

void CheckConverted(const std::string& AAscii)
{
  Check(!AAscii.empty(), "a converted name is not empty");
  for (const char C : AAscii) {
    const auto Byte = static_cast<unsigned char>(C);
    Check(Byte > 0x20 && Byte < 0x7F, "a converted name is printable ASCII");
    Check(std::string_view("#%/:<>?@[\\]^|").find(C) == std::string_view::npos,
          "a converted name holds nothing that ends it or reads as another part");
    Check(!(C >= 'A' && C <= 'Z'), "a converted name is lower case");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  const std::string_view Input(reinterpret_cast<const char*>(AData), ASize);
  const TConverted Host = Convert(Input);
  const std::string* Ascii = std::get_if<0>(&Host);
  if (IsAscii(Input))
    Check(Ascii && *Ascii == Input, "an ASCII name is its own form");
  else if (Ascii)
    CheckConverted(*Ascii);

  // Read back and converted again: the same form. A label already in ACE ("xn--") in the input
  // is taken as it stands, not checked, so only names made of characters are read back.
  if (Ascii && !IsAscii(Input) && LowerCase(Input).find("xn--") == std::string::npos)
    if (const std::optional<std::string> Unicode = ToUnicode(*Ascii); Unicode && !IsAscii(*Unicode)) {
      const TConverted Again = Convert(*Unicode);
      Check(Again.index() == 0 && std::get<0>(Again) == *Ascii, "a converted name read back converts to itself");
    }

  // A GBK name converts as its reading.
  if (!IsUtf8(Input))
    if (const std::optional<std::string> Reading = Gb18030ToUtf8(Input))
      Check(Convert(*Reading) == Host, "a GBK name converts as its UTF-8 reading");

  // As the host of an address: nothing in it that would end the host there or make it another
  // part, byte for byte or (for a GBK name) character for character.
  const std::optional<std::string> Shape = Gb18030Shape(Input);
  const std::string_view Shaped = Shape ? std::string_view(*Shape) : Input;
  bool Plain = !Input.empty() && Input.front() != '[';
  for (const char C : Shaped)
    Plain = Plain && static_cast<unsigned char>(C) > 0x20 && C != 0x7F &&
            std::string_view("#/?@:[]").find(C) == std::string_view::npos;
  if (!Plain)
    return 0;
  try {
    const THttpAddress Address = ParseHttpAddress("http://" + std::string(Input) + ":8080/x");
    Check(Ascii && Address.Address == *Ascii && Address.HeaderHost == *Ascii, "the address's host is the name's form");
    Check(Address.Port == 8080 && Address.Target == "/x", "the name leaves the port and the path as they are");
  } catch (const EHttpError& E) {
    Check(!Ascii && std::get<1>(Host) == E.what(), "the address fails as the name's conversion fails");
  }
  return 0;
}
