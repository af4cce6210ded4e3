#include "platform/profile.h"

#include <optional>

#include <sys/stat.h>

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

namespace {

// What tells a file apart from the one written last.
struct TFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = -1;
  timespec Modified{};

  bool operator==(const TFileIdentity& A) const
  {
    return Device == A.Device && Inode == A.Inode && Size == A.Size && Modified.tv_sec == A.Modified.tv_sec
      && Modified.tv_nsec == A.Modified.tv_nsec;
  }
};

// The identity of the regular file AFileName is (not following a link); none for anything else.
std::optional<TFileIdentity> IdentityOf(const std::string& AFileName)
{
  struct stat St {};
  if (::lstat(AFileName.c_str(), &St) != 0 || !S_ISREG(St.st_mode))
    return std::nullopt;
  return TFileIdentity{St.st_dev, St.st_ino, St.st_size, St.st_mtim};
}

} // namespace

struct TProfileFile::TImpl {
  std::string FileName;
  std::string Section, Key;
  TProfileValues Also;
  std::optional<TFileIdentity> Written;
  TFileCalls* Synced = nullptr;
  // The file as it is written, less the key's value: Before + value + After.
  std::string Before, After;
};

TProfileFile::TProfileFile(TFileCalls* ASynced) : FImpl(std::make_unique<TImpl>())
{
  FImpl->Synced = ASynced;
}

TProfileFile::~TProfileFile() = default;

void TProfileFile::WriteString(const std::string& AFileName, const std::string& ASection, const std::string& AKey,
                               const std::string& AValue, const TProfileValues& AAlso)
{
  TImpl& Cache = *FImpl;
  const bool Known = Cache.FileName == AFileName && Cache.Section == ASection && Cache.Key == AKey
    && Cache.Also == AAlso && Cache.Written && IdentityOf(AFileName) == Cache.Written;
  if (!Known) {
    Cache.Written.reset();
    CSimpleIniA Ini;
    LoadInto(Ini, AFileName);
    // Saved once with a mark for the value, the file is split around it, and every later write
    // only puts a value between the two parts.
    static const std::string Mark = "\x01\x02value\x02\x01";
    Ini.SetValue(ASection.c_str(), AKey.c_str(), Mark.c_str());
    for (const auto& [Key, Value] : AAlso)
      Ini.SetValue(ASection.c_str(), Key.c_str(), Value.c_str());
    std::string Data;
    if (Ini.Save(Data) < 0)
      throw EInOutError(AFileName, ENOMEM);
    const size_t At = Data.find(Mark);
    if (At == std::string::npos || Data.find(Mark, At + 1) != std::string::npos)
      throw EInOutError(AFileName, "无法写入", EINVAL);
    Cache.Before = Data.substr(0, At);
    Cache.After = Data.substr(At + Mark.size());
    Cache.FileName = AFileName;
    Cache.Section = ASection;
    Cache.Key = AKey;
    Cache.Also = AAlso;
  }
  std::string Data;
  Data.reserve(Cache.Before.size() + AValue.size() + Cache.After.size());
  Data.append(Cache.Before).append(AValue).append(Cache.After);
  try {
    if (Cache.Synced)
      ReplaceFileSynced(AFileName, Data, *Cache.Synced);
    else
      ReplaceFile(AFileName, Data);
  } catch (...) {
    Cache.FileName.clear();
    throw;
  }
  Cache.Written = IdentityOf(AFileName);
}

void WriteProfileString(const std::string& AFileName, const std::string& ASection,
                        const std::string& AKey, const std::string& AValue, const TProfileValues& AAlso)
{
  CSimpleIniA Ini;
  LoadInto(Ini, AFileName);
  Ini.SetValue(ASection.c_str(), AKey.c_str(), AValue.c_str());
  for (const auto& [Key, Value] : AAlso)
    Ini.SetValue(ASection.c_str(), Key.c_str(), Value.c_str());
  std::string Data;
  if (Ini.Save(Data) < 0)
    throw EInOutError(AFileName, ENOMEM);
  ReplaceFile(AFileName, Data);
}
