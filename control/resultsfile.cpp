#include "control/resultsfile.h"

#include "control/runtexts.h"
#include "control/sitestate.h"
#include "platform/fileio.h"
#include "platform/textcode.h"
#include "settings/funsorq.h"

namespace {

// A field such as a"b,c becomes "a""b,c", while one without comma, quote or line break stays bare.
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
  std::string Csv = "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页,查找于\r\n";
  for (int I = 0; I < ASites.Count(); ++I) {
    const TSiteState Verdict = ASites.Verdict(I);
    std::string Page;
    if (SiteStateRow(Verdict).MayHavePage) {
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
    Csv += SiteStateRow(Verdict).Text;
    Csv += ',';
    // A socket error's CR LF would make a row of two lines in a sheet.
    AppendField(Csv, OneLine(DisplayText(ASites.Reason(I))));
    Csv += ',';
    AppendField(Csv, Page);
    Csv += ',';
    const TSiteState State = ASites.State(I);
    Csv += State == ssDoneEarlier ? "上次" : IsVerdict(State) ? "本次" : "";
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
  // "/lists/a/" gives "a"; "/" is stripped to nothing and takes the fixed name below.
  while (!Dir.empty() && Dir.back() == '/')
    Dir.pop_back();
  const size_t Slash = Dir.rfind('/');
  std::string Name = Slash == std::string::npos ? Dir : Dir.substr(Slash + 1);
  if (Name.empty())
    Name = "Velmora";
  return Name + "-结果.csv";
}

namespace {

// AText for a page's text: no markup of its own, and no "href=" for the import to take.
void AppendPageText(std::string& APage, std::string_view AText)
{
  for (const char C : AText) {
    switch (C) {
    case '&': APage += "&amp;"; break;
    case '<': APage += "&lt;"; break;
    case '>': APage += "&gt;"; break;
    case '"': APage += "&quot;"; break;
    case '\'': APage += "&#39;"; break;
    case '=': APage += "&#61;"; break;
    default: APage += C;
    }
  }
}

} // namespace

std::string FailedListPage(const TSiteList& ASites, int* AFailed)
{
  std::string Page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>连上服务器失败的站点</title></head>\n"
                     "<body>\n";
  int Failed = 0;
  for (int I = 0; I < ASites.Count(); ++I) {
    if (ASites.Verdict(I) != ssFailed)
      continue;
    ++Failed;
    // In double quotes, the import takes the address up to the next blank, quote or ">".
    Page += "<a href=\"";
    for (const char C : ASites.Text(I)) {
      switch (C) {
      case ' ': Page += "%20"; break;
      case '"': Page += "%22"; break;
      case '\'': Page += "%27"; break;
      case '>': Page += "%3E"; break;
      default: Page += C;
      }
    }
    Page += "\">";
    AppendPageText(Page, DisplayText(ASites.Text(I)));
    Page += "</a><br>\n";
  }
  Page += "</body></html>\n";
  if (AFailed)
    *AFailed = Failed;
  return Page;
}

int SaveFailedList(const std::string& AFileName, const TSiteList& ASites)
{
  int Failed = 0;
  ReplaceFile(AFileName, FailedListPage(ASites, &Failed));
  return Failed;
}

std::string FailedListFileName(const std::string& ASaveDir)
{
  std::string Dir = ASaveDir;
  while (!Dir.empty() && Dir.back() == '/')
    Dir.pop_back();
  std::string Base = Dir + "-失败";
  std::string Name = Base + ".htm";
  // The save directory a name gives is taken as well: its count belongs to another list.
  for (int N = 2; FileExists(Name) || DirectoryExists(SaveDirOf(Name)); ++N)
    Name = Base + std::to_string(N) + ".htm";
  return Name;
}
