#include "settings/verdictrecord.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TRead {
  std::vector<TRecordedVerdict> Verdicts;
  uint64_t BadLines = 0;
  bool Matches = false;
};

// AData read for the list AList in pieces of APiece bytes.
TRead ReadAll(const std::string& AList, const std::string& AData, size_t APiece)
{
  TRead Read;
  TVerdictRecordReader Reader(AList, [&](const TRecordedVerdict& AVerdict) { Read.Verdicts.push_back(AVerdict); });
  for (size_t At = 0; At < AData.size(); At += APiece)
    Reader.Feed(std::string_view(AData).substr(At, APiece));
  Reader.Finish();
  Read.BadLines = Reader.BadLines();
  Read.Matches = Reader.Matches();
  EXPECT_EQ(Reader.Verdicts(), Read.Verdicts.size());
  return Read;
}

std::string Describe(const std::vector<TRecordedVerdict>& AVerdicts)
{
  std::string Text;
  for (const TRecordedVerdict& V : AVerdicts)
    Text += std::to_string(V.Position) + "|" + V.State + "|" + V.Address + "|" + V.Reason + "|" + V.Page + "\n";
  return Text;
}

// Every byte a field can hold comes back as it was written, whole and piece by piece.
TEST(VerdictRecord, FieldsReadBackAsWritten)
{
  std::string Every;
  for (int B = 1; B < 256; ++B)
    Every += static_cast<char>(B);
  const std::string Reason = "Socket 错误: # 111\r\nConnection refused\t\\x41";
  const std::string Data = VerdictRecordHeader("a.htm/b%25.htm") +
                           VerdictLine(0, "ssHomeFound", "http://a.test/", "", "ORQ0.htm") +
                           VerdictLine(2147483647, "ssFailed", "http://" + Every, Reason, "") +
                           VerdictLine(5, "ssNotFound", std::string("http://nul\0.test/", 17), "", "");
  const std::string Expected = "0|ssHomeFound|http://a.test/||ORQ0.htm\n"
                               "2147483647|ssFailed|http://" + Every + "|" + Reason + "|\n" +
                               std::string("5|ssNotFound|http://nul\0.test/||\n", 33);
  for (size_t Piece : {Data.size(), size_t{1}, size_t{7}, size_t{64}}) {
    SCOPED_TRACE("pieces of " + std::to_string(Piece));
    const TRead Read = ReadAll("a.htm/b%25.htm", Data, Piece);
    EXPECT_EQ(Describe(Read.Verdicts), Expected);
    EXPECT_TRUE(Read.Matches);
    EXPECT_EQ(Read.BadLines, 0u);
  }
  // One line each, whatever the fields hold.
  EXPECT_EQ(std::count(Data.begin(), Data.end(), '\n'), 5);
}

// Lines no writer of ours gives are left out, and counted; those around them still read.
TEST(VerdictRecord, LinesOfAnotherFormAreLeftOut)
{
  const std::string Good = VerdictLine(1, "ssNotFound", "http://b.test/", "", "");
  const struct {
    const char* Name;
    std::string Line;
  } Bad[] = {
    {"four fields", "1\tssNotFound\thttp://b.test/\t\n"},
    {"six fields", "1\tssNotFound\thttp://b.test/\t\t\t\n"},
    {"no position", "\tssNotFound\thttp://b.test/\t\t\n"},
    {"a sign", "+1\tssNotFound\thttp://b.test/\t\t\n"},
    {"negative", "-1\tssNotFound\thttp://b.test/\t\t\n"},
    {"a leading zero", "01\tssNotFound\thttp://b.test/\t\t\n"},
    {"past int32", "2147483648\tssNotFound\thttp://b.test/\t\t\n"},
    {"a raw control byte", "1\tssNotFound\thttp://b\x01.test/\t\t\n"},
    {"a carriage return", "1\tssNotFound\thttp://b.test/\t\t\r\n"},
    {"zeros of a power cut", std::string(40, '\0') + "\n"},
    {"an unknown escape", "1\tssNotFound\thttp://b\\q.test/\t\t\n"},
    {"a short hex escape", "1\tssNotFound\thttp://b.test/\\x4\t\t\n"},
    {"a hex escape of a printable byte", "1\tssNotFound\thttp://b\\x41.test/\t\t\n"},
    {"a backslash at the end", "1\tssNotFound\thttp://b.test/\\\t\t\n"},
    {"empty", "\n"},
    {"too long", "1\tssNotFound\thttp://" + std::string(MaxRecordLine, 'x') + "\t\t\n"},
  };
  for (const auto& Case : Bad) {
    SCOPED_TRACE(Case.Name);
    const std::string Data = VerdictRecordHeader("l.htm") + Good + Case.Line + Good;
    for (size_t Piece : {Data.size(), size_t{5}, size_t{4096}}) {
      const TRead Read = ReadAll("l.htm", Data, Piece);
      EXPECT_EQ(Read.Verdicts.size(), 2u);
      EXPECT_EQ(Read.BadLines, 1u);
    }
  }
}

// A record cut by a crash reads up to its last whole line; one of another list, or none of
// ours, gives nothing.
TEST(VerdictRecord, CutAndForeignRecords)
{
  const std::string Whole = VerdictRecordHeader("l.htm") + VerdictLine(0, "ssNotFound", "http://a.test/", "", "") +
                            VerdictLine(1, "ssFailed", "http://b.test/", "404 Not Found", "");
  // Cut at every byte: never a line that was not written whole.
  for (size_t Cut = 0; Cut <= Whole.size(); ++Cut) {
    const std::string Data = Whole.substr(0, Cut);
    const std::vector<TRecordedVerdict> Verdicts = ReadAll("l.htm", Data, 3).Verdicts;
    std::string Expected;
    if (Cut >= Whole.find("1\tssFailed"))
      Expected += "0|ssNotFound|http://a.test/||\n";
    if (Cut == Whole.size())
      Expected += "1|ssFailed|http://b.test/|404 Not Found|\n";
    EXPECT_EQ(Describe(Verdicts), Expected) << "cut at " << Cut;
  }
  for (const std::string& Other : {VerdictRecordHeader("other.htm") + VerdictLine(0, "ssNotFound", "http://a.test/", "", ""),
                                   std::string("position\tstate\taddress\treason\tpage\n0\tssNotFound\thttp://a.test/\t\t\n"),
                                   std::string()}) {
    const TRead Read = ReadAll("l.htm", Other, 2);
    EXPECT_TRUE(Read.Verdicts.empty());
    EXPECT_FALSE(Read.Matches);
  }
}

} // namespace
