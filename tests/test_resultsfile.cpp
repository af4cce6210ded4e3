#include "control/resultsfile.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "search/pagetext.h"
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
    {"http://kept-home.test/", ssDoneEarlier, ""},
    {"http://kept-failed.test/", ssDoneEarlier, ""},
    {"http://kept-none.test/", ssDoneEarlier, ""},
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

  // Verdicts kept from an earlier run, given as the import's resume step gives them.
  Sites.SetKept(10, ssHomeFound);
  Sites.SetKept(11, ssFailed);
  Sites.SetReason(11, "404 Not Found");
  Sites.SetKept(12, ssNotFound);
  SaveTextFile("a@b", Tmp.File("ORQ10.htm"));
  SaveTextFile("a@b", Tmp.File("ORQ12.htm"));  // not the page of a site that had none

  const std::string Expected =
    "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页,查找于\r\n"
    "1,http://home.test/,主页找到Email,," + Tmp.File("ORQ0.htm") + ",本次\r\n"
    "2,http://other.test/,其他页找到Email,,,本次\r\n"
    "3,\"http://none.test/a,b\",找不到Email,,,本次\r\n"
    "4,http://fail.test/,连上服务器失败,Socket 错误: # 111 Connection refused,,本次\r\n"
    "5,\"http://q.test/\"\"x\"\"\",连上服务器失败,\"404 \"\"Not\"\" Found, really\",,本次\r\n"
    "6,http://new.test/,未查找,,,\r\n"
    "7,http://run.test/,正在查找,,,\r\n"
    "8,http://earlier.test/,上次已查找,," + Tmp.File("ORQ7.htm") + ",上次\r\n"
    "9,http://历.test/,上次已查找,,,上次\r\n"
    "10,\"http://cr.test/\rx\",连上服务器失败,lone CR,,本次\r\n"
    "11,http://kept-home.test/,主页找到Email,," + Tmp.File("ORQ10.htm") + ",上次\r\n"
    "12,http://kept-failed.test/,连上服务器失败,404 Not Found,,上次\r\n"
    "13,http://kept-none.test/,找不到Email,,,上次\r\n";
  EXPECT_EQ(ResultsCsv(Sites, Tmp.Dir()), Expected);

  SaveResultsCsv(Tmp.File("list-结果.csv"), Sites, Tmp.Dir());
  EXPECT_EQ(LoadTextFile(Tmp.File("list-结果.csv")), Expected);
}

TEST(ResultsFile, EmptyListHasTheHeaderOnly)
{
  EXPECT_EQ(ResultsCsv(TSiteList(), "/nowhere/"), "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页,查找于\r\n");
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

// The failed sites, this run's and those kept from an earlier one, in list order: read as a
// list, the page gives each address as it stands, whatever bytes it holds, and nothing else.
TEST(FailedList, ImportsAsTheFailedSitesInOrder)
{
  TSiteList Sites;
  const std::pair<std::string, TSiteState> Entries[] = {
    {"http://ok.test/", ssHomeFound},
    {"http://a.test/x?href=y&z=<b", ssFailed},
    {"http://kept.test/", ssDoneEarlier},          // kept as failed below
    {"http://\xC0\xFA.test/\t\n", ssFailed},       // GBK bytes, a tab and a line feed
    {"http://earlier.test/", ssDoneEarlier},       // no verdict kept
    {"http://new.test/", ssNew},
    {"http://a.test/x?href=y&z=<b", ssFailed},    // a repeat stays a repeat
  };
  for (const auto& [Address, State] : Entries) {
    Sites.Add(Address);
    Sites.SetState(Sites.Count() - 1, State);
  }
  Sites.SetKept(2, ssFailed);
  int Failed = 0;
  const std::string Page = FailedListPage(Sites, &Failed);
  EXPECT_EQ(Failed, 4);
  std::vector<std::string> Links;
  for (const std::string& Link : ExtractLinks(Page))
    if (IsHttpTarget(Link))
      Links.push_back(Link);
  EXPECT_EQ(Links, (std::vector<std::string>{"http://a.test/x?href=y&z=<b", "http://kept.test/",
                                             "http://\xC0\xFA.test/\t\n", "http://a.test/x?href=y&z=<b"}));
  EXPECT_EQ(ExtractLinks(Page).size(), Links.size()) << Page;

  // Bytes that would end a link are written as a server reads them.
  TSiteList Edited;
  Edited.Add("http://e.test/a b\"c'd>e");
  Edited.SetState(0, ssFailed);
  EXPECT_EQ(ExtractLinks(FailedListPage(Edited)), std::vector<std::string>{"http://e.test/a%20b%22c%27d%3ee"});
}

// Beside the list, with a name of its own: one taken already, by a file or by the save
// directory of an earlier failed list, is never written over.
TEST(FailedList, NameBesideTheListNotTaken)
{
  TTempDir Tmp;
  const std::string SaveDir = Tmp.File("sites/");
  EXPECT_EQ(FailedListFileName(SaveDir), Tmp.File("sites-失败.htm"));
  SaveTextFile("", Tmp.File("sites-失败.htm"));
  EXPECT_EQ(FailedListFileName(SaveDir), Tmp.File("sites-失败2.htm"));
  ASSERT_TRUE(CreateDirectory(Tmp.File("sites-失败2")));
  EXPECT_EQ(FailedListFileName(SaveDir), Tmp.File("sites-失败3.htm"));

  TSiteList Sites;
  Sites.Add("http://f.test/");
  Sites.SetState(0, ssFailed);
  EXPECT_EQ(SaveFailedList(Tmp.File("sites-失败3.htm"), Sites), 1);
  EXPECT_EQ(LoadTextFile(Tmp.File("sites-失败3.htm")), FailedListPage(Sites));
}
