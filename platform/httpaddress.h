#pragma once

// Reading an address for a GET, apart from any connection: "http://host[:port]/path?query"
// (the scheme in any case), or host and path without a scheme ("a.test/d/p.htm" is
// http://a.test/d/p.htm); "http:" followed directly by the host counts as no scheme. The
// fragment is not sent. An address from a GBK page (not UTF-8, GB18030 throughout) is read by its
// characters, never a character's second byte for "@" or a bracket. Any thread may call these;
// they share no state.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/httpclient.h"

struct THttpAddress {
  std::string Host;       // what texts show: as written (in UTF-8, a GBK name read as GB18030), with
                          // the brackets of an IPv6 address
  std::string Address;    // what to look up or connect to, a non-ASCII name in its ASCII form
  std::string HeaderHost; // Host in the Host header: Address, or Host for an IPv6 address
  uint16_t Port = 80;
  std::string Target;  // the request target, percent-encoded
};

// Throws EHttpError, with the text the user sees, for another scheme, a missing or malformed
// host, a bad port and a name that cannot be converted to ASCII (platform/idnhost.h).
THttpAddress ParseHttpAddress(std::string_view AUrl);

// APathQuery with every byte that cannot stand in a request line as %XX: control bytes, the
// blank, bytes from 0x7F on, `"<>\^`{|}` and a "%" not followed by two hex digits. A link can
// then only ever name a target: it never ends the line or adds a header.
std::string EncodeTarget(std::string_view APathQuery);
