#include "headless/terminal.h"

#include <cerrno>
#include <optional>

#include <unistd.h>

#include "platform/bytetext.h"
#include "platform/textcode.h"

namespace {

// True for the UTF-8 sequence of ALength bytes at AAt that a terminal obeys or that turns the
// text's order around: the C1 controls U+0080-U+009F (CSI, U+009B, acts as ESC [) and the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069), which make
// "moc.a" read as "a.com".
bool IsHiddenControl(const unsigned char* AAt, std::size_t ALength)
{
  if (ALength == 2)
    return (AAt[0] == 0xC2 && AAt[1] <= 0x9F) || (AAt[0] == 0xD8 && AAt[1] == 0x9C);
  if (ALength != 3 || AAt[0] != 0xE2)
    return false;
  if (AAt[1] == 0x80)
    return AAt[2] == 0x8E || AAt[2] == 0x8F || (AAt[2] >= 0xAA && AAt[2] <= 0xAE);
  return AAt[1] == 0x81 && AAt[2] >= 0xA6 && AAt[2] <= 0xA9;
}

} // namespace

bool WriteAllTo(int AFd, std::string_view AText)
{
  while (!AText.empty()) {
    const ssize_t Written = ::write(AFd, AText.data(), AText.size());
    if (Written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    AText.remove_prefix(static_cast<size_t>(Written));
  }
  return true;
}

std::string TerminalText(std::string_view AText, bool AMessage)
{
  std::string Result;
  Result.reserve(AText.size());
  // A GBK character can look like a UTF-8 one: an address that is not UTF-8 throughout keeps
  // none of its bytes from 0x80 on, so it reads one way only. One from a GBK page shows its
  // characters' second bytes as %XX too, so that no letter or "@" stands among them.
  const bool KeepUtf8 = AMessage || IsUtf8(AText);
  const std::optional<std::string> Shape = KeepUtf8 ? std::nullopt : Gb18030Shape(AText);
  const std::string_view Looks = Shape ? std::string_view(*Shape) : AText;
  for (size_t I = 0; I < AText.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(Looks[I]);
    if (AMessage && Byte == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') {
      Result += ' ';
      ++I;
    } else if (const std::size_t Length = KeepUtf8 && Byte >= 0x80 ? Utf8SequenceAt(AText, I) : 0; Length > 1) {
      const auto* At = reinterpret_cast<const unsigned char*>(AText.data() + I);
      if (IsHiddenControl(At, Length))
        for (std::size_t J = 0; J < Length; ++J)
          AppendPercentByte(Result, At[J]);
      else
        Result.append(AText.substr(I, Length));
      I += Length - 1;
    } else if (Byte < 0x20 || Byte >= 0x7F) {
      AppendPercentByte(Result, static_cast<unsigned char>(AText[I]));
    } else {
      Result += AText[I];
    }
  }
  return Result;
}
