#include "control/resultsfile.h"

#include "control/runtexts.h"
#include "control/sitestate.h"
#include "platform/fileio.h"
#include "platform/textcode.h"

namespace {

void AppendField(std::string& ARow, const std::string& AField)
{
  if (AField.find_first_of(",\"\r\n") == std::string::npos) {
    ARow += AField;
    return;
  }
  ARow += '"';
  for (char C : AField) {
    if (C == '"')
      ARow += '"';
    ARow += C;
  }
  ARow += '"';
}

} // namespace

std::string ResultsCsv(const TSiteList& ASites, const std::string& ASaveDir)
{
  std::string Csv = "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页\r\n";
  for (int I = 0; I < ASites.Count(); ++I) {
    const TSiteState State = ASites.State(I);
    std::string Page;
    if (SiteStateRow(State).MayHavePage) {
      Page = ASaveDir + FoundPageName(I);
      if (!FileExists(Page))
        Page.clear();
    }
    Csv += std::to_string(I + 1);
    Csv += ',';
    // As the window shows it: an address from a GBK page is read as GB18030, so the file stays
    // UTF-8 throughout.
    AppendField(Csv, DisplayText(ASites.Text(I)));
    Csv += ',';
    Csv += SiteStateRow(State).Text;
    Csv += ',';
    AppendField(Csv, DisplayText(ASites.Reason(I)));
    Csv += ',';
    AppendField(Csv, Page);
    Csv += "\r\n";
  }
  return Csv;
}

void SaveResultsCsv(const std::string& AFileName, const TSiteList& ASites, const std::string& ASaveDir)
{
  ReplaceFile(AFileName, ResultsCsv(ASites, ASaveDir));
}

std::string ResultsFileName(const std::string& ASaveDir)
{
  std::string Dir = ASaveDir;
  while (!Dir.empty() && Dir.back() == '/')
    Dir.pop_back();
  const size_t Slash = Dir.rfind('/');
  std::string Name = Slash == std::string::npos ? Dir : Dir.substr(Slash + 1);
  if (Name.empty())
    Name = "Velmora";
  return Name + "-结果.csv";
}
