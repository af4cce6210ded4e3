#pragma once

// Writing to stdout and stderr so that nothing is lost and nothing can be forged: whole writes
// that survive signals and slow readers, and texts whose control bytes are shown, not obeyed.
// Main thread.

#include <string>
#include <string_view>

// Writes all of AText to AFd, going on after a signal and after a partial write. An error
// (a closed pipe, a full disk) ends the writing quietly: there is nowhere left to report it.
void WriteAllTo(int AFd, std::string_view AText);

// AText with every byte below 0x20 and 0x7F written as %XX, so that it stays one line and
// sends the terminal nothing. With AMessage, a message's line break (CR LF) is one blank.
std::string TerminalText(std::string_view AText, bool AMessage = false);
