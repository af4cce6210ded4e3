#pragma once

// The record of verdicts a save directory keeps beside its progress file, so that a list
// searched over many runs ends in one result: one line per verdict applied, in the order they
// were applied, appended off the main thread (settings/countstore.h). Tab-separated text that a
// person reads, a spreadsheet opens and a script splits on tabs:
//
//   #velmora-verdicts<TAB>1<TAB>sites.page.htm          the list it belongs to (ListRecord)
//   position<TAB>state<TAB>address<TAB>reason<TAB>page   the columns
//   0<TAB>ssHomeFound<TAB>http://a.test/<TAB><TAB>ORQ0.htm
//   1<TAB>ssFailed<TAB>http://b.test/<TAB>Socket 错误: # 111\r\nConnection refused<TAB>
//
// In a field, tab, line feed, carriage return, the other control bytes and the backslash are
// written \t, \n, \r, \xHH and \\; every other byte stands as it is (an address from a GBK page
// keeps its bytes). A position given a verdict again (a site searched again after a crash) has a
// later line, which holds. A line that does not end in a line feed (cut by a crash), breaks the
// form or is longer than MaxRecordLine is no verdict: the reader leaves it out.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

class TFileCalls;

inline const char* const VerdictRecordName = "ORQverdicts.tsv";

// The record beside the progress file AProgressFile.
std::string VerdictRecordBeside(const std::string& AProgressFile);

// The two lines a record of the list AList begins with.
std::string VerdictRecordHeader(const std::string& AList);

// One verdict's line, its line feed included. AState is the state's name ("ssHomeFound").
std::string VerdictLine(int32_t APosition, std::string_view AState, std::string_view AAddress,
                        std::string_view AReason, std::string_view APage);

// Longer lines are none of ours.
inline constexpr size_t MaxRecordLine = size_t{1} << 20;

// How many lines a record read back for APositions positions is read for: each position has a
// line per search of it, once, and again for the few in flight when a run was cut short. Far
// more is no record of the list; what comes after is neither read back nor kept.
inline uint64_t MaxRecordLines(int32_t APositions)
{
  return 4 * static_cast<uint64_t>(APositions > 0 ? APositions : 0) + 65536;
}

// One verdict as the record holds it, its fields read back.
struct TRecordedVerdict {
  int32_t Position = 0;
  std::string State;  // as written: the caller knows the names
  std::string Address;
  std::string Reason;
  std::string Page;
};

// Reads a record that comes in pieces, and hands on each whole line of the form above, in file
// order; nothing is handed on unless the record's first line names AList, and nothing after
// its first AMaxLines lines (verdicts and lines that are none alike). Never throws.
class TVerdictRecordReader {
public:
  using TVisit = std::function<void(const TRecordedVerdict&)>;

  TVerdictRecordReader(std::string AList, TVisit AVisit, uint64_t AMaxLines = UINT64_MAX);

  void Feed(std::string_view APiece);
  // The file has ended: a last line without its line feed was cut, and is left out.
  void Finish();

  // The record belongs to another list or is none of ours: feeding it further changes nothing.
  bool Foreign() const { return FPart == TPart::Foreign; }
  // Once finished: the record named AList.
  bool Matches() const { return FPart == TPart::Lines; }
  // AMaxLines lines are read: feeding it further changes nothing.
  bool Full() const { return FFull; }
  uint64_t Verdicts() const { return FVerdicts; }
  // Lines that were no verdict (torn, broken, too long), the header's apart.
  uint64_t BadLines() const { return FBadLines; }

private:
  enum class TPart { Header, Columns, Lines, Foreign };

  void Line(std::string_view ALine);
  bool ParseVerdict(std::string_view ALine);

  const std::string FHeader;   // its two lines, without their line feeds
  const std::string FColumns;
  TVisit FVisit;
  const uint64_t FMaxLines;
  TPart FPart = TPart::Header;
  bool FFull = false;
  std::string FCarry;       // the start of a line from earlier pieces
  bool FOverlong = false;   // the line being carried is past MaxRecordLine: it is skipped
  TRecordedVerdict FVerdict;
  uint64_t FVerdicts = 0;
  uint64_t FBadLines = 0;
};

// The writer's hold on one record at a time: it appends whole lines and syncs them. One thread.
class TVerdictRecordFile {
public:
  explicit TVerdictRecordFile(TFileCalls& ACalls);
  ~TVerdictRecordFile();
  TVerdictRecordFile(const TVerdictRecordFile&) = delete;
  TVerdictRecordFile& operator=(const TVerdictRecordFile&) = delete;

  // Appends ALines (whole lines) to the record AFileName of the list AList and syncs them. The
  // record is started afresh first (its header alone, in its place on the disk before any line
  // follows) when AAfresh says so, or when it is missing, of another list or none of ours; one
  // that may be read but not written (another user's) is replaced by a copy of its whole lines;
  // a last line that a crash cut is cut off before anything is appended. A write that fails leaves the
  // record as it was. Throws EInOutError naming the file.
  void Append(const std::string& AFileName, const std::string& AList, std::string_view ALines, bool AAfresh);
  // Rewrites the record AFileName of the list AList with the last line of each position below
  // AKeepBelow only, in file order, in its place on the disk as a restart is: the lines of the
  // sites searched again, those a crash cut and those past the count go, so that the record
  // stays within a line per position of the list. It is read in blocks, as far as the read-back
  // reads it (MaxRecordLines(AKeepBelow)), through a link as it does; what follows goes too. A
  // record of another list, or none, stays. Throws EInOutError naming the file.
  void Compact(const std::string& AFileName, const std::string& AList, int32_t AKeepBelow);

private:
  void Open(const std::string& AFileName, const std::string& AList, bool AAfresh);
  // True when FFd still is the file of that name.
  bool StillThere() const;
  void Close();

  TFileCalls& FCalls;
  int FFd = -1;
  std::string FFileName;
  std::string FList;
  off_t FLength = 0;  // where the last whole line ends
  dev_t FDevice = 0;
  ino_t FInode = 0;
};
