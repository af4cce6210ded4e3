#include "platform/textcode.h"

#include <gtest/gtest.h>

namespace {

// GBK (and GB18030) bytes of "例子.中国".
const std::string GbkHost = "\xC0\xFD\xD7\xD3.\xD6\xD0\xB9\xFA";

TEST(TextCode, Utf8SequenceAt)
{
  struct {
    std::string Text;
    std::size_t Length;
  } const Cases[] = {
    {"a", 1},
    {"\xC2\x80", 2},
    {"\xDF\xBF", 2},
    {"\xE4\xBE\x8B", 3},           // 例
    {"\xF0\x9F\x98\x80", 4},       // U+1F600
    {"\xF4\x8F\xBF\xBF", 4},       // U+10FFFF
    {"\x80", 0},                   // a continuation byte alone
    {"\xC0\x80", 0},               // overlong NUL
    {"\xC1\xBF", 0},               // overlong
    {"\xE0\x9F\xBF", 0},           // overlong three bytes
    {"\xED\xA0\x80", 0},           // a surrogate
    {"\xF0\x8F\xBF\xBF", 0},       // overlong four bytes
    {"\xF4\x90\x80\x80", 0},       // past U+10FFFF
    {"\xF5\x80\x80\x80", 0},
    {"\xE4\xBE", 0},               // cut short
    {"\xE4\x41\x8B", 0},
    {"\xC0\xFD", 0},               // GBK 例
    {"\xD6\xD0", 0},               // GBK 中
    {"\xFF", 0},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Utf8SequenceAt(Case.Text, 0), Case.Length) << testing::PrintToString(Case.Text);
  EXPECT_EQ(Utf8SequenceAt("ab", 2), 0u);
  EXPECT_TRUE(IsUtf8("http://例子.测试/"));
  EXPECT_FALSE(IsUtf8("http://" + GbkHost + "/"));
}

TEST(TextCode, Gb18030)
{
  struct {
    std::string Bytes;
    std::optional<std::string> Utf8;
  } const Cases[] = {
    {GbkHost, "例子.中国"},
    {"plain ascii", "plain ascii"},
    {"\xA2\xE3", "€"},
    {"\x94\x39\xFC\x36", "😀"},     // four bytes
    {"\x81\x30\x8B\x37", "ÿ"},
    {"\xD6", std::nullopt},         // a lead byte at the end
    {"\xD6\x20", std::nullopt},
    {"\x80", std::nullopt},
    {"\xFF", std::nullopt},
    {"\x81\x30\x41\x30", std::nullopt},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Gb18030ToUtf8(Case.Bytes), Case.Utf8) << testing::PrintToString(Case.Bytes);
}

// UTF-8 shows as it is; other bytes as GB18030, and a byte that begins no character as U+FFFD.
TEST(TextCode, DisplayText)
{
  struct {
    std::string Bytes;
    std::string Shown;
  } const Cases[] = {
    {"http://例子.测试/", "http://例子.测试/"},
    {"http://g4.test/" + GbkHost + "/", "http://g4.test/例子.中国/"},
    {"http://g4.test/\xD6\xD0\xFF/\x80", "http://g4.test/中\xEF\xBF\xBD/\xEF\xBF\xBD"},
    {"\xD6", "\xEF\xBF\xBD"},
    {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(DisplayText(Case.Bytes), Case.Shown) << testing::PrintToString(Case.Bytes);
}

// An edit of the shown text changes only what the user changed: the bytes before and after it
// stay as they were, whatever they show as.
TEST(TextCode, EditedTextKeepsUntouchedBytes)
{
  const std::string Gbk = "http://g4.test/" + GbkHost + "/";
  const std::string Odd = "http://g4.test/\xD6\xD0\xFF/";
  struct {
    std::string Original;
    std::string Edited;
    std::string Bytes;
  } const Cases[] = {
    {Gbk, "http://g4.test/例子.中国/", Gbk},
    {Gbk, "http://g4.test/例子.中国/x.htm", Gbk + "x.htm"},
    {Gbk, "https://g4.test/例子.中国/", "https://g4.test/" + GbkHost + "/"},
    // What is typed beside kept GBK characters is GBK too (美 is C3 C0) ...
    {Gbk, "http://g4.test/例子.美国/", "http://g4.test/\xC0\xFD\xD7\xD3.\xC3\xC0\xB9\xFA/"},
    // ... and UTF-8 once none is left.
    {Gbk, "http://g4.test/新/", "http://g4.test/新/"},
    {Gbk, "http://g4.test/例.中国/", "http://g4.test/\xC0\xFD.\xD6\xD0\xB9\xFA/"},
    {Gbk, "", ""},
    // A byte shown as U+FFFD keeps its value while untouched.
    {Odd, "http://g4.test/中\xEF\xBF\xBD/p", Odd + "p"},
    // A text that is UTF-8 takes the edit as it stands.
    {"http://例子.测试/", "http://例子.测试/a", "http://例子.测试/a"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EditedText(Case.Original, Case.Edited), Case.Bytes) << Case.Edited;
}

} // namespace
