#include "platform/profile.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "platform/fileio.h"

namespace {

// A settings file holds a few lines. One far larger is none of ours, and reading it whole could
// take gigabytes of memory and minutes: it counts as a file that cannot be read.
constexpr size_t ProfileSizeLimit = 1 << 20;

void LoadInto(CSimpleIniA& AIni, const std::string& AFileName)
{
  AIni.SetUnicode(false);
  AIni.SetMultiKey(false);
  AIni.SetMultiLine(false);
  AIni.SetSpaces(false);
  std::string Data;
  // Refuse links: writing through one would copy its target, whatever it holds, into a new
  // file of ours.
  if (ReadWholeFile(AFileName, Data, ProfileSizeLimit, TLinks::Refuse))
    AIni.LoadData(Data);
}

} // namespace

std::string ReadProfileString(const std::string& AFileName, const std::string& ASection,
                              const std::string& AKey, const std::string& ADefault)
{
  CSimpleIniA Ini;
  try {
    LoadInto(Ini, AFileName);
  } catch (const EInOutError&) {
    return ADefault;
  }
  const char* Value = Ini.GetValue(ASection.c_str(), AKey.c_str(), nullptr);
  return Value ? std::string(Value) : ADefault;
}

void WriteProfileString(const std::string& AFileName, const std::string& ASection,
                        const std::string& AKey, const std::string& AValue)
{
  CSimpleIniA Ini;
  LoadInto(Ini, AFileName);
  Ini.SetValue(ASection.c_str(), AKey.c_str(), AValue.c_str());
  std::string Data;
  if (Ini.Save(Data) < 0)
    throw EInOutError(AFileName, ENOMEM);
  ReplaceFile(AFileName, Data);
}
