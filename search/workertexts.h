#pragma once

// The texts a worker shows on its line besides the HTTP client's own and its errors, and what
// kind each is. The headless run holds back transfer texts that come faster than it prints, and
// the test recorders drop running byte counts: both ask KindOf, so a text changed here stays
// recognised there. Any thread may call these.

#include <cstdint>
#include <string>
#include <string_view>

enum class TWorkerTextKind {
  ByteCount,  // a running count of the bytes received so far
  Transfer,   // a transfer's announced size or its end
  Other,      // everything else: client status, errors, the retry notice
};

std::string RetryText();                                  // "5秒种后再试一次"
std::string PageSizeText(int64_t ASize);                  // "网页大小:N字节"
std::string ReceivedText(int64_t ACount);                 // "取得N字节", the size unknown
std::string ReceivedOfText(int64_t ACount, int32_t AMax); // "已取N字节/共M字节"
std::string TransferEndText();                            // "取毕"

TWorkerTextKind KindOf(std::string_view AText);
