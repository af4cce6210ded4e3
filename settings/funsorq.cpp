#include "settings/funsorq.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>

#include "platform/bytetext.h"
#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/verdictrecord.h"

std::string AppDir;
TGuardedString SaveDir;
std::string FirstStart;
int32_t CurrentId = 0;
std::string CurrentList;
std::array<trecord, SlotCount> Slots;

namespace {

// The section of the program settings file.
const char* const ProgramSection = "option";

std::string ProgramSettingsFile()
{
  return AppDir + "/" + ProgramSettingsName;
}

} // namespace

std::string TGuardedString::Get() const
{
  // The copy is finished before the guard is released, so no caller reads the string while Set
  // replaces it.
  std::lock_guard<std::mutex> Guard(FLock);
  return FValue;
}

void TGuardedString::Set(const std::string& AValue)
{
  std::lock_guard<std::mutex> Guard(FLock);
  FValue = AValue;
}

int32_t ParseProfileInt(const std::string& AText)
{
  const char* Begin = AText.data();
  const char* End = Begin + AText.size();
  // A bare "0x" is too short for this branch and falls to the decimal one, where the leftover "x"
  // gives 0.
  if (AText.size() > 2 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X')) {
    uint32_t Value = 0;
    // "0xFFFFFFFF" gives -1, while "0x100000000" overflows and gives 0.
    auto [Ptr, Ec] = std::from_chars(Begin + 2, End, Value, 16);
    // Eight hex digits cover every 32-bit pattern; the top half reads as negative.
    return (Ec == std::errc() && Ptr == End) ? static_cast<int32_t>(Value) : 0;
  }
  // from_chars accepts no leading "+", so it is skipped here; the inner test keeps "+-5" from
  // reading as -5.
  if (Begin != End && *Begin == '+') {
    ++Begin;
    if (Begin == End || *Begin == '-')
      return 0;
  }
  int32_t Value = 0;
  auto [Ptr, Ec] = std::from_chars(Begin, End, Value, 10);
  return (Ec == std::errc() && Ptr == End) ? Value : 0;
}

std::string ProgressFilePath()
{
  // SaveDir ends in "/": the doubled separator names the same file.
  return SaveDir.Get() + "/" + ProgressFileName;
}

std::string VerdictRecordPath()
{
  return SaveDir.Get() + "/" + VerdictRecordName;
}

std::string SaveDirOf(const std::string& AListFile)
{
  const size_t Slash = AListFile.rfind('/');
  // A name without a folder is its own name (npos + 1 is 0).
  const std::string Name = AListFile.substr(Slash + 1);
  return AListFile.substr(0, Slash == std::string::npos ? 0 : Slash + 1) + Name.substr(0, Name.find('.')) + "/";
}

void ClearDeadTempFiles()
{
  if (!AppDir.empty())
    RemoveDeadTempFiles(AppDir, [](std::string_view AName) { return AName == ProgramSettingsName; });
  if (const std::string Dir = SaveDir.Get(); !Dir.empty())
    RemoveDeadTempFiles(Dir, [](std::string_view AName) {
      // The progress file, the record of verdicts, or a found page "ORQ<n>.htm".
      if (AName == ProgressFileName || AName == VerdictRecordName)
        return true;
      if (!AName.starts_with("ORQ") || !AName.ends_with(".htm") || AName.size() <= 7)
        return false;
      const std::string_view Number = AName.substr(3, AName.size() - 7);
      return std::all_of(Number.begin(), Number.end(), [](char C) { return C >= '0' && C <= '9'; });
    });
}

void LoadFirstStart()
{
  // Without a place to keep the marker, every start would be the first one.
  FirstStart = AppDir.empty() ? "No" : ReadProfileString(ProgramSettingsFile(), ProgramSection, "firststart", "");
}

void SaveFirstStart()
{
  if (!AppDir.empty())
    WriteProfileString(ProgramSettingsFile(), ProgramSection, "firststart", FirstStart);
}

void LoadCurrentId()
{
  CurrentId = SaveDir.Get().empty()
                ? 0 : ParseProfileInt(ReadProfileString(ProgressFilePath(), ProgressSection, ProgressCountKey, "0"));
}

void SaveCurrentId()
{
  if (SaveDir.Get().empty())
    return;
  TProfileValues Also;
  if (!CurrentList.empty())
    Also.emplace_back(ListKey, CurrentList);
  WriteProfileString(ProgressFilePath(), ProgressSection, ProgressCountKey, std::to_string(CurrentId), Also);
}

std::string ListRecord(const std::vector<std::string>& AFileNames)
{
  std::string Record;
  for (const std::string& File : AFileNames) {
    // Compares addresses, not text, so a later file with the same name as the first still gets its
    // separator.
    if (&File != &AFileNames.front())
      Record += '/';
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string_view Name = std::string_view(File).substr(File.rfind('/') + 1);
    for (size_t I = 0; I < Name.size(); ++I) {
      const auto Byte = static_cast<unsigned char>(Name[I]);
      // Blanks inside a name stay as they are: " a b%" becomes "%20a b%25".
      const bool AtEnd = I == 0 || I + 1 == Name.size();
      if (Byte < 0x20 || Byte == 0x7F || Byte == '%' || (AtEnd && Byte == ' '))
        AppendPercentByte(Record, Byte);
      else
        Record += Name[I];
    }
  }
  return Record;
}

std::string LoadListRecord()
{
  if (SaveDir.Get().empty())
    return "";
  return ReadProfileString(ProgressFilePath(), ProgressSection, ListKey, "");
}
