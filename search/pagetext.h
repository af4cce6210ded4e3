#pragma once

// Text routines on byte strings shared by the site worker and the site import. Pages are never
// decoded; lower-casing maps only the ASCII letters A-Z. Any thread may call these.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ATarget lower-cased: its ASCII letters A-Z become a-z. A target from a GBK page (not UTF-8,
// GB18030 throughout) is lower-cased by its characters: a letter that is a character's second
// byte stays as it is.
std::string LowerCaseTarget(std::string_view ATarget);

// The target of every "href=" in APage, lower-cased as LowerCaseTarget does, in the order of their
// "href=".
std::vector<std::string> ExtractLinks(std::string_view APage);

// Calls AVisit with the same targets as ExtractLinks, in the same order, but as they stand in
// APage (not lower-cased) and without copying them.
void ForEachLink(std::string_view APage, const std::function<void(std::string_view ATarget)>& AVisit);

// The byte scans the link search can run on this processor, narrowest first: a plain loop, 16
// bytes at a time (SSE2), 32 at a time (AVX2, in the search for "href="). Each finds the same; the
// widest is used unless UseByteScan chose another, which tests do to run their cases through each.
enum class TByteScan { Bytes, Sse2, Avx2 };
std::vector<TByteScan> ByteScans();
// AScan must be one of ByteScans().
void UseByteScan(TByteScan AScan);

// True when ATarget begins with "http:" in any ASCII case: the targets the import lists.
bool IsHttpTarget(std::string_view ATarget);

// The longest target the import takes for a site. Servers refuse request lines far shorter
// (nginx and Apache at 8 KB, IIS, Node.js and HAProxy at 16 KB, Go's whole header at 1 MB), and
// browsers follow no address past 2 MB (Chrome's limit, the largest): a longer target can name
// no page anybody serves.
inline constexpr size_t MaxTargetLength = size_t{2} << 20;

// The import's scan of a text that comes in pieces: finds the same targets as ForEachLink on the
// whole text, a link that spans pieces as one in a single piece. Every target is counted; only
// those that begin with "http:" and are no longer than MaxTargetLength are passed on (as they
// stand, not lower-cased), so a value cut by pieces is kept only as far as it may be one: the
// scan holds at most MaxTargetLength bytes of a value, however long it is. A target within one
// piece is not copied.
class TLinkScanner {
public:
  using TVisit = std::function<void(std::string_view ATarget)>;

  explicit TLinkScanner(TVisit AVisit) : FVisit(std::move(AVisit)) {}

  void Feed(std::string_view APiece);
  // The text has ended; the scanner is ready for another one.
  void Finish();
  // Targets found in every text so far, empty ones and those not passed on included.
  uint64_t Links() const { return FLinks; }
  // The targets among them that began with "http:" but were longer than MaxTargetLength.
  uint64_t TooLong() const { return FTooLong; }

private:
  enum class TTarget { Skipping, Taking, Ended };

  void StartValue();
  void TakeValue(const char* ABegin, const char* AEnd);
  void KeepCarry(const char* ARegion, const char* ABegin, const char* AEnd);
  void KeepOpenValue(const char* AFrom, const char* ABegin, const char* AEnd);
  void EndLink(std::string_view ATarget);

  TVisit FVisit;
  uint64_t FLinks = 0;
  bool FInValue = false;       // after an "href=" whose ">" has not come yet
  bool FValueFresh = false;    // the value began in the piece being scanned
  TTarget FTarget = TTarget::Skipping;
  bool FKeep = true;           // the target so far may still begin with "http:"
  bool FLongHttp = false;      // the target begins with "http:" and is past MaxTargetLength
  uint64_t FTooLong = 0;
  std::string FTaken;          // the target's bytes from earlier pieces
  uint64_t FInnerHrefs = 0;    // "href=" inside the open value: each is an empty target if no ">" comes
  char FCarry[4] = {};         // the last bytes before this piece, where an "href=" may begin
  size_t FCarryLen = 0;
};

struct TSiteParts {
  std::string Host;      // never holds "/"; keeps a port
  std::string BasePath;  // what relative targets are resolved against
};

// AAddress lower-cased as LowerCaseTarget does and cut into its host and base path.
TSiteParts SplitSiteUrl(std::string_view AAddress);
