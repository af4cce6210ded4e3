// ExtractLinks and SplitSiteUrl on arbitrary bytes, checked against a plain, slow rendering of
// their rules and against the properties callers rely on; the links found by each byte scan the
// processor has, and by the import's scanner.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytetext.h"
#include "search/pagetext.h"

namespace {

void Check(bool ACondition, const char* AWhat)
{
  if (!ACondition) {
    std::fprintf(stderr, "property violated: %s\n", AWhat);
    std::abort();
  }
}

bool IsDelimiter(char C)
{
  return C == ' ' || C == '"' || C == '\'';
}

// The link rules read literally: lower-case everything, then cut at each "href=" and the next ">".
std::vector<std::string> PlainExtractLinks(std::string_view APage)
{
  const std::string Rest = LowerCase(APage);
  std::vector<std::string> Links;
  std::size_t At = 0;
  for (;;) {
    const std::size_t Href = Rest.find("href=", At);
    if (Href == std::string::npos)
      return Links;
    const std::size_t Tail = Href + 5;
    const std::size_t Gt = Rest.find('>', Tail);
    const std::string Value = Gt == std::string::npos ? std::string() : Rest.substr(Tail, Gt - Tail);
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

TSiteParts PlainSplitSiteUrl(std::string_view AAddress)
{
  std::string Host = LowerCase(AAddress);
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

  const std::vector<std::string> PlainLinks = PlainExtractLinks(Page);
  std::vector<std::string> PlainHttp;
  for (const std::string& Link : PlainLinks)
    if (IsHttpTarget(Link))
      PlainHttp.push_back(Link);
  const std::vector<TByteScan> Scans = ByteScans();
  for (const TByteScan Scan : Scans) {
    UseByteScan(Scan);
    Check(ExtractLinks(Page) == PlainLinks, "ExtractLinks follows the plain rules in every scan");
    std::vector<std::string> Http;
    TLinkScanner Scanner([&](std::string_view ATarget) { Http.push_back(LowerCase(ATarget)); });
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
    Check(Lower.find(Link) != std::string::npos, "every target comes from the lower-cased text");
    Check(Link.find_first_of(" \"'>") == std::string::npos, "no target holds a delimiter or >");
    Check(LowerCase(Link) == Link, "every target is lower case");
  }

  const TSiteParts Parts = SplitSiteUrl(Page);
  const TSiteParts Plain = PlainSplitSiteUrl(Page);
  Check(Parts.Host == Plain.Host && Parts.BasePath == Plain.BasePath, "SplitSiteUrl follows the plain rules");
  Check(Parts.Host.find('/') == std::string::npos, "the host never holds /");
  Check(Lower.find(Parts.Host) != std::string::npos, "the host comes from the address");
  Check(Lower.find(Parts.BasePath) != std::string::npos, "the base path comes from the address");
  Check(Parts.BasePath.rfind(Parts.Host, 0) == 0, "the base path begins with the host");
  return 0;
}
