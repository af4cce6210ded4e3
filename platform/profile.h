#pragma once

// Profile (INI) file access on byte strings: section and key names compare without regard to
// ASCII case, a write changes only its own key and keeps every other section and key, and a
// missing file is created by the first write. Any thread may call these; they share no state.

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Keys and their values, all in one section.
using TProfileValues = std::vector<std::pair<std::string, std::string>>;

// The value of AKey in ASection, or ADefault when the file, the section or the key is absent
// or the file cannot be read. A file over 1 MB counts as one that cannot be read.
std::string ReadProfileString(const std::string& AFileName, const std::string& ASection,
                              const std::string& AKey, const std::string& ADefault);

// Sets AKey in ASection to AValue, and each key of AAlso to its value in the same section, and
// replaces the file whole (see ReplaceFile): the keys change together or not at all. Throws
// EInOutError naming the file when the old file cannot be read (it is then left as it is) or
// the new one not written.
void WriteProfileString(const std::string& AFileName, const std::string& ASection,
                        const std::string& AKey, const std::string& AValue, const TProfileValues& AAlso = {});

// One profile file written again and again, kept parsed between the writes: WriteString does
// what WriteProfileString does, but reads the file again only when something other than this
// object has changed it since its last write (another inode, size or time). With ASynced, each
// write reaches the disk through it as ReplaceFileSynced says. One thread at a time.
class TFileCalls;

class TProfileFile {
public:
  explicit TProfileFile(TFileCalls* ASynced = nullptr);
  ~TProfileFile();
  TProfileFile(const TProfileFile&) = delete;
  TProfileFile& operator=(const TProfileFile&) = delete;

  // Throws as WriteProfileString does. AAlso are the keys written with AKey; the file is read
  // again when they differ from the last write's.
  void WriteString(const std::string& AFileName, const std::string& ASection, const std::string& AKey,
                   const std::string& AValue, const TProfileValues& AAlso = {});

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
