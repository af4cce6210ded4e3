#include "platform/idnhost.h"

#include <gtest/gtest.h>

#include "platform/httpclient.h"

namespace {

// The ASCII name a host is looked up and asked for by.
TEST(IdnHost, Mapping)
{
  struct {
    std::string Host;
    std::string Ascii;
  } const Cases[] = {
    {"例子.测试", "xn--fsqu00a.xn--0zwm56d"},
    {"例子.中国", "xn--fsqu00a.xn--fiqs8s"},
    {"例子.TEST", "xn--fsqu00a.test"},                       // upper case lowers
    {"WWW.例子.Com", "www.xn--fsqu00a.com"},
    {"例子.测试.", "xn--fsqu00a.xn--0zwm56d."},              // a trailing dot stays
    {"例子\xE3\x80\x82测试", "xn--fsqu00a.xn--0zwm56d"},     // U+3002 between labels
    {"例子．测试", "xn--fsqu00a.xn--0zwm56d"},               // full-width full stop
    {"ＷＷＷ.例子.ｃｏｍ", "www.xn--fsqu00a.com"},            // full-width letters
    {"faß.de", "xn--fa-hia.de"},                              // non-transitional: ß stays
    {"\xC0\xFD\xD7\xD3.\xD6\xD0\xB9\xFA", "xn--fsqu00a.xn--fiqs8s"}, // GBK 例子.中国
    // ASCII names, punycode already or not, are left as they are.
    {"xn--fsqu00a.xn--0zwm56d", "xn--fsqu00a.xn--0zwm56d"},
    {"A.Test", "A.Test"},
    {"127.0.0.1", "127.0.0.1"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IdnAsciiHost(Case.Host), Case.Ascii) << Case.Host;
}

// A name that cannot be converted fails with the reason, in the shape of a socket error.
TEST(IdnHost, Unconvertible)
{
  struct {
    std::string Host;
    std::string Message;
  } const Cases[] = {
    {"☃.com", "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character."},
    {"-例子.com", "Socket 错误: # -302\r\n主机名无法转换为国际化域名: string start/ends with forbidden hyphen."},
    {"例子.xn--abc", "Socket 错误: # -313\r\n主机名无法转换为国际化域名: domain label has character forbidden in non-transitional mode (TR46)."},
    // Bytes neither UTF-8 nor GB18030.
    {"\xFF\xFF.test", "Socket 错误: # 84\r\n主机名无法转换为国际化域名: Invalid or incomplete multibyte or wide character."},
    {"\x80.test", "Socket 错误: # 84\r\n主机名无法转换为国际化域名: Invalid or incomplete multibyte or wide character."},
    // Full-width forms that fold into a port, a path or a user part.
    {"例子.com：８０", "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character."},
    {"ａ／ｂ.例子", "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character."},
    {"ｕｓｅｒ＠ｂ.例子", "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character."},
    // Control bytes, which libidn2 lets through in an ASCII label of a name that is not ASCII.
    {"例子.\x03" "com", "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character."},
    {"\x1b\x07.例子", "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character."},
    // Nothing but characters that map to nothing: no name is left.
    {"\xEF\xB8\x8F\xC2\xAD", "网址中没有主机名."},
  };
  for (const auto& Case : Cases) {
    try {
      const std::string Ascii = IdnAsciiHost(Case.Host);
      ADD_FAILURE() << Case.Host << " became " << Ascii;
    } catch (const EHttpError& E) {
      EXPECT_EQ(std::string(E.what()), Case.Message) << Case.Host;
    }
  }
}

} // namespace
