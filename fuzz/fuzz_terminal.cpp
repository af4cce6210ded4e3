// The terminal escape on arbitrary bytes, as an address and as a message: what comes out is
// one line of UTF-8 that holds no control byte, no C1 control and no bidirectional control,
// that the escape leaves as it stands, and that keeps printable ASCII as it was; an address
// that is not UTF-8 comes out in ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzzcheck.h"
#include "headless/terminal.h"
#include "platform/textcode.h"

namespace {

// The code point of the UTF-8 sequence of ALength bytes at AAt.
char32_t CodePoint(const unsigned char* AAt, std::size_t ALength)
{
  static const unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t Point = AAt[0] & LeadBits[ALength];
  for (std::size_t I = 1; I < ALength; ++I)
    Point = Point << 6 | (AAt[I] & 0x3F);
  return Point;
}

bool IsForbidden(char32_t APoint)
{
  return APoint < 0x20 || (APoint >= 0x7F && APoint <= 0x9F) || APoint == 0x061C || APoint == 0x200E ||
         APoint == 0x200F || (APoint >= 0x202A && APoint <= 0x202E) || (APoint >= 0x2066 && APoint <= 0x2069);
}

void CheckShown(std::string_view AText, std::string_view AShown, bool AMessage)
{
  Check(IsUtf8(AShown), "the escaped text is UTF-8");
  for (std::size_t I = 0; I < AShown.size();) {
    const std::size_t Length = Utf8SequenceAt(AShown, I);
    Check(!IsForbidden(CodePoint(reinterpret_cast<const unsigned char*>(AShown.data() + I), Length)),
          "no control, C1 or bidirectional control is left");
    I += Length;
  }
  Check(AShown.size() <= 3 * AText.size(), "each byte is at most three");
  Check(TerminalText(AShown, AMessage) == AShown, "the escaped text is left as it stands");
  if (!AMessage && !IsUtf8(AText))
    Check(IsAscii(AShown), "an address that is not UTF-8 comes out in ASCII");
  bool Printable = true;
  for (const char C : AText)
    Printable = Printable && C >= 0x20 && C < 0x7F;
  Check(!Printable || AShown == AText, "printable ASCII stays as it is");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  const std::string_view Input(reinterpret_cast<const char*>(AData), ASize);
  for (const bool Message : {false, true})
    CheckShown(Input, TerminalText(Input, Message), Message);
  return 0;
}
