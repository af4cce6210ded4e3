#include "settings/funsorq.h"

#include <charconv>
#include <climits>

#include "platform/profile.h"

std::string AppDir;
TGuardedString SaveDir;
std::string FirstStart;
int32_t CurrentId = 0;
std::array<trecord, SlotCount> Slots;

namespace {

const char* const Section = "option";

std::string ProgramSettingsFile()
{
  return AppDir + "/" + ProgramSettingsName;
}

} // namespace

std::string TGuardedString::Get() const
{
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
  if (AText.size() > 2 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X')) {
    uint32_t Value = 0;
    auto [Ptr, Ec] = std::from_chars(Begin + 2, End, Value, 16);
    // Eight hex digits cover every 32-bit pattern; the top half reads as negative.
    return (Ec == std::errc() && Ptr == End) ? static_cast<int32_t>(Value) : 0;
  }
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

void LoadFirstStart()
{
  FirstStart = ReadProfileString(ProgramSettingsFile(), Section, "firststart", "");
}

void SaveFirstStart()
{
  WriteProfileString(ProgramSettingsFile(), Section, "firststart", FirstStart);
}

void LoadCurrentId()
{
  CurrentId = ParseProfileInt(ReadProfileString(ProgressFilePath(), Section, "currentid", "0"));
}

void SaveCurrentId()
{
  WriteProfileString(ProgressFilePath(), Section, "currentid", std::to_string(CurrentId));
}
