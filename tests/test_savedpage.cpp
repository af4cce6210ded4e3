#include "search/savedpage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/savedpages.h"

namespace {

struct TDecoded {
  std::vector<std::string> Documents;
  std::string NotRead;
  bool operator==(const TDecoded&) const = default;
};

std::ostream& operator<<(std::ostream& AOut, const TDecoded& ADecoded)
{
  for (const std::string& Document : ADecoded.Documents)
    AOut << "[" << ::testing::PrintToString(Document) << "] ";
  return AOut << "not read: " << ADecoded.NotRead;
}

// ABytes fed in the pieces cut at ACuts (ascending).
TDecoded Decode(const std::string& ABytes, const std::vector<size_t>& ACuts = {})
{
  TDecoded Result;
  std::string Document;
  // The exchange hands over the gathered text and leaves Document empty for the next page. A page
  // without text still counts: the empty file gives one empty document, MHTML without a page gives
  // none.
  TSavedPage Page([&](std::string_view AText) { Document += AText; },
                  [&] { Result.Documents.push_back(std::exchange(Document, {})); });
  size_t From = 0;
  for (size_t Cut : ACuts) {
    // With 10 bytes and a cut at 3 this feeds 0 to 3, and the last 7 follow below. A cut lower
    // than the one before would wrap the length and feed bytes twice.
    Page.Feed(std::string_view(ABytes).substr(From, Cut - From));
    From = Cut;
  }
  Page.Feed(std::string_view(ABytes).substr(From));
  Page.Finish();
  Result.NotRead = Page.NotRead();
  return Result;
}

// Taking the array keeps the zero bytes of UTF-16, where a plain char pointer would stop at the
// first; N - 1 drops the closing zero.
template <size_t N>
std::string Bytes(const char (&AText)[N])
{
  return std::string(AText, N - 1);
}

// AMark must occur in AText, since npos plus its size wraps round to a small count.
std::string CutAfter(const std::string& AText, const std::string& AMark)
{
  return AText.substr(0, AText.find(AMark) + AMark.size());
}

struct TCase {
  const char* Name;
  std::string Bytes;
  TDecoded Expected;
};

std::vector<TCase> Cases()
{
  const std::string Html = "<a href=\"http://a.test/\">\xE7\xBD\x91</a>";
  std::string Chinese = "<a href=x>";
  for (int I = 0; I < 26; ++I)
    Chinese += "\xE7\xBD\x91";
  Chinese += "</a>";
  return {
    {"HTML as it is", Html, {{Html}, ""}},
    {"empty file", "", {{""}, ""}},
    {"UTF-16LE with its mark, a pair and a lone surrogate",
     Bytes("\xFF\xFE<\0a\0 \0\x51\x7F=\0\x3D\xD8\x00\xDE\x00\xD8x\0"),
     {{"<a \xE7\xBD\x91=\xF0\x9F\x98\x80\xEF\xBF\xBDx"}, ""}},
    {"UTF-16BE with its mark", Bytes("\xFE\xFF\0<\0a\0>"), {{"<a>"}, ""}},
    {"plainly UTF-16LE", Utf16Le(Html), {{Html}, ""}},
    // A third of its units ASCII: a page of Chinese text with a link in it.
    {"plainly UTF-16LE, mostly Chinese", Utf16Le(Chinese), {{Chinese}, ""}},
    {"plainly UTF-16BE, odd byte at the end", Bytes("\0<\0a\0 \0h\0r\0e\0f\0=\0x\0>") + "!",
     {{"<a href=x>\xEF\xBF\xBD"}, ""}},
    {"UTF-32 is not read", Bytes("\xFF\xFE\0\0<\0\0\0"), {{""}, "UTF-32 编码不能读取"}},
    {"headers without MIME are HTML", "Title: x\n\n<a href=y>", {{"Title: x\n\n<a href=y>"}, ""}},
    {"MHTML, quoted-printable", Mhtml({{"text/html", "quoted-printable", QuotedPrintable(Html)}}),
     {{Html + "\r\n"}, ""}},
    {"MHTML, base64 inside multipart/alternative",
     Mhtml({{"text/plain", "7bit", "plain"}, {"text/html; charset=utf-8", "base64", Base64(Html)}}, true),
     {{Html}, ""}},
    {"MHTML, two pages and a style sheet",
     Mhtml({{"text/html", "8bit", "<p>1"}, {"text/css", "8bit", "href=http://css.test/>"}, {"TEXT/HTML", "BINARY", "<p>2"}}),
     {{"<p>1\r\n", "<p>2\r\n"}, ""}},
    {"MHTML, UTF-16 page in base64", Mhtml({{"text/html; charset=\"utf-16\"", "base64", Base64(Utf16Le(Html))}}),
     {{Html}, ""}},
    {"quoted-printable edges", Mhtml({{"text/html", "quoted-printable",
                                      "a=3Db=3d=\r\nc= \t\r\nd=ZZe=4=\n\r\nf=C4=E3=\n=4"}}),
     {{"a=b=cd=ZZe=4\r\nf\xC4\xE3=4\r\n"}, ""}},
    {"MHTML, a part that names no encoding is 7bit", Mhtml({{"text/html", "", "<a href=x>=41"}}),
     {{"<a href=x>=41\r\n"}, ""}},
    {"MHTML ending inside a quoted-printable escape", CutAfter(Mhtml({{"text/html", "quoted-printable", "<p>=4"}}), "=4"),
     {{"<p>=4"}, ""}},
    {"MHTML, encoding not known", Mhtml({{"text/html", "x-uuencode", "begin 644"}}),
     {{}, "MHTML 网页部分的编码 x-uuencode 不能读取"}},
    {"MHTML without a page", Mhtml({{"image/png", "base64", "iVBORw0KGgo="}}),
     {{}, "MHTML 文件中没有网页(text/html)部分"}},
    {"MHTML cut in its middle", CutAfter(Mhtml({{"text/html", "quoted-printable", "<a href=3Dhttp://x.test/>"}}), "x.test/>"),
     {{"<a href=http://x.test/>"}, ""}},
  };
}

TEST(SavedPage, Table)
{
  for (const TCase& Case : Cases())
    EXPECT_EQ(Decode(Case.Bytes), Case.Expected) << Case.Name;
}

// However the file is cut into blocks, it decodes as it does in one piece.
TEST(SavedPage, CutAtEveryPosition)
{
  for (const TCase& Case : Cases()) {
    const TDecoded Whole = Decode(Case.Bytes);
    // A cut at 0 or at the full size adds an empty piece, which must change nothing.
    for (size_t Cut = 0; Cut <= Case.Bytes.size(); ++Cut)
      ASSERT_EQ(Decode(Case.Bytes, {Cut}), Whole) << Case.Name << " cut at " << Cut;
    std::vector<size_t> Bytewise;
    for (size_t At = 1; At < Case.Bytes.size(); ++At)
      Bytewise.push_back(At);
    ASSERT_EQ(Decode(Case.Bytes, Bytewise), Whole) << Case.Name << " byte by byte";
  }
}

} // namespace
