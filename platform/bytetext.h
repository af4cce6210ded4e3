#pragma once

// ASCII-only helpers on byte strings: only the letters A-Z and a-z have a case, every other
// byte (UTF-8, GBK) is left as it stands, whatever the locale. Nothing here throws or keeps
// state; any thread may call these.

#include <string>
#include <string_view>

inline char LowerByte(char C)
{
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + ('a' - 'A')) : C;
}

// AText with A-Z mapped onto a-z; AHighBytes, where given, tells whether any byte of AText is
// 0x80 or above.
std::string LowerCase(std::string_view AText, bool* AHighBytes = nullptr);

// True when A and B are equal but for the case of A-Z.
bool SameText(std::string_view A, std::string_view B);

// True when AText begins with APrefix but for the case of A-Z.
bool StartsWithText(std::string_view AText, std::string_view APrefix);

// The value of a hex digit of either case, -1 for any other byte.
inline int HexValue(char C)
{
  if (C >= '0' && C <= '9')
    return C - '0';
  C = LowerByte(C);
  return C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
}

inline bool IsHexDigit(char C)
{
  return HexValue(C) >= 0;
}

// Appends AByte as two upper-case hex digits.
void AppendHexByte(std::string& AOut, unsigned char AByte);

// Appends AByte as "%" and two upper-case hex digits.
void AppendPercentByte(std::string& AOut, unsigned char AByte);
