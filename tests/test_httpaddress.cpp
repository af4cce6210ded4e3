#include "platform/httpaddress.h"

#include <gtest/gtest.h>

namespace {

// How each form of address becomes what the client connects to and asks for.
TEST(HttpAddress, Table)
{
  struct {
    const char* Url;
    const char* Host;
    const char* Address;
    uint16_t Port;
    const char* Target;
  } const Cases[] = {
    {"http://a.test", "a.test", "a.test", 80, "/"},
    {"http://a.test/d/p.htm?x=1#frag", "a.test", "a.test", 80, "/d/p.htm?x=1"},
    {"HTTP://A.Test:8080/X", "A.Test", "A.Test", 8080, "/X"},
    {"a.test/d/p.htm", "a.test", "a.test", 80, "/d/p.htm"},
    {"http:a.test/x.htm", "a.test", "a.test", 80, "/x.htm"},
    {"a.test?q", "a.test", "a.test", 80, "/?q"},
    {"a.test#top", "a.test", "a.test", 80, "/"},
    {"127.0.0.1:65535", "127.0.0.1", "127.0.0.1", 65535, "/"},
    {"http://[::1]:81/v6", "[::1]", "::1", 81, "/v6"},
    {"http://[::1]/", "[::1]", "::1", 80, "/"},
    // A "://" after a "/" is part of the path, not a scheme.
    {"a.test/https://b.test/", "a.test", "a.test", 80, "/https://b.test/"},
    {"a.test/a b\r\n", "a.test", "a.test", 80, "/a%20b%0D%0A"},
    // A user part is never sent, and names no host.
    {"http://user:pw@a.test:81/x", "a.test", "a.test", 81, "/x"},
    {"http://u@v@[::1]/", "[::1]", "::1", 80, "/"},
  };
  for (const auto& Case : Cases) {
    const THttpAddress Address = ParseHttpAddress(Case.Url);
    EXPECT_EQ(Address.Host, Case.Host) << Case.Url;
    EXPECT_EQ(Address.Address, Case.Address) << Case.Url;
    EXPECT_EQ(Address.Port, Case.Port) << Case.Url;
    EXPECT_EQ(Address.Target, Case.Target) << Case.Url;
  }
}

TEST(HttpAddress, BadAddresses)
{
  struct {
    const char* Url;
    const char* Message;
  } const Cases[] = {
    {"ftp://a.test/", "不支持的网址协议 (只支持 http)."},
    {"http://[::1/", "网址中的主机名不正确."},
    {"http://[::1]x/", "网址中的主机名不正确."},
    {"http://[]:80/", "网址中没有主机名."},
    {"http://a.test:123456/", "网址中的端口号不正确."},
    {"http://a.test:-1/", "网址中的端口号不正确."},
    {"http://☃.test/", "Socket 错误: # -304\r\n主机名无法转换为国际化域名: string contains a disallowed character."},
    // A bad port is named before the name is converted.
    {"http://☃.test:0/", "网址中的端口号不正确."},
  };
  for (const auto& Case : Cases) {
    try {
      ParseHttpAddress(Case.Url);
      ADD_FAILURE() << Case.Url << " was taken";
    } catch (const EHttpError& E) {
      EXPECT_STREQ(E.what(), Case.Message) << Case.Url;
    }
  }
}

// A non-ASCII name is looked up and sent in its ASCII form; texts show the name as written, a
// GBK one read as GB18030.
TEST(HttpAddress, NonAsciiHost)
{
  struct {
    std::string Url;
    std::string Host;
    std::string Address;
    std::string HeaderHost;
  } const Cases[] = {
    {"http://例子.测试/", "例子.测试", "xn--fsqu00a.xn--0zwm56d", "xn--fsqu00a.xn--0zwm56d"},
    {"例子.TEST.:8080/x", "例子.TEST.", "xn--fsqu00a.test.", "xn--fsqu00a.test."},
    {"http://u@\xC0\xFD\xD7\xD3.\xD6\xD0\xB9\xFA/", "例子.中国", "xn--fsqu00a.xn--fiqs8s",
     "xn--fsqu00a.xn--fiqs8s"},
    {"http://A.Test/", "A.Test", "A.Test", "A.Test"},
    {"http://[::1]:81/", "[::1]", "::1", "[::1]"},
  };
  for (const auto& Case : Cases) {
    const THttpAddress Address = ParseHttpAddress(Case.Url);
    EXPECT_EQ(Address.Host, Case.Host) << Case.Url;
    EXPECT_EQ(Address.Address, Case.Address) << Case.Url;
    EXPECT_EQ(Address.HeaderHost, Case.HeaderHost) << Case.Url;
  }
}

// Links from GBK pages are read by their characters: a second byte of 0x40-0x7E is never "@",
// "\", "|" or a letter. Each name is also given in UTF-8, which names the same site.
TEST(HttpAddress, GbkAddressesReadByCharacter)
{
  struct {
    const char* Name;
    std::string Url;
    std::string Host;     // as texts show it
    std::string Address;  // looked up, and sent in the Host header
    uint16_t Port;
    std::string Target;
  } const Cases[] = {
    {"這裡 (@, e)", "http://\xDF\x40\xD1\x65.tw/", "這裡.tw", "xn--sr2au1m.tw", 80, "/"},
    {"這裡 in UTF-8", "http://這裡.tw/", "這裡.tw", "xn--sr2au1m.tw", 80, "/"},
    {"a user part 用戶 before 這裡, 園 (@) in the path", "http://\xD3\xC3\x91\xF4@\xDF\x40\xD1\x65.tw/\x88\x40",
     "這裡.tw", "xn--sr2au1m.tw", 80, "/%88@"},
    {"網站 and 腦 with capitals (W, X)", "HTTP://WWW.\xBE\x57\xD5\xBE.HK/\xC4\x58X.HTM", "WWW.網站.HK",
     "www.xn--5tz61d.hk", 80, "/%C4XX.HTM"},
    {"網站 in UTF-8", "http://www.網站.hk/", "www.網站.hk", "www.xn--5tz61d.hk", 80, "/"},
    {"淺水灣 and 東京 (\\, |)", "http://\x9C\x5C\xCB\xAE\x9E\xB3.hk:8080/\x96\x7C\xBE\xA9/\x9C\x5C.htm", "淺水灣.hk",
     "xn--1rwt1b62c.hk", 8080, "/%96%7C%BE%A9/%9C%5C.htm"},
    {"淺水灣 in UTF-8", "http://淺水灣.hk:8080/", "淺水灣.hk", "xn--1rwt1b62c.hk", 8080, "/"},
    {"GB18030 four bytes, then 這 (@)", "http://\x95\x32\x82\x36\xDF\x40.test/", "𠀀這.test", "xn--l93av853e.test", 80, "/"},
    {"𠀀這 in UTF-8", "http://𠀀這.test/", "𠀀這.test", "xn--l93av853e.test", 80, "/"},
    // Bytes that are neither UTF-8 nor GB18030 are read one by one.
    {"neither", "http://\xFF\xDF@a.test/x", "a.test", "a.test", 80, "/x"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      const THttpAddress Address = ParseHttpAddress(Case.Url);
      EXPECT_EQ(Address.Host, Case.Host);
      EXPECT_EQ(Address.Address, Case.Address);
      EXPECT_EQ(Address.HeaderHost, Case.Address);
      EXPECT_EQ(Address.Port, Case.Port);
      EXPECT_EQ(Address.Target, Case.Target);
    } catch (const EHttpError& E) {
      ADD_FAILURE() << E.what();
    }
  }
}

// Every byte that may not stand in a request line is encoded, and nothing else.
TEST(HttpAddress, EncodeTarget)
{
  std::string All;
  for (int Byte = 0; Byte < 256; ++Byte)
    All += static_cast<char>(Byte);
  const std::string Encoded = EncodeTarget(All);
  std::string Plain;
  for (size_t I = 0; I < Encoded.size(); ++I) {
    if (Encoded[I] == '%') {
      I += 2;
      continue;
    }
    Plain += Encoded[I];
  }
  EXPECT_EQ(Plain, "!#$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz~");
  EXPECT_EQ(EncodeTarget("%41%4g%"), "%41%254g%25");
}

} // namespace
