#include "search/pagetext.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include <iconv.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include "platform/bytetext.h"
#include "platform/textcode.h"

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

const char* ScanName(TByteScan AScan)
{
  switch (AScan) {
  case TByteScan::Bytes:
    return "plain loop";
  case TByteScan::Sse2:
    return "SSE2";
  case TByteScan::Avx2:
    return "AVX2";
  }
  return "?";
}

// Runs ABody once with each byte scan this processor has, and leaves the widest in use.
void InEachScan(const std::function<void()>& ABody)
{
  const std::vector<TByteScan> Scans = ByteScans();
  for (TByteScan Scan : Scans) {
    SCOPED_TRACE(ScanName(Scan));
    UseByteScan(Scan);
    ABody();
  }
  UseByteScan(Scans.back());
}

// Up to AMostParts - 1 strings of AAlphabet in a row, drawn from ARng.
template <size_t N>
std::string RandomPage(std::mt19937& ARng, const std::string (&AAlphabet)[N], unsigned AMostParts)
{
  std::string Page;
  const unsigned Parts = static_cast<unsigned>(ARng() % AMostParts);
  for (unsigned I = 0; I < Parts; ++I)
    Page += AAlphabet[ARng() % N];
  return Page;
}

// AText converted by iconv from AFrom to ATo, or "?" when it cannot be.
std::string Recode(const char* ATo, const char* AFrom, std::string AText)
{
  const iconv_t Handle = iconv_open(ATo, AFrom);
  std::string Out(AText.size() * 4 + 4, '\0');
  char* In = AText.data();
  char* At = Out.data();
  size_t InLeft = AText.size(), OutLeft = Out.size();
  const bool Done = Handle != reinterpret_cast<iconv_t>(-1) && iconv(Handle, &In, &InLeft, &At, &OutLeft) != size_t(-1);
  if (Handle != reinterpret_cast<iconv_t>(-1))
    iconv_close(Handle);
  return Done ? Out.substr(0, Out.size() - OutLeft) : "?";
}

// A target lower-cased as a reader of its characters sees it: one from a GBK page (not UTF-8,
// GB18030 throughout) through its Unicode reading, where only ASCII letters have a case; any
// other byte by byte. (The six characters GB18030 writes in two ways come in no case here.)
std::string ReferenceLowerCase(const std::string& ATarget)
{
  if (!IsUtf8(ATarget))
    if (const auto Utf8 = Gb18030ToUtf8(ATarget))
      return Recode("GB18030", "UTF-8", LowerCase(*Utf8));
  return LowerCase(ATarget);
}

// The scan exactly as it reads in prose: the rest cut down pass by pass at each "href=" in any
// case, each target lower-cased.
TLinks ReferenceExtractLinks(const std::string& APage)
{
  TLinks Links;
  std::string Rest = APage;
  for (size_t At; (At = LowerCase(Rest).find("href=")) != std::string::npos;) {
    std::string Tail = Rest.substr(At + 5);
    size_t Gt = Tail.find('>');
    std::string Value = Gt == std::string::npos ? std::string() : Tail.substr(0, Gt);
    Rest = Gt == std::string::npos ? Tail : Tail.substr(Gt + 1);
    std::string Target;
    for (char C : Value) {
      bool Delim = C == ' ' || C == '"' || C == '\'';
      if (Delim && Target.empty())
        continue;
      if (Delim)
        break;
      Target += C;
    }
    Links.push_back(ReferenceLowerCase(Target));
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
    // 網站 and 腦 in GBK end in "W" and "X": only the letters that stand alone lower.
    {"GBK target", "<a href=HTTP://\xBE\x57\xD5\xBE.HK/\xC4\x58X.htm>", {"http://\xBE\x57\xD5\xBE.hk/\xC4\x58x.htm"}},
  };
  for (const TLinkCase& Case : Cases)
    EXPECT_EQ(ReferenceExtractLinks(Case.Page), Case.Expected) << Case.Name;
  InEachScan([&] {
    for (const TLinkCase& Case : Cases)
      EXPECT_EQ(ExtractLinks(Case.Page), Case.Expected) << Case.Name;
  });
}

// Random pages built from the bytes that matter agree with the literal scan.
TEST(ExtractLinks, MatchesLiteralScanOnRandomPages)
{
  const std::string Alphabet[] = {"href=", "HrEf=", "h", "ref=", ">", "'", "\"", " ", "a", "Z",
                                  "\n", "\t", std::string(1, '\0'), "\xE9", "\x95\x32", "/", "="};
  InEachScan([&] {
    std::mt19937 Rng(12345);
    for (int Round = 0; Round < 3000; ++Round) {
      const std::string Page = RandomPage(Rng, Alphabet, 80);
      ASSERT_EQ(ExtractLinks(Page), ReferenceExtractLinks(Page)) << "page: " << Page;
    }
  });
}

// The import's view of the targets: where they stand in the page, in order, the same once
// lower-cased.
TEST(ForEachLink, SameTargetsInPlaceOnRandomPages)
{
  const std::string Alphabet[] = {"href=", "HrEf=", "HTTP:", ">", "'", "\"", " ", "a", "Z", "\n", "/"};
  InEachScan([&] {
    std::mt19937 Rng(54321);
    for (int Round = 0; Round < 3000; ++Round) {
      const std::string Page = RandomPage(Rng, Alphabet, 80);
      TLinks Seen;
      ForEachLink(Page, [&](std::string_view ATarget) {
        if (!ATarget.empty()) {
          ASSERT_GE(ATarget.data(), Page.data());
          ASSERT_LE(ATarget.data() + ATarget.size(), Page.data() + Page.size());
        }
        Seen.push_back(LowerCase(ATarget));
      });
      ASSERT_EQ(Seen, ReferenceExtractLinks(Page)) << "page: " << Page;
    }
  });
}

// What the import takes from APage: its http: targets, lower-cased, and how many targets there
// are in all.
std::pair<TLinks, size_t> ImportView(const std::string& APage)
{
  const TLinks All = ReferenceExtractLinks(APage);
  TLinks Http;
  for (const std::string& Target : All)
    if (IsHttpTarget(Target) && Target.size() <= MaxTargetLength)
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
    // Long enough for the vector scans on both sides of a cut.
    std::string(40, 'h') + "<a href=\"http://l.test/\" class=x>" + std::string(40, '=') +
        "HREF=  'HTTP://M.TEST/" + std::string(40, 'm') + "'>",
    "href=" + std::string(33, ' ') + "http://n.test/>" + std::string(36, 'a') + "href=http://o.test/",
  };
  InEachScan([&] {
    for (const std::string& Page : Cases) {
      const auto Expected = ImportView(Page);
      ASSERT_EQ(ScanInPieces(Page, {}), Expected) << Page;
      for (size_t Cut = 0; Cut <= Page.size(); ++Cut)
        ASSERT_EQ(ScanInPieces(Page, {Cut}), Expected) << Page << " cut at " << Cut;
      std::vector<size_t> Bytewise(Page.size());
      std::iota(Bytewise.begin(), Bytewise.end(), size_t{0});
      ASSERT_EQ(ScanInPieces(Page, Bytewise), Expected) << Page << " byte by byte";
    }
  });
}

// Random pages cut at random places agree with the literal scan; one scanner serves many texts.
TEST(LinkScanner, RandomPagesInRandomPieces)
{
  const std::string Alphabet[] = {"href=", "HrEf=", "h", "ref=", "http:", "HTTP:", ">", "'", "\"",
                                  " ", "a", "\n", "/", "="};
  InEachScan([&] {
    std::mt19937 Rng(2468);
    for (int Round = 0; Round < 3000; ++Round) {
      const std::string Page = RandomPage(Rng, Alphabet, 60);
      std::vector<size_t> Cuts;
      for (size_t At = 0; At < Page.size(); At += Rng() % 7)
        Cuts.push_back(At);
      ASSERT_EQ(ScanInPieces(Page, Cuts), ImportView(Page)) << "page: " << Page;
    }
  });
}

// Each link at every offset from the page's start and end, amid bytes the vector scans must pass
// over: where a scan takes 16 or 32 bytes at a time, and where it hands the rest to a narrower
// one, find what the literal scan finds.
TEST(LinkScanner, EveryOffsetInEveryScan)
{
  std::vector<std::string> Links = {
    "href=x>", "HREF='http://a.test/' class=x>", "href=http://b.test/", "href=\"\">",
    "hhref=href=http://c.test/>", "<a href=x title='href=http://d'>", "href=   \"  http://e.test/\">",
    "href=http://f.test/" + std::string(40, 'f') + " x>", "href='" + std::string(40, ' ') + "http://g.test/'>",
  };
  // The ">" and a blank or a quote at each place in and past the first 32 bytes of a value.
  for (size_t At = 0; At <= 34; ++At) {
    Links.push_back("href=http:" + std::string(At, 'z') + ">href=y>");
    Links.push_back("href=" + std::string(At, ' ') + ">href=http://j.test/>");
    Links.push_back("href=http://h.test/" + std::string(At, 'h') + "'>");
  }
  const std::string Fillers[] = {"a", "h===", "hrxf=", " '\"", ">"};
  InEachScan([&] {
    for (const std::string& Link : Links)
      for (const std::string& Filler : Fillers)
        for (size_t Lead = 0; Lead <= 36; ++Lead)
          for (size_t Trail : {size_t{0}, size_t{1}, size_t{4}, size_t{15}, size_t{31}, size_t{32}, size_t{36}}) {
            std::string Page;
            while (Page.size() < Lead)
              Page += Filler;
            Page.resize(Lead);
            Page += Link;
            for (size_t I = 0; I < Trail; ++I)
              Page += Filler[I % Filler.size()];
            ASSERT_EQ(ExtractLinks(Page), ReferenceExtractLinks(Page)) << Page;
            const auto Expected = ImportView(Page);
            ASSERT_EQ(ScanInPieces(Page, {}), Expected) << Page;
            ASSERT_EQ(ScanInPieces(Page, {Lead}), Expected) << Page << " cut at " << Lead;
            ASSERT_EQ(ScanInPieces(Page, {Lead + Link.size() / 2}), Expected) << Page << " cut inside";
          }
  });
}

// A target up to the bound is a site, one byte longer is none, however the page is cut and
// whatever ends it; the scan goes on with the next link.
TEST(LinkScanner, TargetsPastTheBoundAreNoSites)
{
  const std::string Longest = "http://a.test/" + std::string(MaxTargetLength - 14, 'p');
  const std::string After = "<a href=http://next.test/>";
  const struct {
    const char* Name;
    std::string Page;
    TLinks Sites;
  } Cases[] = {
    {"longest", "<a href=" + Longest + ">" + After, {Longest, "http://next.test/"}},
    {"a byte longer", "<a href=" + Longest + "q>" + After, {"http://next.test/"}},
    {"ended by a quote", "<a href='" + Longest + "q' class=x>" + After, {"http://next.test/"}},
    {"ended by a blank, in capitals", "<A HREF=HTTP" + Longest.substr(4) + "Q x>" + After, {"http://next.test/"}},
  };
  InEachScan([&] {
    for (const auto& Case : Cases) {
      const size_t Dropped = Case.Sites.size() == 1 ? 1 : 0;
      // The cuts leave the long link in pieces, and the next one too.
      for (const std::vector<size_t>& Cuts :
           {std::vector<size_t>{}, {9, 10 + MaxTargetLength, Case.Page.size() - 5},
            {65536, 2 * 65536, 3 * 65536, 31 * 65536, 32 * 65536}}) {
        TLinks Seen;
        TLinkScanner Scanner([&](std::string_view ATarget) { Seen.push_back(LowerCase(ATarget)); });
        size_t From = 0;
        for (size_t Cut : Cuts) {
          Scanner.Feed(std::string_view(Case.Page).substr(From, Cut - From));
          From = Cut;
        }
        Scanner.Feed(std::string_view(Case.Page).substr(From));
        Scanner.Finish();
        EXPECT_TRUE(Seen == Case.Sites) << Case.Name << ", pieces: " << Cuts.size() + 1 << ": " << Seen.size()
                                        << " sites, the first " << (Seen.empty() ? 0 : Seen[0].size()) << " bytes long";
        EXPECT_EQ(Scanner.Links(), 2u) << Case.Name;
        EXPECT_EQ(Scanner.TooLong(), Dropped) << Case.Name << ", pieces: " << Cuts.size() + 1;
      }
    }
  });
}

// The bytes the process holds from the heap, as glibc counts them (0 where a sanitizer's own
// allocator keeps them).
size_t HeapInUse()
{
  const struct mallinfo2 Info = ::mallinfo2();
  return Info.uordblks + Info.hblkhd;
}

// An "href=" whose value never ends costs the scan no more than the bound, however much of the
// page follows it: 64 MB of one link, fed as the import reads a file.
TEST(LinkScanner, AnOpenValueKeepsAtMostTheBound)
{
  const std::string Piece(1 << 20, 'a');
  for (const char* Start : {"<a href=http://", "<a href=\"http://a.test/"}) {
    TLinkScanner Scanner([](std::string_view) { ADD_FAILURE() << "a site from an open value"; });
    const size_t Before = HeapInUse();
    size_t Most = 0;
    Scanner.Feed(Start);
    for (int I = 0; I < 64; ++I) {
      Scanner.Feed(Piece);
      Most = std::max(Most, HeapInUse() - std::min(Before, HeapInUse()));
    }
    Scanner.Feed(">");
    Scanner.Finish();
    EXPECT_LT(Most, 2 * MaxTargetLength + (1 << 20)) << Start;
    EXPECT_EQ(Scanner.TooLong(), 1u) << Start;
  }
}

// The tests above run every scan the processor can: on x86-64 that is SSE2 always and AVX2
// where the processor has it.
TEST(ByteScans, TheProcessorsOwn)
{
  const std::vector<TByteScan> Scans = ByteScans();
  ASSERT_FALSE(Scans.empty());
  EXPECT_EQ(Scans.front(), TByteScan::Bytes);
#if defined(__x86_64__)
  EXPECT_NE(std::find(Scans.begin(), Scans.end(), TByteScan::Sse2), Scans.end());
  EXPECT_EQ(std::find(Scans.begin(), Scans.end(), TByteScan::Avx2) != Scans.end(),
            __builtin_cpu_supports("avx2") != 0);
#endif
}

TEST(IsHttpTarget, Table)
{
  const struct {
    const char* Target;
    bool Http;
  } Cases[] = {
    {"http://a.test/", true}, {"HTTP://A.TEST", true}, {"hTtP:", true},   {"http:x", true},
    {"https://a.test/", false}, {"http", false},       {"http;//", false}, {"", false},
    {" http:", false},        {"ftp://a.test/", false}, {"hxxp:", false}, {"(ttp:", false},
    {"http\x1A//a.test/", false}, {"HTTP\x1A", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IsHttpTarget(Case.Target), Case.Http) << Case.Target;
}

// A target from a GBK page is lower-cased by its characters: a trail byte that looks like a
// capital stays, the letters that stand alone lower. UTF-8, ASCII and bytes that are neither
// lower byte by byte.
TEST(LowerCaseTarget, Table)
{
  struct {
    const char* Name;
    std::string Target;
    std::string Lower;
  } const Cases[] = {
    {"ASCII", "HTTP://A.TEST/X", "http://a.test/x"},
    {"UTF-8", "HTTP://網站.HK/香港大學/X", "http://網站.hk/香港大學/x"},
    {"GBK 網站 (W)", "HTTP://\xBE\x57\xD5\xBE.HK/", "http://\xBE\x57\xD5\xBE.hk/"},
    {"GBK 香港大學 (W)", "http://a.test/\xCF\xE3\xB8\xDB\xB4\xF3\x8C\x57", "http://a.test/\xCF\xE3\xB8\xDB\xB4\xF3\x8C\x57"},
    {"GBK 許業腦資 (S, I, X, Y)", "http://A.TEST/\xD4\x53\x98\x49\xC4\x58\xD9\x59.HTM",
     "http://a.test/\xD4\x53\x98\x49\xC4\x58\xD9\x59.htm"},
    {"GBK 這東淺 (@, |, \\)", "HTTP://\xDF\x40\x96\x7C\x9C\x5C.TW/", "http://\xDF\x40\x96\x7C\x9C\x5C.tw/"},
    {"GB18030 four bytes beside 腦X", "HTTP://\x95\x32\x82\x36\xC4\x58X/", "http://\x95\x32\x82\x36\xC4\x58x/"},
    {"neither: a byte no code has", "HTTP://\xC4\x58\xFF/", "http://\xC4\x78\xFF/"},
    {"neither: a lead byte at the end", "HTTP://A\xC4", "http://a\xC4"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(LowerCaseTarget(Case.Target), Case.Lower) << Case.Name;
    EXPECT_EQ(ReferenceLowerCase(Case.Target), Case.Lower) << Case.Name;
  }
}

TEST(SplitSiteUrl, Table)
{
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
    // GBK: 網站 ends in "W", 腦 in "X".
    {"HTTP://WWW.\xBE\x57\xD5\xBE.HK/\xC4\x58/X.HTM", "www.\xBE\x57\xD5\xBE.hk", "www.\xBE\x57\xD5\xBE.hk/\xC4\x58"},
  };
  for (const auto& Case : Cases) {
    TSiteParts Parts = SplitSiteUrl(Case.Address);
    EXPECT_EQ(Parts.Host, Case.Host) << Case.Address;
    EXPECT_EQ(Parts.BasePath, Case.BasePath) << Case.Address;
  }
}

} // namespace
