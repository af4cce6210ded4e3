#include "headless/terminal.h"

#include <cerrno>

#include <unistd.h>

#include "platform/bytetext.h"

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
  for (size_t I = 0; I < AText.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(AText[I]);
    if (AMessage && Byte == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') {
      Result += ' ';
      ++I;
    } else if (Byte < 0x20 || Byte == 0x7F) {
      AppendPercentByte(Result, Byte);
    } else {
      Result += static_cast<char>(Byte);
    }
  }
  return Result;
}
