#pragma once

// Turns a file as a browser saves a page into the HTML text that the link scan reads, piece by
// piece as the file is read, never holding the file:
// - a page saved as one file (MHTML: a MIME message, multipart/related) gives the text of each
//   of its text/html parts, decoded by the part's own Content-Transfer-Encoding (the decoders
//   of platform/transfercode); nested multiparts are followed, other parts skipped;
// - a text in UTF-16 (with a byte-order mark, or plainly so by its bytes: ASCII with a zero byte
//   beside each), as a file or as an HTML part, comes out as UTF-8;
// - anything else comes out byte for byte, unchanged.
// One object per file; any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TSavedPage {
public:
  using TText = std::function<void(std::string_view AText)>;
  using TEnd = std::function<void()>;

  // AText receives the text of one HTML document after another, in pieces; AEnd follows the
  // last piece of each.
  TSavedPage(TText AText, TEnd AEnd);
  ~TSavedPage();
  TSavedPage(const TSavedPage&) = delete;
  TSavedPage& operator=(const TSavedPage&) = delete;

  void Feed(std::string_view ABytes);
  // The file has ended.
  void Finish();

  // What was left unread, in words for the user ("" when nothing was): an encoding or a part
  // this reader does not know.
  const std::string& NotRead() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
