// Telling UTF-8 and reading GB18030 on arbitrary bytes, checked against a plain rendering of
// UTF-8's table and against the system's own GB18030 converter in both directions: what reads
// as GB18030 reads as iconv reads the whole text, is UTF-8, and written back in GB18030 is the
// text it was read from; what is shown is UTF-8, and an edit that changes nothing gives back
// every byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <iconv.h>

#include "fuzz/fuzzcheck.h"
#include "platform/textcode.h"

namespace {

// UTF-8 as RFC 3629's table gives it, byte by byte.
bool PlainUtf8(std::string_view AText)
{
  std::size_t I = 0;
  const auto At = [&](std::size_t AOffset) {
    return I + AOffset < AText.size() ? static_cast<unsigned char>(AText[I + AOffset]) : 0x100u;
  };
  const auto Tail = [](unsigned AByte) { return AByte >= 0x80 && AByte <= 0xBF; };
  while (I < AText.size()) {
    const unsigned B = At(0);
    if (B < 0x80) {
      I += 1;
    } else if (B >= 0xC2 && B <= 0xDF && Tail(At(1))) {
      I += 2;
    } else if (B >= 0xE0 && B <= 0xEF && Tail(At(1)) && Tail(At(2)) && !(B == 0xE0 && At(1) < 0xA0) &&
               !(B == 0xED && At(1) > 0x9F)) {
      I += 3;
    } else if (B >= 0xF0 && B <= 0xF4 && Tail(At(1)) && Tail(At(2)) && Tail(At(3)) &&
               !(B == 0xF0 && At(1) < 0x90) && !(B == 0xF4 && At(1) > 0x8F)) {
      I += 4;
    } else {
      return false;
    }
  }
  return true;
}

// AText converted whole by iconv from AFrom to ATo; nullopt where iconv refuses it.
std::optional<std::string> Iconv(const char* ATo, const char* AFrom, std::string_view AText)
{
  const iconv_t Handle = ::iconv_open(ATo, AFrom);
  Check(Handle != reinterpret_cast<iconv_t>(-1), "iconv has GB18030");
  std::string In(AText);
  std::string Out(AText.size() * 4 + 8, '\0');
  char* InPtr = In.data();
  char* OutPtr = Out.data();
  std::size_t InLeft = In.size();
  std::size_t OutLeft = Out.size();
  const bool Done = ::iconv(Handle, &InPtr, &InLeft, &OutPtr, &OutLeft) != static_cast<std::size_t>(-1) &&
                    ::iconv(Handle, nullptr, nullptr, &OutPtr, &OutLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(Handle);
  if (!Done || InLeft != 0)
    return std::nullopt;
  Out.resize(Out.size() - OutLeft);
  return Out;
}

// Six four-byte forms that glibc reads as the characters of two-byte ones (FE51, FE52, FE53,
// FE6C, FE76, FE91), and so writes back as those: AText, which is GB18030, with each in its
// two-byte form.
std::string TwoByteForms(std::string_view AText)
{
  static const struct {
    const char* Four;
    const char* Two;
  } Twins[] = {{"\x95\x32\x90\x31", "\xFE\x51"}, {"\x95\x32\x90\x33", "\xFE\x52"}, {"\x95\x32\x97\x30", "\xFE\x53"},
               {"\x95\x36\xB9\x37", "\xFE\x6C"}, {"\x96\x30\xBA\x35", "\xFE\x76"}, {"\x96\x35\xB6\x30", "\xFE\x91"}};
  std::string Text;
  for (std::size_t I = 0; I < AText.size();) {
    // One byte, two, or four with a digit second.
    const auto Byte = [&](std::size_t AOffset) { return static_cast<unsigned char>(AText[I + AOffset]); };
    const std::size_t Length = Byte(0) < 0x80 ? 1 : Byte(1) >= 0x30 && Byte(1) <= 0x39 ? 4 : 2;
    std::string_view Char = AText.substr(I, Length);
    for (const auto& T : Twins)
      if (Char == std::string_view(T.Four, 4))
        Char = T.Two;
    Text += Char;
    I += Length;
  }
  return Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  const std::string_view Input(reinterpret_cast<const char*>(AData), ASize);
  const bool Utf8 = IsUtf8(Input);
  Check(Utf8 == PlainUtf8(Input), "IsUtf8 agrees with UTF-8's table");
  for (std::size_t I = 0; I < Input.size(); ++I) {
    const std::size_t Length = Utf8SequenceAt(Input, I);
    Check(Length <= 4 && I + Length <= Input.size(), "a UTF-8 sequence lies within the text");
    Check(Length == 0 || PlainUtf8(Input.substr(I, Length)), "a UTF-8 sequence is one by the table");
  }

  const std::optional<std::string> Read = Gb18030ToUtf8(Input);
  const std::optional<std::string> Whole = Iconv("UTF-8", "GB18030", Input);
  Check(Read.has_value() == Whole.has_value(), "a text reads as GB18030 where iconv reads it");
  if (Read) {
    Check(*Read == *Whole, "a text reads as iconv reads it");
    Check(IsUtf8(*Read), "a text read as GB18030 is UTF-8");
    const std::optional<std::string> Back = Iconv("GB18030", "UTF-8", *Read);
    Check(Back.has_value(), "every character read as GB18030 has a GB18030 form");
    Check(*Back == TwoByteForms(Input), "written back in GB18030 it is the text it was read from");
  }
  Check(Gb18030Shape(Input).has_value() == (!Utf8 && Read.has_value()),
        "a text has a GB18030 shape when it is no UTF-8 but GB18030");
  if (const std::optional<std::string> Shape = Gb18030Shape(Input)) {
    Check(Shape->size() == Input.size(), "the shape is as long as the text");
    for (std::size_t I = 0; I < Input.size(); ++I)
      Check((*Shape)[I] == Input[I] || (*Shape)[I] == '\x80', "the shape keeps the bytes that stand alone");
  }

  const std::string Shown = DisplayText(Input);
  Check(IsUtf8(Shown), "what is shown is UTF-8");
  Check(!Utf8 || Shown == Input, "UTF-8 is shown as it stands");
  Check(Utf8 || !Read || Shown == *Read, "GB18030 is shown as it reads");
  Check(EditedText(Input, Shown) == Input, "an edit that changes nothing keeps every byte");
  // A character typed at the end of a GBK text joins it in GB18030.
  if (!Utf8)
    Check(EditedText(Input, Shown + "中") == std::string(Input) + "\xD6\xD0", "a character typed joins in GB18030");
  return 0;
}
