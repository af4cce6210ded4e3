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

#include "fuzz/fuzzcheck.h"
#include "platform/fileio.h"
#include "platform/profile.h"
#include "settings/funsorq.h"

namespace {

const std::string& Dir() { return FuzzDir("profile"); }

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
