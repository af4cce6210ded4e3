// The saved-page reader (the MIME walk, with its quoted-printable, base64 and UTF-16 decoders)
// and the link scanner fed in pieces, on arbitrary bytes: however the file is cut into blocks,
// it decodes to the same documents, the scanner finds in them what the scan of each whole
// document finds, and a text with a UTF-16 byte-order mark comes out as valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzcheck.h"
#include "platform/textcode.h"
#include "search/pagetext.h"
#include "search/savedpage.h"

namespace {

struct TDecoded {
  std::vector<std::string> Documents;
  std::string NotRead;
};

// AFile fed in pieces of the sizes AStride gives in turn (one piece when it is empty).
TDecoded Decode(std::string_view AFile, std::string_view AStride)
{
  TDecoded Result;
  std::string Document;
  TSavedPage Page([&](std::string_view AText) { Document += AText; },
                  [&] { Result.Documents.push_back(std::move(Document)); Document.clear(); });
  size_t Turn = 0;
  while (!AFile.empty()) {
    const size_t Size = AStride.empty() ? AFile.size() : static_cast<unsigned char>(AStride[Turn++ % AStride.size()]) + 1;
    const size_t Take = Size < AFile.size() ? Size : AFile.size();
    Page.Feed(AFile.substr(0, Take));
    AFile.remove_prefix(Take);
  }
  Page.Finish();
  Result.NotRead = Page.NotRead();
  return Result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  // The first byte says how many of the next bytes give the piece sizes; the rest is the file.
  std::string_view Input(reinterpret_cast<const char*>(AData), ASize);
  if (Input.empty())
    return 0;
  const size_t StrideLength = static_cast<unsigned char>(Input[0]) % 8;
  Input.remove_prefix(1);
  const std::string_view Stride = Input.substr(0, StrideLength);
  Input.remove_prefix(Stride.size());

  const TDecoded Whole = Decode(Input, {});
  const TDecoded Pieces = Decode(Input, Stride);
  Check(Whole.Documents == Pieces.Documents, "the pieces decode to the documents of the whole file");
  Check(Whole.NotRead == Pieces.NotRead, "the pieces leave out what the whole file leaves out");

  if (Input.starts_with("\xFF\xFE") && !Input.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
    for (const std::string& Document : Whole.Documents)
      Check(IsUtf8(Document), "a UTF-16 text comes out as valid UTF-8");

  for (const std::string& Document : Whole.Documents) {
    std::vector<std::string> Expected;
    size_t Links = 0;
    ForEachLink(Document, [&](std::string_view ATarget) {
      ++Links;
      if (IsHttpTarget(ATarget))
        Expected.emplace_back(ATarget);
    });
    std::vector<std::string> Found;
    TLinkScanner Scanner([&](std::string_view ATarget) { Found.emplace_back(ATarget); });
    std::string_view Rest = Document;
    size_t Turn = 0;
    while (!Rest.empty()) {
      const size_t Size = Stride.empty() ? Rest.size() : static_cast<unsigned char>(Stride[Turn++ % Stride.size()]) % 13 + 1;
      const size_t Take = Size < Rest.size() ? Size : Rest.size();
      Scanner.Feed(Rest.substr(0, Take));
      Rest.remove_prefix(Take);
    }
    Scanner.Finish();
    Check(Found == Expected, "the scanner in pieces finds the http: targets of the whole text");
    Check(Scanner.Links() == Links, "the scanner in pieces counts every target");
  }
  return 0;
}
