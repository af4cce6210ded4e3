#pragma once

// Telling UTF-8 from other bytes, reading bytes that are not UTF-8 as GB18030 (the superset of
// code page 936 in which GBK pages are written), and decoding a text saved in UTF-16. Addresses
// stay bytes; these only read them. Nothing here throws but std::bad_alloc; any thread may call
// these.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/decoder.h"

// The length of the well-formed UTF-8 sequence that begins at APos (1 for an ASCII byte), or 0
// when none begins there: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view AText, std::size_t APos);

bool IsUtf8(std::string_view AText);

// True when no byte of AText is 0x80 or above.
bool IsAscii(std::string_view AText);

// AText read as GB18030, in UTF-8; nullopt when a byte sequence in it is not GB18030.
std::optional<std::string> Gb18030ToUtf8(std::string_view AText);

// An address that is not UTF-8 but GB18030 throughout (a link from a GBK page) is read by its
// characters: this is a copy of it in which every byte of a character of two or four bytes, a
// second byte of 0x40-0x7E among them, is 0x80, so that a search of the copy for an ASCII byte
// finds only a character of its own, at its place in AText. nullopt for every other text, whose
// bytes are each read alone: a UTF-8 character has no byte below 0x80.
std::optional<std::string> Gb18030Shape(std::string_view AText);

// AText in UTF-8 for showing: AText itself when it is UTF-8, else read as GB18030, where a byte
// that begins no GB18030 character shows as U+FFFD.
std::string DisplayText(std::string_view AText);

// The bytes after an edit of DisplayText(AOriginal) into AEdited (UTF-8): the characters the
// edit left at the start and at the end keep their original bytes; what it changed between them
// is written in GB18030 while a non-ASCII character of AOriginal stays, else in UTF-8. For a
// UTF-8 AOriginal this is AEdited itself.
std::string EditedText(std::string_view AOriginal, std::string_view AEdited);

enum class TByteOrder { LittleEndian, BigEndian };

// A text in UTF-16 of that byte order, without its byte-order mark, in UTF-8 (through iconv). A
// surrogate without its pair comes out as U+FFFD, and so does a unit the end cuts short (from
// Finish). See decoder.h. Throws std::system_error where iconv has no UTF-16 (glibc has it
// built in).
std::unique_ptr<TDecoder> Utf16Decoder(TByteOrder AOrder);
