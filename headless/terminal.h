#pragma once

// Writing to stdout and stderr so that nothing is lost and nothing can be forged: whole writes
// that survive signals and slow readers, and texts whose control bytes are shown, not obeyed.
// Main thread.

#include <string>
#include <string_view>

// Writes all of AText to AFd, going on after a signal and after a partial write. An error
// (a closed pipe, a full disk) ends the writing: false then, errno says why. SIGPIPE must be
// ignored for a closed pipe to come back as EPIPE.
bool WriteAllTo(int AFd, std::string_view AText);

// AText with every byte below 0x20, 0x7F, every byte that is no part of well-formed UTF-8 and
// the bytes of the C1 and bidirectional controls written as %XX, so that it stays one line of
// UTF-8 that shows in the order it is written and sends the terminal nothing. Every name and
// text that goes to stdout or stderr goes through here. An address
// (not AMessage) that is not UTF-8 throughout (a link from a GBK page) has all its bytes from
// 0x80 on written so, and when it reads as GB18030 every byte of its characters of two or four
// bytes. With AMessage, a message's line break (CR LF) is one blank.
std::string TerminalText(std::string_view AText, bool AMessage = false);
