#include "headless/terminal.h"

#include <cerrno>

#include <unistd.h>

#include "platform/bytetext.h"
#include "platform/textcode.h"

void WriteAllTo(int AFd, std::string_view AText)
{
  while (!AText.empty()) {
    const ssize_t Written = ::write(AFd, AText.data(), AText.size());
    if (Written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    AText.remove_prefix(static_cast<size_t>(Written));
  }
}

std::string TerminalText(std::string_view AText, bool AMessage)
{
  std::string Result;
  Result.reserve(AText.size());
  // A GBK character can look like a UTF-8 one: an address that is not UTF-8 throughout keeps
  // none of its bytes from 0x80 on, so it reads one way only.
  const bool KeepUtf8 = AMessage || IsUtf8(AText);
  for (size_t I = 0; I < AText.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(AText[I]);
    if (AMessage && Byte == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') {
      Result += ' ';
      ++I;
    } else if (const std::size_t Length = KeepUtf8 && Byte >= 0x80 ? Utf8SequenceAt(AText, I) : 0; Length > 1) {
      Result.append(AText.substr(I, Length));
      I += Length - 1;
    } else if (Byte < 0x20 || Byte >= 0x7F) {
      AppendPercentByte(Result, Byte);
    } else {
      Result += static_cast<char>(Byte);
    }
  }
  return Result;
}
