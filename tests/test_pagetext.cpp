/*
 * Checks how link targets are pulled out of page text by holding the real scanners against a slow,
 * literal model, ReferenceExtractLinks. A hand-written table first pins both ExtractLinks and the
 * model to known answers; generated pages then compare the model with ExtractLinks, ForEachLink
 * and TLinkScanner. For the scanner, ImportView reduces the model's result to the http: targets
 * plus a count of all targets, and ScanInPieces yields the same pair from a page fed in parts.
 * Results are compared lower-cased, since the model lowers the page before it searches. Two
 * further tables cover the http: prefix test and the splitting of a site address.
 */
#include "search/pagetext.h"

#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "platform/bytetext.h"

namespace {

using TLinks = std::vector<std::string>;

// A literal with its zero bytes kept.
template <size_t N>
std::string Bytes(const char (&AText)[N])
{
  // N also counts the zero that ends the literal, hence N - 1; the explicit length keeps zero
  // bytes inside the text, where a plain char pointer would stop at the first.
  return std::string(AText, N - 1);
}

// The scan exactly as it reads in prose: a lower-cased rest, cut down pass by pass.
TLinks ReferenceExtractLinks(const std::string& APage)
{
  TLinks Links;
  std::string Rest = LowerCase(APage);
  // Each pass drops at least the five bytes of "href=" from Rest, so the loop ends.
  for (size_t At; (At = Rest.find("href=")) != std::string::npos;) {
    std::string Tail = Rest.substr(At + 5);
    size_t Gt = Tail.find('>');
    std::string Value = Gt == std::string::npos ? std::string() : Tail.substr(0, Gt);
    // Without a '>' only the "href=" is dropped, so a later one still counts: "href=abc href=def"
    // leaves "abc href=def", then "def", and gives two empty targets.
    Rest = Gt == std::string::npos ? Tail : Tail.substr(Gt + 1);
    std::string Target;
    for (char C : Value) {
      // Blanks and quotes before the target are skipped, and the first one after it ends it. Tabs
      // and line feeds belong to the target.
      bool Delim = C == ' ' || C == '"' || C == '\'';
      if (Delim && Target.empty())
        continue;
      if (Delim)
        break;
      Target += C;
    }
    // An empty target is recorded too, so the result has one entry for each "href=" the scan stops
    // at.
    Links.push_back(Target);
  }
  return Links;
}

struct TLinkCase {
  const char* Name;
  std::string Page;
  TLinks Expected;
};

TEST(ExtractLinks, Table)
{
  // In "bracket in later attribute" the first tag is cut at the '>' of "1>2"; the scan resumes at
  // "2)'>x</a>" and still finds c.htm.
  const TLinkCase Cases[] = {
    {"quoted with attribute", "<a href='http://a.test/c' class=x>", {"http://a.test/c"}},
    {"bare absolute path", "<a href=/x.htm>", {"/x.htm"}},
    {"single quotes", "<a href='y.htm'>", {"y.htm"}},
    {"empty value", "<a href=>", {""}},
    {"upper case", "HREF=Z.HTM>", {"z.htm"}},
    {"blank before equals", "<a href = x.htm>", {}},
    {"no closing bracket", "text href=abc", {""}},
    {"two without closing bracket", "href=abc href=def", {"", ""}},
    {"bracket inside quotes", "<a href='a>b.htm'>", {"a"}},
    {"bracket in later attribute", "<a href='a.htm' onclick='f(1>2)'>x</a><a href=c.htm>",
     {"a.htm", "c.htm"}},
    {"line feed is ordinary", "href=\n'a.htm'>", {"\n"}},
    {"inside a word", "ahref=abc>", {"abc"}},
    {"no href", "<p>nothing here</p>", {}},
    {"href inside value skipped", "<a href=x title='href=y'>z", {"x"}},
    {"tab is ordinary", "<a href=\"a\tb\">", {"a\tb"}},
    {"repeats kept", "<a href=p>1</a><a href=p>2</a><a href=p>", {"p", "p", "p"}},
    {"high and zero bytes", Bytes("<a href=\"\xC4\xE3\0X.htm\">"), {Bytes("\xC4\xE3\0x.htm")}},
  };
  for (const TLinkCase& Case : Cases) {
    // Both scans must meet the table: the random tests below rely on the model being right.
    EXPECT_EQ(ExtractLinks(Case.Page), Case.Expected) << Case.Name;
    EXPECT_EQ(ReferenceExtractLinks(Case.Page), Case.Expected) << Case.Name;
  }
}

// Random pages built from the bytes that matter agree with the literal scan.
TEST(ExtractLinks, MatchesLiteralScanOnRandomPages)
{
  // "h" and "ref=" can meet to form a new "href=". The zero byte needs the count constructor, as
  // the literal "\0" would convert to an empty string.
  const std::string Alphabet[] = {"href=", "HrEf=", "h", "ref=", ">", "'", "\"", " ", "a", "Z",
                                  "\n", "\t", std::string(1, '\0'), "\xE9", "/", "="};
  // The fixed seed makes the same pages on each run, so a failure can be repeated.
  std::mt19937 Rng(12345);
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Page;
    int Parts = static_cast<int>(Rng() % 80);
    for (int I = 0; I < Parts; ++I)
      Page += Alphabet[Rng() % std::size(Alphabet)];
    ASSERT_EQ(ExtractLinks(Page), ReferenceExtractLinks(Page)) << "page: " << Page;
  }
}

// The import's view of the targets: where they stand in the page, in order, the same once
// lower-cased.
TEST(ForEachLink, SameTargetsInPlaceOnRandomPages)
{
  const std::string Alphabet[] = {"href=", "HrEf=", "HTTP:", ">", "'", "\"", " ", "a", "Z", "\n", "/"};
  std::mt19937 Rng(54321);
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Page;
    int Parts = static_cast<int>(Rng() % 80);
    for (int I = 0; I < Parts; ++I)
      Page += Alphabet[Rng() % std::size(Alphabet)];
    TLinks Seen;
    ForEachLink(Page, [&](std::string_view ATarget) {
      // An empty target need not point into the page, so only the others have their place checked.
      // A failed ASSERT here leaves the lambda, not the test.
      if (!ATarget.empty()) {
        ASSERT_GE(ATarget.data(), Page.data());
        ASSERT_LE(ATarget.data() + ATarget.size(), Page.data() + Page.size());
      }
      Seen.push_back(LowerCase(ATarget));
    });
    ASSERT_EQ(Seen, ReferenceExtractLinks(Page)) << "page: " << Page;
  }
}

// What the import takes from APage: its http: targets, lower-cased, and how many targets there
// are in all.
std::pair<TLinks, size_t> ImportView(const std::string& APage)
{
  const TLinks All = ReferenceExtractLinks(APage);
  TLinks Http;
  // The count returned below covers the targets this filter drops as well.
  for (const std::string& Target : All)
    if (IsHttpTarget(Target))
      Http.push_back(Target);
  return {Http, All.size()};
}

// APage fed to one scanner in the pieces cut at ACuts.
std::pair<TLinks, size_t> ScanInPieces(const std::string& APage, const std::vector<size_t>& ACuts)
{
  TLinks Seen;
  TLinkScanner Scanner([&](std::string_view ATarget) { Seen.push_back(LowerCase(ATarget)); });
  size_t From = 0;
  // Cuts must ascend and stay within the page; a repeated cut feeds an empty piece.
  for (size_t Cut : ACuts) {
    Scanner.Feed(std::string_view(APage).substr(From, Cut - From));
    From = Cut;
  }
  Scanner.Feed(std::string_view(APage).substr(From));
  Scanner.Finish();
  return {Seen, static_cast<size_t>(Scanner.Links())};
}

// Each case cut at every position, and into single bytes, finds what the whole page holds.
TEST(LinkScanner, CutAtEveryPosition)
{
  const std::string Cases[] = {
    "<a href='http://a.test/c' class=x>", "<A HREF=HTTP://B.TEST/>", "<a href=http:c.test>",
    "<a href=https://x/><a href=http://d.test/>", "text href=http://abc", "href=http://a href=http://b",
    "href=abc href=def>", "<a href='http://a>b.htm'>", "<a href=' \"http://e.test/x y'>",
    "<a href=\nhttp://f.test>", "ahref=http://g.test>", "<a href=x title='href=http://y'>z",
    "hhref=href=http://h.test/>", "<a href=htt>http://i.test/", "href=>href=http://j.test/ >",
    "<p>nothing</p>", "href=http://k.test/" + std::string(40, 'k') + ">tail href=",
  };
  for (const std::string& Page : Cases) {
    const auto Expected = ImportView(Page);
    ASSERT_EQ(ScanInPieces(Page, {}), Expected) << Page;
    for (size_t Cut = 0; Cut <= Page.size(); ++Cut)
      ASSERT_EQ(ScanInPieces(Page, {Cut}), Expected) << Page << " cut at " << Cut;
    std::vector<size_t> Bytewise(Page.size());
    // Cuts at 0, 1, 2 and so on give one empty piece, then single bytes.
    std::iota(Bytewise.begin(), Bytewise.end(), size_t{0});
    ASSERT_EQ(ScanInPieces(Page, Bytewise), Expected) << Page << " byte by byte";
  }
}

// Random pages cut at random places agree with the literal scan; one scanner serves many texts.
TEST(LinkScanner, RandomPagesInRandomPieces)
{
  const std::string Alphabet[] = {"href=", "HrEf=", "h", "ref=", "http:", "HTTP:", ">", "'", "\"",
                                  " ", "a", "\n", "/", "="};
  std::mt19937 Rng(2468);
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Page;
    const int Parts = static_cast<int>(Rng() % 60);
    for (int I = 0; I < Parts; ++I)
      Page += Alphabet[Rng() % std::size(Alphabet)];
    std::vector<size_t> Cuts;
    // A step of 0 repeats a cut, so empty pieces occur in mid-page too.
    for (size_t At = 0; At < Page.size(); At += Rng() % 7)
      Cuts.push_back(At);
    ASSERT_EQ(ScanInPieces(Page, Cuts), ImportView(Page)) << "page: " << Page;
  }
}

TEST(IsHttpTarget, Table)
{
  // Only the five characters "http:" count, in either case, with no slashes needed. ';' and '('
  // each differ from the wanted ':' and 'h' by a single bit, which a careless case fold could
  // miss.
  const struct {
    const char* Target;
    bool Http;
  } Cases[] = {
    {"http://a.test/", true}, {"HTTP://A.TEST", true}, {"hTtP:", true},   {"http:x", true},
    {"https://a.test/", false}, {"http", false},       {"http;//", false}, {"", false},
    {" http:", false},        {"ftp://a.test/", false}, {"hxxp:", false}, {"(ttp:", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IsHttpTarget(Case.Target), Case.Http) << Case.Target;
}

TEST(SplitSiteUrl, Table)
{
  // BasePath is the host and path up to the last slash, without that slash: "a.test/d//e.htm"
  // gives "a.test/d/". A port stays with the host, and both parts come out lower-cased.
  struct {
    const char* Address;
    const char* Host;
    const char* BasePath;
  } const Cases[] = {
    {"http://a.test", "a.test", "a.test"},
    {"http://a.test/", "a.test", "a.test"},
    {"http://a.test/d/e.htm", "a.test", "a.test/d"},
    {"http://a.test/d/", "a.test", "a.test/d"},
    {"HTTP://A.TEST/D/E.HTM", "a.test", "a.test/d"},
    {"http:a.test/x.htm", "a.test", "a.test"},
    {"a.test/x.htm", "a.test", "a.test"},
    {"", "", ""},
    {"http://", "", ""},
    {"http://a.test:8080/d/e.htm", "a.test:8080", "a.test:8080/d"},
    {"http://a.test/d//e.htm", "a.test", "a.test/d/"},
    {"http://http:a.test/d/e.htm", "a.test", "a.test/d"},
  };
  for (const auto& Case : Cases) {
    TSiteParts Parts = SplitSiteUrl(Case.Address);
    EXPECT_EQ(Parts.Host, Case.Host) << Case.Address;
    EXPECT_EQ(Parts.BasePath, Case.BasePath) << Case.Address;
  }
}

} // namespace
