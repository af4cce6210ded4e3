// ExtractLinks and SplitSiteUrl on arbitrary bytes, checked against a plain, slow rendering of
// their rules and against the properties callers rely on; the links found by each byte scan the
// processor has, and by the import's scanner.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzcheck.h"
#include "platform/bytetext.h"
#include "platform/textcode.h"
#include "search/pagetext.h"

namespace {

// Tabs and line breaks are not delimiters here, so they stay part of a target.
bool IsDelimiter(char C)
{
  return C == ' ' || C == '"' || C == '\'';
}

// The targets as the link rules read literally give them, before lower-casing: cut at each
// "href=" in any case and at the next ">".
std::vector<std::string> PlainTargets(std::string_view APage)
{
  const std::string Lower = LowerCase(APage);
  std::vector<std::string> Links;
  std::size_t At = 0;
  for (;;) {
    const std::size_t Href = Lower.find("href=", At);
    if (Href == std::string::npos)
      return Links;
    const std::size_t Tail = Href + 5;
    const std::size_t Gt = APage.find('>', Tail);
    const std::string_view Value = Gt == std::string::npos ? std::string_view() : APage.substr(Tail, Gt - Tail);
    At = Gt == std::string::npos ? Tail : Gt + 1;
    std::string Target;
    for (const char C : Value) {
      if (IsDelimiter(C)) {
        if (Target.empty())
          continue;
        break;
      }
      Target += C;
    }
    Links.push_back(Target);
  }
}

// True when ALower is ATarget lower-cased as a reader of its characters has it. A target from a
// GBK page (not UTF-8, GB18030 throughout) reads as its own reading with the ASCII letters
// lowered, and differs from it only in ASCII letters; any other target is lowered byte by byte.
bool LowersAsCharacters(std::string_view ALower, std::string_view ATarget)
{
  const std::optional<std::string> Read = IsUtf8(ATarget) ? std::nullopt : Gb18030ToUtf8(ATarget);
  if (!Read)
    return ALower == LowerCase(ATarget);
  if (ALower.size() != ATarget.size())
    return false;
  for (std::size_t I = 0; I < ALower.size(); ++I)
    if (ALower[I] != ATarget[I] && ALower[I] != LowerByte(ATarget[I]))
      return false;
  return Gb18030ToUtf8(ALower) == LowerCase(*Read);
}

// The split rules read literally, on an address already lower-cased.
TSiteParts PlainSplitSiteUrl(std::string Host)
{
  if (Host.rfind("http://", 0) == 0)
    Host = Host.substr(7);
  if (Host.rfind("http:", 0) == 0)
    Host = Host.substr(5);
  std::string BasePath;
  if (const std::size_t Last = Host.rfind('/'); Last != std::string::npos)
    BasePath = Host.substr(0, Last);
  if (const std::size_t First = Host.find('/'); First != std::string::npos)
    Host = Host.substr(0, First);
  if (BasePath.empty())
    BasePath = Host;
  return {Host, BasePath};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  const std::string_view Page(reinterpret_cast<const char*>(AData), ASize);
  const std::string Lower = LowerCase(Page);
  Check(Lower.size() == Page.size(), "LowerCase keeps the length");

  const std::vector<std::string> Targets = PlainTargets(Page);
  std::vector<std::string> PlainLinks;
  std::vector<std::string> PlainHttp;
  for (const std::string& Target : Targets) {
    PlainLinks.push_back(LowerCaseTarget(Target));
    Check(LowersAsCharacters(PlainLinks.back(), Target), "a target is lower-cased by its characters");
    if (IsHttpTarget(Target))
      PlainHttp.push_back(Target);
  }
  const std::vector<TByteScan> Scans = ByteScans();
  for (const TByteScan Scan : Scans) {
    UseByteScan(Scan);
    Check(ExtractLinks(Page) == PlainLinks, "ExtractLinks follows the plain rules in every scan");
    std::vector<std::string> Http;
    TLinkScanner Scanner([&](std::string_view ATarget) { Http.emplace_back(ATarget); });
    Scanner.Feed(Page);
    Scanner.Finish();
    Check(Http == PlainHttp && Scanner.Links() == PlainLinks.size(), "the import's scanner follows the plain rules in every scan");
  }
  UseByteScan(Scans.back());

  const std::vector<std::string> Links = ExtractLinks(Page);
  std::size_t Hrefs = 0;
  for (std::size_t At = 0; (At = Lower.find("href=", At)) != std::string::npos; At += 5)
    ++Hrefs;
  Check(Links.size() <= Hrefs, "at most one target per href=");
  for (const std::string& Link : Links) {
    Check(Lower.find(LowerCase(Link)) != std::string::npos, "every target comes from the text");
    Check(Link.find_first_of(" \"'>") == std::string::npos, "no target holds a delimiter or >");
    Check(LowerCaseTarget(Link) == Link, "every target is lower case");
  }

  const std::string Address = LowerCaseTarget(Page);
  Check(LowersAsCharacters(Address, Page), "an address is lower-cased by its characters");
  const TSiteParts Parts = SplitSiteUrl(Page);
  const TSiteParts Plain = PlainSplitSiteUrl(Address);
  Check(Parts.Host == Plain.Host && Parts.BasePath == Plain.BasePath, "SplitSiteUrl follows the plain rules");
  Check(Parts.Host.find('/') == std::string::npos, "the host never holds /");
  Check(Address.find(Parts.Host) != std::string::npos, "the host comes from the address");
  Check(Address.find(Parts.BasePath) != std::string::npos, "the base path comes from the address");
  Check(Parts.BasePath.rfind(Parts.Host, 0) == 0, "the base path begins with the host");
  return 0;
}
