#pragma once

// A tmpfs a test mounts over a directory of its own (as root), to make it read-only or small.

#include <filesystem>
#include <string>

#include <sys/mount.h>

// A tmpfs mounted over ADir itself; Mounted() false where it may not be (not root, or no right
// to mount in this container).
class TTmpfs {
public:
  TTmpfs(const std::string& ADir, const std::string& AOptions) : FDir(ADir)
  {
    std::filesystem::create_directories(ADir);
    FMounted = ::mount("tmpfs", ADir.c_str(), "tmpfs", 0, AOptions.c_str()) == 0;
  }
  ~TTmpfs() { Unmount(); }
  TTmpfs(const TTmpfs&) = delete;
  TTmpfs& operator=(const TTmpfs&) = delete;
  bool Mounted() const { return FMounted; }
  void Unmount()
  {
    if (FMounted)
      ::umount2(FDir.c_str(), MNT_DETACH);
    FMounted = false;
  }

private:
  std::string FDir;
  bool FMounted = false;
};
