#include "platform/idnhost.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include <idn2.h>

#include "platform/httpclient.h"
#include "platform/textcode.h"

namespace {

// What no domain name may hold once converted, as browsers have it: these and every control
// byte, which libidn2 passes through in a name that is not ASCII.
constexpr std::string_view ForbiddenInDomain = " #%/:<>?@[\\]^|\x7F";

bool IsForbiddenInDomain(char AByte)
{
  return static_cast<unsigned char>(AByte) < 0x20 || ForbiddenInDomain.find(AByte) != std::string_view::npos;
}

[[noreturn]] void FailConversion(int ACode, const std::string& AReason)
{
  throw EHttpError(SocketErrorText(ACode, "主机名无法转换为国际化域名: " + AReason));
}

} // namespace

std::string IdnAsciiHost(std::string_view AHost)
{
  if (IsAscii(AHost))
    return std::string(AHost);
  if (AHost.find('\0') != std::string_view::npos)
    FailConversion(EINVAL, std::system_category().message(EINVAL));
  std::optional<std::string> Utf8;
  if (IsUtf8(AHost))
    Utf8 = std::string(AHost);
  else
    Utf8 = Gb18030ToUtf8(AHost);
  if (!Utf8)
    FailConversion(EILSEQ, std::system_category().message(EILSEQ));

  char* Output = nullptr;
  const int Code = ::idn2_to_ascii_8z(Utf8->c_str(), &Output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, decltype(&::idn2_free)> Owned(Output, &::idn2_free);
  if (Code != IDN2_OK)
    FailConversion(Code, ::idn2_strerror(Code));
  // Full-width forms fold into ASCII such as ":", "/" or "@": a name holding one would read as
  // a port, a path or a user part where it is sent, so it is refused as browsers refuse it.
  const std::string_view Ascii(Output);
  // Characters that map to nothing (U+00AD, U+FE0F) leave no name to look up.
  if (Ascii.empty())
    throw EHttpError("网址中没有主机名.");
  if (std::any_of(Ascii.begin(), Ascii.end(), IsForbiddenInDomain))
    FailConversion(IDN2_DISALLOWED, ::idn2_strerror(IDN2_DISALLOWED));
  return std::string(Ascii);
}
