#pragma once

// A fresh directory under the system's temporary directory, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <string>

class TTempDir {
public:
  TTempDir()
  {
    std::string Pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    FPath = ::mkdtemp(Pattern.data());
  }
  ~TTempDir()
  {
    std::error_code Ec;
    std::filesystem::remove_all(FPath, Ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The directory, ending in "/".
  std::string Dir() const { return FPath + "/"; }
  std::string File(const std::string& AName) const { return Dir() + AName; }

private:
  std::string FPath;
};
