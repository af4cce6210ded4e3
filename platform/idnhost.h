#pragma once

// The name a host is looked up, connected to and asked for by: a host holding bytes from 0x80
// on is converted by UTS #46 / IDNA 2008 (libidn2, non-transitional, with the mapping browsers
// use: upper case lowers, full-width forms and the ideographic full stop fold), its bytes read
// as UTF-8, or as GB18030 where they are not UTF-8. Any thread may call this.

#include <string>
#include <string_view>

// AHost itself when it is ASCII, else its ASCII form; a trailing dot is kept. Throws EHttpError
// ("Socket 错误" and the reason) for a host that cannot be converted, and as for a missing host
// when nothing of it is left.
std::string IdnAsciiHost(std::string_view AHost);
