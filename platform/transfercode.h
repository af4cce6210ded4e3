#pragma once

// The decoders of a MIME body's Content-Transfer-Encoding (RFC 2045), picked by its name from
// one table, in the forms mail programs and browsers write and read them:
// - "7bit", "8bit", "binary": the bytes as they are (Decode returns its own input);
// - "quoted-printable": "=XX" (either case) is the byte XX, "=" before the line's end (blanks
//   between allowed) a soft line break, and any other "=" stands for itself, also one cut short
//   by the end (Finish gives it back);
// - "base64": the standard alphabet and the URL-safe one ("-", "_"); bytes outside them are
//   skipped, "=" ends a group, bits left over at the end are dropped.
// Any thread may call TransferDecoder; see decoder.h for the decoders themselves.

#include <memory>
#include <string_view>

#include "platform/decoder.h"

// The decoder for AName (any case of ASCII), or nullptr when AName is none of the above.
std::unique_ptr<TDecoder> TransferDecoder(std::string_view AName);
