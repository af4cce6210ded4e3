#include "platform/textcode.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/decoderrun.h"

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

// A byte from 0x80 on is found at every place of texts short and long.
TEST(TextCode, IsAscii)
{
  for (std::size_t Size = 0; Size <= 20; ++Size) {
    std::string Text(Size, '\x7F');
    EXPECT_TRUE(IsAscii(Text)) << Size;
    for (std::size_t At = 0; At < Size; ++At) {
      Text[At] = '\x80';
      EXPECT_FALSE(IsAscii(Text)) << Size << " " << At;
      Text[At] = '\x7F';
    }
  }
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

// A GBK text's characters of two and four bytes are masked whole, so that their second bytes
// (here "@" and "W") are found by no search for ASCII; any text that is not GB18030 throughout,
// or is UTF-8, has no shape.
TEST(TextCode, Gb18030Shape)
{
  struct {
    std::string Bytes;
    std::optional<std::string> Shape;
  } const Cases[] = {
    {"a@\xDF\x40.\xBE\x57/", "a@\x80\x80.\x80\x80/"},            // a@這.網/
    {"\x95\x32\x82\x36W", "\x80\x80\x80\x80W"},                    // four bytes
    {"http://這.test/", std::nullopt},
    {"ascii", std::nullopt},
    {"\xDF\x40\xDF", std::nullopt},                                 // a lead byte at the end
    {"\xDF\x40\x84\x31\xA5\x30", std::nullopt},                      // four bytes that name no character
    {"\xDF\x40\x80", std::nullopt},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Gb18030Shape(Case.Bytes), Case.Shape) << testing::PrintToString(Case.Bytes);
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

// Ten threads read GBK at once, as ten workers do: each its own converter.
TEST(TextCode, ThreadsReadGb18030AtOnce)
{
  std::vector<std::thread> Threads;
  std::vector<int> Wrong(10, 0);
  for (size_t T = 0; T < Wrong.size(); ++T)
    Threads.emplace_back([&Wrong, T] {
      for (int I = 0; I < 2000; ++I)
        if (DisplayText("http://" + GbkHost + "/") != "http://例子.中国/" || !Gb18030Shape(GbkHost))
          ++Wrong[T];
    });
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Wrong, std::vector<int>(10, 0));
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
    // ... also where they all stand before it (新 is D0 C2) ...
    {Gbk, "http://g4.test/例子.中国/新", Gbk + "\xD0\xC2"},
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

// UTF-16 in pieces: pairs, lone surrogates and units cut short by the end, each row in one
// piece and a byte at a time.
TEST(TextCode, Utf16DecoderTable)
{
  const std::string Fffd = "\xEF\xBF\xBD";
  struct {
    const char* Name;
    TByteOrder Order;
    std::string In;
    std::string Out;
  } const Cases[] = {
    {"ASCII", TByteOrder::LittleEndian, std::string("<\0a\0>\0", 6), "<a>"},
    {"big-endian", TByteOrder::BigEndian, std::string("\0<\x7F\x51", 4), "<\xE7\xBD\x91"},
    {"a zero unit", TByteOrder::LittleEndian, std::string("\0\0x\0", 4), std::string("\0x", 2)},
    {"a pair", TByteOrder::LittleEndian, std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
    {"a pair, big-endian", TByteOrder::BigEndian, "\xDB\xFF\xDF\xFF", "\xF4\x8F\xBF\xBF"},
    {"U+FFFF", TByteOrder::LittleEndian, "\xFF\xFF", "\xEF\xBF\xBF"},
    {"a lone low surrogate", TByteOrder::LittleEndian, std::string("\x00\xDEx\0", 4), Fffd + "x"},
    {"a high surrogate before a unit", TByteOrder::LittleEndian, std::string("\x00\xD8x\0", 4), Fffd + "x"},
    {"two high surrogates, then a pair", TByteOrder::LittleEndian, std::string("\x00\xD8\x00\xD8\x3D\xD8\x00\xDE", 8),
     Fffd + Fffd + "\xF0\x9F\x98\x80"},
    {"a high surrogate at the end", TByteOrder::LittleEndian, std::string("x\0\x00\xD8", 4), "x" + Fffd},
    {"an odd byte at the end", TByteOrder::LittleEndian, std::string("x\0y", 3), "x" + Fffd},
    {"a high surrogate and an odd byte", TByteOrder::BigEndian, std::string("\xD8\x00\xDC", 3), Fffd},
    {"nothing", TByteOrder::LittleEndian, "", ""},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(DecodeWhole(*Utf16Decoder(Case.Order), Case.In), Case.Out) << Case.Name << " whole";
    EXPECT_EQ(DecodeBytewise(*Utf16Decoder(Case.Order), Case.In), Case.Out) << Case.Name << " byte by byte";
  }
}

// A long text cut into pieces that end inside units and pairs comes out as in one piece.
TEST(TextCode, Utf16DecoderAcrossPieces)
{
  std::string In;
  for (int I = 0; I < 5000; ++I)
    In += std::string("a\0\x51\x7F\x3D\xD8\x00\xDE", 8);
  const std::string Whole = DecodeWhole(*Utf16Decoder(TByteOrder::LittleEndian), In);
  ASSERT_EQ(Whole.size(), 5000u * 8);
  for (size_t Piece : {3u, 5u, 7u, 4093u}) {
    const auto Decoder = Utf16Decoder(TByteOrder::LittleEndian);
    std::string Out;
    for (size_t At = 0; At < In.size(); At += Piece)
      Out += Decoder->Decode(std::string_view(In).substr(At, Piece));
    Out += Decoder->Finish();
    EXPECT_EQ(Out, Whole) << "pieces of " << Piece;
  }
}

} // namespace
