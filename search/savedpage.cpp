#include "search/savedpage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bytetext.h"
#include "platform/decoder.h"
#include "platform/textcode.h"
#include "platform/transfercode.h"

namespace {

// A MIME header block longer than this is none a browser writes: the file is read as HTML.
constexpr size_t HeaderLimit = 64 << 10;
// A line that begins like a boundary delimiter is held until its end, up to this many bytes
// past the boundary.
constexpr size_t DelimiterSlack = 1024;
// Bounds the open boundaries, and so the comparisons made for a line. The outermost multipart
// counts too: a ninth level is noted as not read.
constexpr size_t NestingLimit = 8;
// How much of a text tells whether it is plainly UTF-16.
constexpr size_t SniffSize = 1024;

// Gives back a view into AText, which must outlive it. "\r" counts as a blank here but "\n" does
// not; header lines are cut at "\n" before they come here.
std::string_view Trim(std::string_view AText)
{
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t' || AText.front() == '\r'))
    AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t' || AText.back() == '\r'))
    AText.remove_suffix(1);
  return AText;
}

// --- The text of one document ----------------------------------------------------------------

enum class TCoding { Undecided, Bytes, Utf16, Unread };

// One HTML document's text: decides from its first bytes whether it is UTF-16, and hands on
// UTF-8 or the bytes as they are.
class TTextStage {
public:
  // Keeps references, not copies. They point to members of the TImpl that owns the stage; those
  // are declared before the stages and so are destroyed after them.
  TTextStage(const TSavedPage::TText& AText, const TSavedPage::TEnd& AEnd, std::string& ANotRead)
    : FText(AText), FEnd(AEnd), FNotRead(ANotRead)
  {
  }

  // A charset that names UTF-16: a byte-order mark still decides the order.
  void AssumeUtf16(TByteOrder AOrder) { FAssumed = AOrder; }

  // A byte-order mark or zero-byte pattern may be spread over pieces, so the head is gathered
  // first. Decide hands the head on itself and must run before the rest of ABytes is passed, or
  // the text would change order. With pieces of 1000 and 100 bytes, the second gives 24 to the
  // head and the other 76 follow.
  void Feed(std::string_view ABytes)
  {
    if (FCoding == TCoding::Undecided) {
      const size_t Take = std::min(SniffSize - FHead.size(), ABytes.size());
      FHead.append(ABytes.substr(0, Take));
      ABytes.remove_prefix(Take);
      if (FHead.size() < SniffSize)
        return;
      Decide();
    }
    Pass(ABytes);
  }

  void Finish()
  {
    if (FCoding == TCoding::Undecided)
      Decide();
    if (FUtf16)
      Hand(FUtf16->Finish());
    FEnd();
  }

private:
  void Decide()
  {
    std::string Head = std::move(FHead);
    const auto Byte = [&](size_t I) { return static_cast<unsigned char>(Head[I]); };
    const auto Starts = [&](std::string_view AMark) { return std::string_view(Head).starts_with(AMark); };
    size_t Skip = 0;
    std::optional<TByteOrder> Order;
    if (Starts(std::string_view("\xFF\xFE\0\0", 4)) || Starts(std::string_view("\0\0\xFE\xFF", 4))) {
      FCoding = TCoding::Unread;
      if (FNotRead.empty())
        FNotRead = "UTF-32 编码不能读取";
    } else if (Starts("\xFF\xFE")) {
      Order = TByteOrder::LittleEndian;
      Skip = 2;
    } else if (Starts("\xFE\xFF")) {
      Order = TByteOrder::BigEndian;
      Skip = 2;
    } else {
      // Plainly UTF-16: a good share of its units are ASCII with a zero byte beside, on one
      // side only.
      size_t Le = 0, Be = 0;
      const size_t Units = Head.size() / 2;
      for (size_t I = 0; I < Units; ++I) {
        const unsigned char A = Byte(2 * I), B = Byte(2 * I + 1);
        Le += A != 0 && A < 0x80 && B == 0;
        Be += A == 0 && B != 0 && B < 0x80;
      }
      if (Le >= 2 && Le * 4 >= Units && Be * 4 <= Le)
        Order = TByteOrder::LittleEndian;
      else if (Be >= 2 && Be * 4 >= Units && Le * 4 <= Be)
        Order = TByteOrder::BigEndian;
      else
        Order = FAssumed;
      FCoding = TCoding::Bytes;
    }
    if (Order) {
      FCoding = TCoding::Utf16;
      FUtf16 = Utf16Decoder(*Order);
    }
    Pass(std::string_view(Head).substr(Skip));
  }

  void Pass(std::string_view ABytes)
  {
    if (ABytes.empty())
      return;
    if (FCoding == TCoding::Bytes)
      FText(ABytes);
    else if (FCoding == TCoding::Utf16)
      Hand(FUtf16->Decode(ABytes));
  }

  void Hand(std::string_view AText)
  {
    if (!AText.empty())
      FText(AText);
  }

  const TSavedPage::TText& FText;
  const TSavedPage::TEnd& FEnd;
  std::string& FNotRead;
  TCoding FCoding = TCoding::Undecided;
  std::optional<TByteOrder> FAssumed;
  std::string FHead;
  std::unique_ptr<TDecoder> FUtf16;
};

// One HTML part's body: decoded by its transfer encoding into its text stage.
class TPartDecoder {
public:
  TPartDecoder(std::unique_ptr<TDecoder> ATransfer, std::unique_ptr<TTextStage> AStage)
    : FTransfer(std::move(ATransfer)), FStage(std::move(AStage))
  {
  }

  void Feed(std::string_view ABytes) { Hand(FTransfer->Decode(ABytes)); }

  void Finish()
  {
    Hand(FTransfer->Finish());
    FStage->Finish();
  }

private:
  void Hand(std::string_view ABytes)
  {
    if (!ABytes.empty())
      FStage->Feed(ABytes);
  }

  std::unique_ptr<TDecoder> FTransfer;
  std::unique_ptr<TTextStage> FStage;
};

// --- MIME -----------------------------------------------------------------------------------

struct TContentType {
  std::string Type;  // "text/html", lower case
  std::map<std::string, std::string> Params;  // names lower case
};

TContentType ParseContentType(std::string_view AValue)
{
  TContentType Result;
  const size_t Semi = AValue.find(';');
  Result.Type = LowerCase(Trim(AValue.substr(0, Semi)));
  size_t At = Semi;
  while (At != std::string_view::npos && At < AValue.size()) {
    ++At;
    const size_t Eq = AValue.find('=', At);
    if (Eq == std::string_view::npos)
      break;
    std::string Name = LowerCase(Trim(AValue.substr(At, Eq - At)));
    size_t P = Eq + 1;
    while (P < AValue.size() && (AValue[P] == ' ' || AValue[P] == '\t'))
      ++P;
    std::string Value;
    if (P < AValue.size() && AValue[P] == '"') {
      for (++P; P < AValue.size() && AValue[P] != '"'; ++P) {
        if (AValue[P] == '\\' && P + 1 < AValue.size())
          ++P;
        Value += AValue[P];
      }
      At = AValue.find(';', P);
    } else {
      At = AValue.find(';', P);
      Value = std::string(Trim(AValue.substr(P, At == std::string_view::npos ? std::string_view::npos : At - P)));
    }
    Result.Params[Name] = Value;
  }
  return Result;
}

// The fields of a header block (its lines with their line ends), names in lower case, folded
// lines joined.
std::map<std::string, std::string> ParseHeaders(std::string_view ABlock)
{
  std::map<std::string, std::string> Fields;
  std::string* Last = nullptr;
  while (!ABlock.empty()) {
    const size_t Nl = ABlock.find('\n');
    std::string_view Line = ABlock.substr(0, Nl);
    ABlock.remove_prefix(Nl == std::string_view::npos ? ABlock.size() : Nl + 1);
    if (!Line.empty() && Line.back() == '\r')
      Line.remove_suffix(1);
    if (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t')) {
      if (Last)
        Last->append(" ").append(Trim(Line));
      continue;
    }
    const size_t Colon = Line.find(':');
    if (Colon == std::string_view::npos) {
      Last = nullptr;
      continue;
    }
    Last = &(Fields[LowerCase(Trim(Line.substr(0, Colon)))] = std::string(Trim(Line.substr(Colon + 1))));
  }
  return Fields;
}

// True when AText begins as a header line does: a field name, then ":".
bool LooksLikeHeader(std::string_view AText)
{
  size_t I = 0;
  // Without this bound, a long run of letters and digits would be held as a possible header name.
  while (I < AText.size() && I < 80) {
    const char C = AText[I];
    if (C == ':')
      return I > 0;
    const bool NameByte = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-';
    if (!NameByte)
      return false;
    ++I;
  }
  // Too short yet to say: more bytes decide.
  return I == AText.size();
}

// The end of the header block in AText (the position after its blank line), or npos.
size_t HeaderBlockEnd(std::string_view AText)
{
  // Takes "\n" and "\r\n", also mixed. In "A: b\r\n\r\n" the first "\n" is at 5 and the result is
  // 8, where the body begins.
  for (size_t At = AText.find('\n'); At != std::string_view::npos; At = AText.find('\n', At + 1)) {
    if (At + 1 < AText.size() && AText[At + 1] == '\n')
      return At + 2;
    if (At + 2 < AText.size() && AText[At + 1] == '\r' && AText[At + 2] == '\n')
      return At + 3;
  }
  return std::string_view::npos;
}

} // namespace

struct TSavedPage::TImpl {
  enum class TStage { Sniffing, Plain, Mime };
  enum class TMimeState { Headers, Body, Ignore };

  TImpl(TText AText, TEnd AEnd) : Text(std::move(AText)), End(std::move(AEnd)) {}

  TText Text;
  TEnd End;
  std::string NotRead;
  TStage Stage = TStage::Sniffing;
  std::string Head;                     // the bytes held while the format is not known
  std::unique_ptr<TTextStage> PlainText;

  // The MIME reader.
  TMimeState State = TMimeState::Ignore;
  std::vector<std::string> Boundaries;  // innermost last
  std::string Line;                     // the line held while it may be a delimiter or a header
  bool LineIsContent = false;           // the rest of this line is content
  std::string HeaderBlock;
  std::unique_ptr<TPartDecoder> Part;   // the HTML part being read
  bool SawHtml = false;

  // Only the first reason is kept, so the closing note about a missing HTML part does not hide why
  // nothing was read.
  void NoteNotRead(const std::string& AWhat)
  {
    if (NotRead.empty())
      NotRead = AWhat;
  }

  void StartPlain(std::string_view ABytes)
  {
    Stage = TStage::Plain;
    PlainText = std::make_unique<TTextStage>(Text, End, NotRead);
    PlainText->Feed(ABytes);
  }

  // Judges all of Head again with every piece and stays in Sniffing while the answer is open. A
  // file that turns out not to be MIME is handed on from its first byte, the header-like lines
  // included.
  void Sniff(std::string_view ABytes)
  {
    Head.append(ABytes);
    if (!LooksLikeHeader(Head)) {
      StartPlain(std::exchange(Head, {}));
      return;
    }
    const size_t BlockEnd = HeaderBlockEnd(Head);
    if (BlockEnd == std::string::npos) {
      if (Head.size() > HeaderLimit)
        StartPlain(std::exchange(Head, {}));
      return;
    }
    const auto Fields = ParseHeaders(std::string_view(Head).substr(0, BlockEnd));
    const auto Type = Fields.find("content-type");
    const bool Multipart = Type != Fields.end() && ParseContentType(Type->second).Type.starts_with("multipart/");
    // A text/html type counts as a MIME message only together with a MIME-Version field; a
    // multipart type is enough alone.
    const bool SinglePage = Type != Fields.end() && Fields.count("mime-version") != 0
                            && ParseContentType(Type->second).Type == "text/html";
    if (!Multipart && !SinglePage) {
      StartPlain(std::exchange(Head, {}));
      return;
    }
    Stage = TStage::Mime;
    // Keeps the bytes alive while Mime reads a view of them. StartPart comes first, as it sets up
    // the boundary or the decoder that the body needs.
    const std::string All = std::exchange(Head, {});
    StartPart(Fields);
    Mime(std::string_view(All).substr(BlockEnd));
  }

  // A part's headers have been read: what its body is decides how it is read.
  void StartPart(const std::map<std::string, std::string>& AFields)
  {
    State = TMimeState::Ignore;
    const auto TypeField = AFields.find("content-type");
    if (TypeField == AFields.end())
      return;
    const TContentType Type = ParseContentType(TypeField->second);
    if (Type.Type.starts_with("multipart/")) {
      const auto Boundary = Type.Params.find("boundary");
      if (Boundary == Type.Params.end() || Boundary->second.empty())
        NoteNotRead("MHTML 的 multipart 部分没有 boundary, 不能读取");
      else if (Boundaries.size() == NestingLimit)
        NoteNotRead("MHTML 的部分套得太深, 不能读取");
      else
        Boundaries.push_back(Boundary->second);
      return;
    }
    if (Type.Type != "text/html")
      return;
    SawHtml = true;
    const auto Encoding = AFields.find("content-transfer-encoding");
    std::string Name = Encoding == AFields.end() ? "" : LowerCase(Encoding->second);
    // A part that names none is 7bit.
    if (Name.empty())
      Name = "7bit";
    std::unique_ptr<TDecoder> Transfer = TransferDecoder(Name);
    if (!Transfer) {
      NoteNotRead("MHTML 网页部分的编码 " + Name + " 不能读取");
      return;
    }
    auto Stage = std::make_unique<TTextStage>(Text, End, NotRead);
    const auto Charset = Type.Params.find("charset");
    if (Charset != Type.Params.end()) {
      const std::string Set = LowerCase(Charset->second);
      if (Set == "utf-16be")
        Stage->AssumeUtf16(TByteOrder::BigEndian);
      else if (Set == "utf-16" || Set == "utf-16le")
        Stage->AssumeUtf16(TByteOrder::LittleEndian);
    }
    Part = std::make_unique<TPartDecoder>(std::move(Transfer), std::move(Stage));
    State = TMimeState::Body;
  }

  // Does nothing when no part is open, so each delimiter may call it. Finishing the part is what
  // calls AEnd; a skipped part therefore gives neither text nor an end.
  void EndPart()
  {
    if (Part)
      Part->Finish();
    Part.reset();
  }

  void Content(std::string_view ABytes)
  {
    if (State == TMimeState::Body && Part)
      Part->Feed(ABytes);
  }

  // The boundary whose delimiter ALine (without its line end) is, and whether it closes its
  // multipart; -1 when it is none.
  int DelimiterOf(std::string_view ALine, bool& AClose) const
  {
    if (!ALine.starts_with("--"))
      return -1;
    ALine.remove_prefix(2);
    // Innermost first, and the rest after the boundary must be blank: with boundaries "a" and
    // "ab", the line "--ab" is not taken for "a". AClose has a meaning only when the result is not
    // -1.
    for (size_t I = Boundaries.size(); I-- > 0;) {
      const std::string& Boundary = Boundaries[I];
      if (!ALine.starts_with(Boundary))
        continue;
      std::string_view Rest = ALine.substr(Boundary.size());
      AClose = Rest.starts_with("--");
      if (AClose)
        Rest.remove_prefix(2);
      if (Trim(Rest).empty())
        return static_cast<int>(I);
    }
    return -1;
  }

  // True while ALine, not yet whole, may still be a delimiter line.
  bool MayBeDelimiter(std::string_view ALine) const
  {
    // An empty line or a single "-" can still grow into "--".
    if (ALine.size() < 2)
      return ALine.empty() || ALine[0] == '-';
    if (!ALine.starts_with("--"))
      return false;
    const std::string_view After = ALine.substr(2);
    for (const std::string& Boundary : Boundaries) {
      // Compares only as much as both have: for the boundary "abc", "--ab" is still open while
      // "--ax" is ruled out. After a full match the line is held for a closing "--" or blanks,
      // within the slack.
      const size_t Common = std::min(After.size(), Boundary.size());
      if (After.substr(0, Common) == std::string_view(Boundary).substr(0, Common)
          && After.size() <= Boundary.size() + DelimiterSlack)
        return true;
    }
    return false;
  }

  // One whole line (with its line end) that is not content.
  void WholeLine(const std::string& ALine)
  {
    std::string_view Bare(ALine);
    if (Bare.ends_with('\n'))
      Bare.remove_suffix(1);
    if (Bare.ends_with('\r'))
      Bare.remove_suffix(1);
    bool Close = false;
    const int Level = DelimiterOf(Bare, Close);
    if (Level >= 0) {
      EndPart();
      // An outer delimiter also ends inner multiparts that were never closed: with two levels
      // open, a match at level 0 leaves one, and a closing one then removes that too.
      Boundaries.resize(static_cast<size_t>(Level) + 1);
      HeaderBlock.clear();
      if (Close) {
        Boundaries.pop_back();
        State = TMimeState::Ignore;
      } else {
        State = TMimeState::Headers;
      }
      return;
    }
    if (State != TMimeState::Headers) {
      // The line began like a delimiter but is none. It is passed with its line end, so the body
      // loses nothing.
      Content(ALine);
      return;
    }
    if (Bare.empty()) {
      const auto Fields = ParseHeaders(HeaderBlock);
      HeaderBlock.clear();
      StartPart(Fields);
      return;
    }
    // A header block no browser writes: the part is skipped.
    if (HeaderBlock.size() + ALine.size() > HeaderLimit) {
      HeaderBlock.clear();
      State = TMimeState::Ignore;
      return;
    }
    HeaderBlock += ALine;
  }

  void Mime(std::string_view ABytes)
  {
    while (!ABytes.empty()) {
      const size_t Nl = ABytes.find('\n');
      const size_t Take = Nl == std::string_view::npos ? ABytes.size() : Nl + 1;
      const std::string_view Piece = ABytes.substr(0, Take);
      ABytes.remove_prefix(Take);
      // The start of this line has already gone out as content, so its rest must not be tested: in
      // "abc" followed by the piece "--b\n", the "--b" is not at a line start.
      if (LineIsContent) {
        Content(Piece);
        LineIsContent = Nl == std::string_view::npos;
        continue;
      }
      Line.append(Piece);
      const bool Whole = Nl != std::string_view::npos;
      // Outside a header block a line is let go as soon as it cannot be a delimiter, so long body
      // lines are not gathered. Header lines are held until whole.
      if (State != TMimeState::Headers && !MayBeDelimiter(Line)) {
        Content(Line);
        Line.clear();
        LineIsContent = !Whole;
        continue;
      }
      if (!Whole) {
        // A header line longer than any block: the part is skipped, the line read as content.
        if (State == TMimeState::Headers && Line.size() > HeaderLimit) {
          State = TMimeState::Ignore;
          Line.clear();
          LineIsContent = true;
        }
        continue;
      }
      WholeLine(Line);
      Line.clear();
    }
  }

  void Finish()
  {
    switch (Stage) {
    case TStage::Sniffing:
      StartPlain(std::exchange(Head, {}));
      PlainText->Finish();
      break;
    case TStage::Plain:
      PlainText->Finish();
      break;
    case TStage::Mime:
      // The last line may lack a line end and still be a delimiter or body text. It must be
      // handled before EndPart, or held body bytes would miss their part.
      if (!Line.empty()) {
        const std::string Last = std::exchange(Line, {});
        WholeLine(Last);
      }
      EndPart();
      // Checked only at the end, since an HTML part may come last.
      if (!SawHtml)
        NoteNotRead("MHTML 文件中没有网页(text/html)部分");
      break;
    }
  }
};

TSavedPage::TSavedPage(TText AText, TEnd AEnd) : FImpl(std::make_unique<TImpl>(std::move(AText), std::move(AEnd))) {}

// Defined here, where TImpl is complete, because unique_ptr needs the whole type to delete it.
TSavedPage::~TSavedPage() = default;

void TSavedPage::Feed(std::string_view ABytes)
{
  switch (FImpl->Stage) {
  case TImpl::TStage::Sniffing:
    FImpl->Sniff(ABytes);
    break;
  case TImpl::TStage::Plain:
    FImpl->PlainText->Feed(ABytes);
    break;
  case TImpl::TStage::Mime:
    FImpl->Mime(ABytes);
    break;
  }
}

void TSavedPage::Finish()
{
  FImpl->Finish();
}

// Final only after Finish: a short text's coding and the lack of an HTML part are found out there.
const std::string& TSavedPage::NotRead() const
{
  return FImpl->NotRead;
}
