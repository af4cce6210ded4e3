#pragma once

// What every fuzz target shares: a property that fails ends the run with its name, and the
// temporary folder of a target that writes files.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

inline void Check(bool ACondition, const char* AWhat)
{
  if (!ACondition) {
    std::fprintf(stderr, "property violated: %s\n", AWhat);
    std::abort();
  }
}

// One folder for the whole run, ending in "/", removed when the run ends; in a memory file
// system where there is one, since such a target does little but write files. AName goes into
// the folder's name (letters only).
inline const std::string& FuzzDir(const char* AName)
{
  static const std::string Path = [AName] {
    std::string Shm = std::string("/dev/shm/velmora-fuzz-") + AName + "-XXXXXX";
    std::string Tmp = std::string("/tmp/velmora-fuzz-") + AName + "-XXXXXX";
    const char* Made = ::mkdtemp(Shm.data());
    if (Made == nullptr)
      Made = ::mkdtemp(Tmp.data());
    Check(Made != nullptr, "a temporary directory");
    return std::string(Made) + "/";
  }();
  // Registered once Path is made, so it runs before Path goes.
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
