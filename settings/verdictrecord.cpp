#include "settings/verdictrecord.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <limits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytetext.h"
#include "platform/filecalls.h"
#include "platform/fileio.h"

namespace {

const char* const HeaderStart = "#velmora-verdicts\t1\t";
const char* const ColumnsLine = "position\tstate\taddress\treason\tpage";
constexpr int FieldCount = 5;

void AppendField(std::string& ALine, std::string_view AField)
{
  for (const char C : AField) {
    const auto Byte = static_cast<unsigned char>(C);
    switch (C) {
    case '\t': ALine += "\\t"; break;
    case '\n': ALine += "\\n"; break;
    case '\r': ALine += "\\r"; break;
    case '\\': ALine += "\\\\"; break;
    default:
      if (Byte < 0x20 || Byte == 0x7F) {
        ALine += "\\x";
        AppendHexByte(ALine, Byte);
      } else {
        ALine += C;
      }
    }
  }
}

// AField as written back into AOut; false for a field no writer of ours gives: a raw control
// byte, or a backslash that starts none of the escapes.
bool Unescape(std::string_view AField, std::string& AOut)
{
  AOut.clear();
  for (size_t I = 0; I < AField.size(); ++I) {
    const char C = AField[I];
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte < 0x20 || Byte == 0x7F)
      return false;
    if (C != '\\') {
      AOut += C;
      continue;
    }
    if (++I == AField.size())
      return false;
    switch (AField[I]) {
    case 't': AOut += '\t'; break;
    case 'n': AOut += '\n'; break;
    case 'r': AOut += '\r'; break;
    case '\\': AOut += '\\'; break;
    case 'x': {
      const int High = I + 1 < AField.size() ? HexValue(AField[I + 1]) : -1;
      const int Low = I + 2 < AField.size() ? HexValue(AField[I + 2]) : -1;
      if (High < 0 || Low < 0)
        return false;
      const int Value = High * 16 + Low;
      // Only the bytes the writer escapes this way.
      if (Value >= 0x20 && Value != 0x7F)
        return false;
      AOut += static_cast<char>(Value);
      I += 2;
      break;
    }
    default:
      return false;
    }
  }
  return true;
}

// A position as the writer gives it: decimal digits, no sign, no leading zero, within int32.
bool ParsePosition(std::string_view AText, int32_t& AValue)
{
  if (AText.empty() || AText.size() > 10 || (AText.size() > 1 && AText[0] == '0'))
    return false;
  const auto [End, Ec] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return Ec == std::errc() && End == AText.data() + AText.size() && AValue >= 0;
}

} // namespace

std::string VerdictRecordBeside(const std::string& AProgressFile)
{
  const size_t Slash = AProgressFile.rfind('/');
  return (Slash == std::string::npos ? std::string() : AProgressFile.substr(0, Slash + 1)) + VerdictRecordName;
}

std::string VerdictRecordHeader(const std::string& AList)
{
  return HeaderStart + AList + "\n" + ColumnsLine + "\n";
}

std::string VerdictLine(int32_t APosition, std::string_view AState, std::string_view AAddress,
                        std::string_view AReason, std::string_view APage)
{
  std::string Line = std::to_string(APosition);
  Line.reserve(Line.size() + AState.size() + AAddress.size() + AReason.size() + APage.size() + 8);
  Line += '\t';
  AppendField(Line, AState);
  Line += '\t';
  AppendField(Line, AAddress);
  Line += '\t';
  AppendField(Line, AReason);
  Line += '\t';
  AppendField(Line, APage);
  Line += '\n';
  return Line;
}

// --- reading -------------------------------------------------------------------------------

TVerdictRecordReader::TVerdictRecordReader(std::string AList, TVisit AVisit, uint64_t AMaxLines)
  : FHeader(HeaderStart + AList), FColumns(ColumnsLine), FVisit(std::move(AVisit)), FMaxLines(AMaxLines)
{
}

void TVerdictRecordReader::Feed(std::string_view APiece)
{
  while (!APiece.empty() && FPart != TPart::Foreign && !FFull) {
    const size_t End = APiece.find('\n');
    if (End == std::string_view::npos) {
      // The line goes on in the next piece; one too long to be ours is only skipped.
      if (!FOverlong && FCarry.size() + APiece.size() > MaxRecordLine) {
        FOverlong = true;
        FCarry.clear();
      }
      if (!FOverlong)
        FCarry.append(APiece);
      return;
    }
    const std::string_view Rest = APiece.substr(0, End);
    if (FOverlong || FCarry.size() + Rest.size() > MaxRecordLine) {
      FOverlong = false;
      FCarry.clear();
      Line({});  // no line of ours is empty: a bad line, or a header that is none
    } else if (FCarry.empty()) {
      Line(Rest);
    } else {
      FCarry.append(Rest);
      Line(FCarry);
      FCarry.clear();
    }
    APiece.remove_prefix(End + 1);
  }
}

void TVerdictRecordReader::Finish()
{
  if (FPart == TPart::Lines && (FOverlong || !FCarry.empty()))
    ++FBadLines;
  if (FPart != TPart::Lines)
    FPart = TPart::Foreign;
  FCarry.clear();
  FOverlong = false;
}

void TVerdictRecordReader::Line(std::string_view ALine)
{
  switch (FPart) {
  case TPart::Header:
    FPart = ALine == FHeader ? TPart::Columns : TPart::Foreign;
    return;
  case TPart::Columns:
    FPart = ALine == FColumns ? TPart::Lines : TPart::Foreign;
    return;
  case TPart::Lines:
    if (ParseVerdict(ALine)) {
      ++FVerdicts;
      if (FVisit)
        FVisit(FVerdict);
    } else {
      ++FBadLines;
    }
    FFull = FVerdicts + FBadLines >= FMaxLines;
    return;
  case TPart::Foreign:
    return;
  }
}

bool TVerdictRecordReader::ParseVerdict(std::string_view ALine)
{
  std::string_view Fields[FieldCount];
  int Count = 0;
  for (size_t Begin = 0;;) {
    const size_t Tab = ALine.find('\t', Begin);
    if (Count == FieldCount)
      return false;
    Fields[Count++] = ALine.substr(Begin, Tab == std::string_view::npos ? std::string_view::npos : Tab - Begin);
    if (Tab == std::string_view::npos)
      break;
    Begin = Tab + 1;
  }
  return Count == FieldCount && ParsePosition(Fields[0], FVerdict.Position) && Unescape(Fields[1], FVerdict.State) &&
         Unescape(Fields[2], FVerdict.Address) && Unescape(Fields[3], FVerdict.Reason) &&
         Unescape(Fields[4], FVerdict.Page);
}

// --- writing -------------------------------------------------------------------------------

TVerdictRecordFile::TVerdictRecordFile(TFileCalls& ACalls) : FCalls(ACalls) {}

TVerdictRecordFile::~TVerdictRecordFile()
{
  Close();
}

void TVerdictRecordFile::Close()
{
  if (FFd >= 0)
    FCalls.Close(FFd);
  FFd = -1;
  FFileName.clear();
  FList.clear();
}

bool TVerdictRecordFile::StillThere() const
{
  struct stat St {};
  return ::lstat(FFileName.c_str(), &St) == 0 && St.st_dev == FDevice && St.st_ino == FInode;
}

namespace {

// Reads up to ASize bytes at AOffset; fewer at the file's end.
std::string ReadAt(int AFd, off_t AOffset, size_t ASize, const std::string& AFileName)
{
  std::string Data(ASize, '\0');
  size_t Got = 0;
  while (Got < ASize) {
    const ssize_t Read = ::pread(AFd, Data.data() + Got, ASize - Got, AOffset + static_cast<off_t>(Got));
    if (Read < 0) {
      if (errno == EINTR)
        continue;
      throw EInOutError(AFileName, errno);
    }
    if (Read == 0)
      break;
    Got += static_cast<size_t>(Read);
  }
  Data.resize(Got);
  return Data;
}

// Where the last whole line of the file ends, at or after AFrom (which ends one).
off_t EndOfWholeLines(int AFd, off_t AFrom, off_t ASize, const std::string& AFileName)
{
  constexpr off_t Block = 1 << 16;
  for (off_t End = ASize; End > AFrom;) {
    const off_t Begin = End - Block > AFrom ? End - Block : AFrom;
    const std::string Data = ReadAt(AFd, Begin, static_cast<size_t>(End - Begin), AFileName);
    const size_t Lf = Data.rfind('\n');
    if (Lf != std::string::npos)
      return Begin + static_cast<off_t>(Lf) + 1;
    End = Begin;
  }
  return AFrom;
}

// The whole lines of a record of ours (beginning with AHeader) that may be read but not
// written in place; "" for a file that is none, or cannot be read either.
std::string WholeLinesOf(const std::string& AFileName, const std::string& AHeader)
{
  const int Fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0)
    return {};
  std::string Data;
  struct stat St {};
  try {
    if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && ReadAt(Fd, 0, AHeader.size(), AFileName) == AHeader)
      Data = ReadAt(Fd, 0, static_cast<size_t>(EndOfWholeLines(Fd, static_cast<off_t>(AHeader.size()), St.st_size,
                                                               AFileName)), AFileName);
  } catch (const EInOutError&) {
    Data.clear();
  }
  ::close(Fd);
  return Data;
}

} // namespace

void TVerdictRecordFile::Open(const std::string& AFileName, const std::string& AList, bool AAfresh)
{
  Close();
  const std::string Header = VerdictRecordHeader(AList);
  // A link is never written through: it is replaced by a record of our own.
  const int Flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
  int Fd = AAfresh ? -1 : FCalls.OpenAt(AT_FDCWD, AFileName.c_str(), Flags, 0);
  std::string Start = Header;  // of a record made afresh
  struct stat St {};
  if (Fd >= 0) {
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) ||
        ReadAt(Fd, 0, Header.size(), AFileName) != Header) {
      FCalls.Close(Fd);
      Fd = -1;
    }
  } else if (!AAfresh && (errno == EACCES || errno == EPERM)) {
    // Another user's (a run as root in a folder of ours): replaced by a copy of our own, as
    // the progress file beside it is, so that its verdicts stay and the count is not held back.
    const std::string Theirs = WholeLinesOf(AFileName, Header);
    if (!Theirs.empty())
      Start = Theirs;
  } else if (!AAfresh && errno != ENOENT && errno != ELOOP) {
    throw EInOutError(AFileName, errno);
  }
  off_t Length = static_cast<off_t>(Start.size());
  if (Fd >= 0) {
    Length = EndOfWholeLines(Fd, Length, St.st_size, AFileName);
    // What a crash cut off in the middle of a line would run into the next line appended.
    if (Length < St.st_size && FCalls.Truncate(Fd, Length) != 0) {
      const int Error = errno;
      FCalls.Close(Fd);
      throw EInOutError(AFileName, Error);
    }
  } else {
    ReplaceFileSynced(AFileName, Start, FCalls);
    Fd = FCalls.OpenAt(AT_FDCWD, AFileName.c_str(), Flags, 0);
    if (Fd < 0 || ::fstat(Fd, &St) != 0) {
      const int Error = errno;
      if (Fd >= 0)
        FCalls.Close(Fd);
      throw EInOutError(AFileName, Error);
    }
  }
  FFd = Fd;
  FFileName = AFileName;
  FList = AList;
  FLength = Length;
  FDevice = St.st_dev;
  FInode = St.st_ino;
}

void TVerdictRecordFile::Compact(const std::string& AFileName, const std::string& AList, int32_t AKeepBelow)
{
  Close();
  if (AKeepBelow < 0)
    return;
  // A pass over the record in blocks, no further than the read-back reads it: whether it is of
  // AList; ABytes := the bytes read.
  const auto Pass = [&](const TVerdictRecordReader::TVisit& AVisit, uint64_t& ABytes) {
    TVerdictRecordReader Reader(AList, AVisit, MaxRecordLines(AKeepBelow));
    // Through a link, as the read-back read it; what replaces the record replaces the link.
    TFileBlocks Blocks(AFileName, std::numeric_limits<uint64_t>::max());
    ABytes = 0;
    while (Blocks.Found() && !Reader.Foreign() && !Reader.Full()) {
      const std::string_view Block = Blocks.Next();
      if (Block.empty())
        break;
      ABytes += Block.size();
      Reader.Feed(Block);
    }
    Reader.Finish();
    return Blocks.Found() && Reader.Matches();
  };
  uint64_t Bytes = 0;
  // The index among the verdicts of each position's last one, then those lines alone.
  std::vector<uint32_t> Last(static_cast<size_t>(AKeepBelow), UINT32_MAX);
  uint32_t Index = 0;
  if (!Pass([&](const TRecordedVerdict& AVerdict) {
        if (AVerdict.Position < AKeepBelow)
          Last[static_cast<size_t>(AVerdict.Position)] = Index;
        ++Index;
      }, Bytes))
    return;
  std::string Kept = VerdictRecordHeader(AList);
  Index = 0;
  if (!Pass([&](const TRecordedVerdict& AVerdict) {
        if (AVerdict.Position < AKeepBelow && Last[static_cast<size_t>(AVerdict.Position)] == Index)
          Kept += VerdictLine(AVerdict.Position, AVerdict.State, AVerdict.Address, AVerdict.Reason, AVerdict.Page);
        ++Index;
      }, Bytes))
    return;
  // As long as what was read, every line was kept as it was. A pass that stopped at the bound
  // read more lines than there are positions to keep, so it always drops some.
  if (Kept.size() != Bytes)
    ReplaceFileSynced(AFileName, Kept, FCalls);
}

void TVerdictRecordFile::Append(const std::string& AFileName, const std::string& AList, std::string_view ALines,
                                bool AAfresh)
{
  if (AAfresh || FFd < 0 || AFileName != FFileName || AList != FList || !StillThere())
    Open(AFileName, AList, AAfresh);
  if (ALines.empty())
    return;
  const char* Data = ALines.data();
  size_t Left = ALines.size();
  while (Left > 0) {
    const ssize_t Written = FCalls.Write(FFd, Data, Left);
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written <= 0) {
      const int Error = Written < 0 ? errno : EIO;
      // A part of a line would join the next write's first line.
      if (FCalls.Truncate(FFd, FLength) != 0)
        Close();
      throw EInOutError(AFileName, Error);
    }
    Data += Written;
    Left -= static_cast<size_t>(Written);
  }
  if (FCalls.Sync(FFd) != 0) {
    const int Error = errno;
    // What reached the disk of it is unknown: the next append opens the file again.
    Close();
    throw EInOutError(AFileName, Error);
  }
  FLength += static_cast<off_t>(ALines.size());
}
