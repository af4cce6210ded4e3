// The settings files with arbitrary contents: reading either file never fails or hangs, a
// number reads back as written, and a write changes only its own key.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/funsorq.h"

namespace {

void Check(bool ACondition, const char* AWhat)
{
  if (!ACondition) {
    std::fprintf(stderr, "property violated: %s\n", AWhat);
    std::abort();
  }
}

// One directory for the whole run, holding both settings files.
const std::string& Dir()
{
  static const std::string Path = [] {
    // A memory file system where there is one: this target does little but write files.
    char Pattern[] = "/dev/shm/velmora-fuzz-profile-XXXXXX";
    char Fallback[] = "/tmp/velmora-fuzz-profile-XXXXXX";
    const char* Made = ::mkdtemp(Pattern);
    if (Made == nullptr)
      Made = ::mkdtemp(Fallback);
    Check(Made != nullptr, "a temporary directory");
    return std::string(Made) + "/";
  }();
  static const bool CleanUp = [] {
    std::atexit([] {
      std::error_code Ignored;
      std::filesystem::remove_all(Path, Ignored);
    });
    return true;
  }();
  (void)CleanUp;
  return Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  const std::string Content(reinterpret_cast<const char*>(AData), ASize);
  AppDir = Dir();
  SaveDir.Set(Dir());
  const std::string Progress = Dir() + ProgressFileName;
  ReplaceFile(Progress, Content);
  ReplaceFile(Dir() + ProgramSettingsName, Content);

  // The program's own reads: whatever the files hold, they give a value.
  LoadFirstStart();
  LoadCurrentId();
  Check(CurrentId == ParseProfileInt(ReadProfileString(Progress, "option", "currentid", "0")),
        "LoadCurrentId reads currentid");

  // Every 32-bit number reads back as written, in decimal and in hexadecimal.
  int32_t Number = 0;
  std::memcpy(&Number, Content.data(), std::min(sizeof Number, Content.size()));
  Check(ParseProfileInt(std::to_string(Number)) == Number, "a decimal number reads back");
  char Hex[16];
  std::snprintf(Hex, sizeof Hex, "0x%x", static_cast<unsigned>(Number));
  Check(ParseProfileInt(Hex) == Number, "a hexadecimal number reads back");
  ParseProfileInt(Content);

  // A write of currentid keeps firststart, and reads back.
  const std::string OtherKey = ReadProfileString(Progress, "option", "firststart", "<none>");
  CurrentId = Number;
  try {
    SaveCurrentId();
  } catch (const EInOutError&) {
    // A file that cannot be read back whole is not rewritten.
    return 0;
  }
  Check(ReadProfileString(Progress, "option", "firststart", "<none>") == OtherKey,
        "a write keeps the other keys");
  LoadCurrentId();
  Check(CurrentId == Number, "the written count reads back");
  return 0;
}
