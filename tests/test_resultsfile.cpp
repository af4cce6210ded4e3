#include "control/resultsfile.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "tests/tempdir.h"

namespace {

// A small list with an entry in every state: the file's bytes, quoting included.
TEST(ResultsFile, BytesOfAListWithEveryState)
{
  TTempDir Tmp;
  struct TRow {
    const char* Address;
    TSiteState State;
    const char* Reason;
  };
  const TRow Rows[] = {
    {"http://home.test/", ssHomeFound, ""},
    {"http://other.test/", ssOtherFound, ""},  // its page is gone
    {"http://none.test/a,b", ssNotFound, ""},
    {"http://fail.test/", ssFailed, "Socket 错误: # 111\r\nConnection refused"},
    {"http://q.test/\"x\"", ssFailed, "404 \"Not\" Found, really"},
    {"http://new.test/", ssNew, ""},
    {"http://run.test/", ssRunning, ""},
    {"http://earlier.test/", ssDoneEarlier, ""},
    {"http://\xC0\xFA.test/", ssDoneEarlier, ""},  // GBK bytes, no page
    {"http://cr.test/\rx", ssFailed, "lone\rCR"},
  };
  TSiteList Sites;
  for (const TRow& Row : Rows) {
    const int I = Sites.Count();
    Sites.Add(Row.Address);
    Sites.SetState(I, Row.State);
    Sites.SetReason(I, Row.Reason);
  }
  SaveTextFile("a@b", Tmp.File("ORQ0.htm"));
  SaveTextFile("a@b", Tmp.File("ORQ7.htm"));
  // A page left by another run of the list is not this failed entry's.
  SaveTextFile("a@b", Tmp.File("ORQ3.htm"));

  const std::string Expected =
    "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页\r\n"
    "1,http://home.test/,主页找到Email,," + Tmp.File("ORQ0.htm") + "\r\n"
    "2,http://other.test/,其他页找到Email,,\r\n"
    "3,\"http://none.test/a,b\",找不到Email,,\r\n"
    "4,http://fail.test/,连上服务器失败,\"Socket 错误: # 111\r\nConnection refused\",\r\n"
    "5,\"http://q.test/\"\"x\"\"\",连上服务器失败,\"404 \"\"Not\"\" Found, really\",\r\n"
    "6,http://new.test/,未查找,,\r\n"
    "7,http://run.test/,正在查找,,\r\n"
    "8,http://earlier.test/,上次已查找,," + Tmp.File("ORQ7.htm") + "\r\n"
    "9,http://历.test/,上次已查找,,\r\n"
    "10,\"http://cr.test/\rx\",连上服务器失败,\"lone\rCR\",\r\n";
  EXPECT_EQ(ResultsCsv(Sites, Tmp.Dir()), Expected);

  SaveResultsCsv(Tmp.File("list-结果.csv"), Sites, Tmp.Dir());
  EXPECT_EQ(LoadTextFile(Tmp.File("list-结果.csv")), Expected);
}

TEST(ResultsFile, EmptyListHasTheHeaderOnly)
{
  EXPECT_EQ(ResultsCsv(TSiteList(), "/nowhere/"), "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页\r\n");
}

// A write that fails says so and leaves the file there was whole: here the new file's name
// beside it is longer than a name may be.
TEST(ResultsFile, FailedWriteKeepsTheEarlierFile)
{
  TTempDir Tmp;
  const std::string Name = Tmp.File(std::string(250, 'r') + ".csv");
  std::ofstream(Name) << "earlier";
  TSiteList Sites;
  Sites.Add("http://a.test/");
  EXPECT_THROW(SaveResultsCsv(Name, Sites, Tmp.Dir()), EInOutError);
  EXPECT_EQ(LoadTextFile(Name), "earlier");
}

TEST(ResultsFile, ProposedName)
{
  const std::pair<const char*, const char*> Cases[] = {
    {"/home/u/lists/sites/", "sites-结果.csv"},
    {"/home/u/lists/站点/", "站点-结果.csv"},
    {"/home/u/lists//", "lists-结果.csv"},
    {"/", "Velmora-结果.csv"},
  };
  for (const auto& [Dir, Name] : Cases)
    EXPECT_EQ(ResultsFileName(Dir), Name) << Dir;
}

} // namespace
