#include "platform/bytetext.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Every byte value, long enough that the sixteen-at-a-time path and the byte tail both run.
std::string EveryByte()
{
  std::string Text;
  // The rounds give 256 and 263 bytes, 519 in all: 32 blocks of sixteen and a tail of 7, the bytes
  // 0 to 6 again.
  for (int Round = 0; Round < 2; ++Round)
    for (int B = 0; B < 256 + Round * 7; ++B)
      Text += static_cast<char>(B & 0xFF);
  return Text;
}

TEST(ByteText, LowerCaseMapsOnlyAsciiLetters)
{
  const std::string Text = EveryByte();
  const std::string Lower = LowerCase(Text);
  ASSERT_EQ(Lower.size(), Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    const char Expected = C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
    EXPECT_EQ(Lower[I], Expected) << "byte " << (static_cast<unsigned>(C) & 0xFF) << " at " << I;
  }
}

// Texts of every length around the 16-byte windows: a capital and a high byte at each place are
// lowered and seen.
TEST(ByteText, LowerCaseAtEveryPlace)
{
  for (size_t Size = 0; Size <= 40; ++Size)
    for (size_t At = 0; At <= Size; ++At) {
      std::string Text(Size, 'Q');
      std::string Lower(Size, 'q');
      if (At < Size)
        Text[At] = Lower[At] = '\xD1';
      bool High = false;
      EXPECT_EQ(LowerCase(Text, &High), Lower) << Size << " " << At;
      EXPECT_EQ(High, At < Size) << Size << " " << At;
    }
}

TEST(ByteText, CaseBlindCompare)
{
  struct TCase {
    std::string_view A, B;
    bool Same, Starts;
  } Cases[] = {
    {"HTTP", "http", true, true},
    {"hTtP:", "http:", true, true},
    {"http://x", "http:", false, true},
    {"htt", "http", false, false},
    {"", "", true, true},
    {"\xC4", "\xE4", false, false},   // no case outside A-Z
    {"[", "{", false, false},         // 0x5B and 0x7B differ by the case bit only
    {"@", "`", false, false},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(SameText(Case.A, Case.B), Case.Same) << Case.A << " / " << Case.B;
    EXPECT_EQ(StartsWithText(Case.A, Case.B), Case.Starts) << Case.A << " / " << Case.B;
  }
}

TEST(ByteText, PercentByte)
{
  std::string Out = "a";
  // 0x00 and 0x0A need their leading zero kept.
  for (unsigned char Byte : {0x00, 0x0A, 0x20, 0x7F, 0xAB, 0xFF})
    AppendPercentByte(Out, Byte);
  EXPECT_EQ(Out, "a%00%0A%20%7F%AB%FF");
}

} // namespace
