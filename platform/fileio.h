#pragma once

// Whole-file reads and crash-safe whole-file writes on byte strings.
// Every function here throws EInOutError on a system failure; any thread may call them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/filecalls.h"

class EInOutError : public std::runtime_error {
public:
  EInOutError(const std::string& AFileName, int AErrno);
  // A failure that no system error names; AReason is the text the user sees.
  EInOutError(const std::string& AFileName, const std::string& AReason, int AErrno);

  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode;
};

// True when a regular file (or a link to one) of that name exists; a directory is no file.
bool FileExists(const std::string& AFileName);
bool DirectoryExists(const std::string& ADirName);
// Creates one directory level; false when it cannot.
bool CreateDirectory(const std::string& ADirName);

enum class TLinks { Follow, Refuse };

// Appends the whole content of a regular file to AOut. Returns false, leaving AOut alone, when
// no file of that name exists (a directory is none). Throws EInOutError, leaving AOut alone,
// for a file that cannot be opened or read, for one that is no regular file (a FIFO, a device:
// reading them could block or never end; the open never blocks), for a file longer than
// AMaxSize (EFBIG), and, with TLinks::Refuse, for a symbolic link.
bool ReadWholeFile(const std::string& AFileName, std::string& AOut,
                   size_t AMaxSize = std::numeric_limits<size_t>::max(), TLinks ALinks = TLinks::Follow);

// Reads a regular file block by block into one buffer used again for every block: nothing of
// the file is kept, and the reader can be left between two blocks for as long as the caller
// likes. One object per file; one thread at a time.
class TFileBlocks {
public:
  static constexpr size_t BlockSize = size_t{1} << 16;

  // Opens AFileName; Found() is false when no file of that name exists (a directory is none).
  // Throws as ReadWholeFile does (links are followed); EFBIG when the file is longer than
  // AMaxSize bytes.
  TFileBlocks(const std::string& AFileName, uint64_t AMaxSize);
  ~TFileBlocks();
  TFileBlocks(const TFileBlocks&) = delete;
  TFileBlocks& operator=(const TFileBlocks&) = delete;

  bool Found() const { return FFd >= 0; }
  // The next block, valid until the next call; empty at the file's end (and when none was
  // found). Throws EInOutError when a read fails, and EFBIG once the file is found longer than
  // AMaxSize while it is read (one of /proc, one that grows): blocks handed out stay handed out.
  std::string_view Next();

private:
  std::string FFileName;
  uint64_t FMaxSize;
  uint64_t FTotal = 0;
  int FFd = -1;
  std::unique_ptr<char[]> FBlock;
};

// Writes AData to a new file beside AFileName, then renames it over AFileName, so that a crash
// or a kill at any moment leaves either the old file or the whole new one. A regular file that
// is replaced keeps its permission bits, unless AMode gives the new file's bits (set before it
// takes the name, umask aside); a symbolic link is replaced itself, its target is not touched.
// The directory is not created.
void ReplaceFile(const std::string& AFileName, const std::string& AData, std::optional<mode_t> AMode = std::nullopt);
// As ReplaceFile, in the order that survives a power cut on any file system: the new file is
// synced before it takes the name, and the folder after, so that once this returns the new
// content is on the disk and no crash can leave the name on an empty file. Through ACalls.
void ReplaceFileSynced(const std::string& AFileName, const std::string& AData, TFileCalls& ACalls = SystemFileCalls());

// Creates the new file that ReplaceFile(AFileName) would write and removes it again: throws
// EInOutError as ReplaceFile would where that file cannot be made (a read-only or missing
// directory, a name too long), before any work whose result is to go there.
void CheckReplaceable(const std::string& AFileName);

// Removes what a process killed in the middle of ReplaceFile left in ADir: regular files named
// NAME.tmp<pid>.<n>, for a NAME that AOurs accepts, whose process no longer exists. A file of a
// live process (or of a pid reused since) stays. Nothing is reported.
void RemoveDeadTempFiles(const std::string& ADir, const std::function<bool(std::string_view)>& AOurs);

// The whole file as bytes; empty when no file of that name exists (a directory is no file).
std::string LoadTextFile(const std::string& AFileName);

// Writes AText followed by CR LF as the file's whole content, through ReplaceFile.
void SaveTextFile(const std::string& AText, const std::string& AFileName);
