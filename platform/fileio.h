#pragma once

// Whole-file reads and crash-safe whole-file writes on byte strings.
// Every function here throws EInOutError on a system failure; any thread may call them.

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

class EInOutError : public std::runtime_error {
public:
  EInOutError(const std::string& AFileName, int AErrno);

  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode;
};

// True when a regular file (or a link to one) of that name exists; a directory is no file.
bool FileExists(const std::string& AFileName);
bool DirectoryExists(const std::string& ADirName);
// Creates one directory level; false when it cannot.
bool CreateDirectory(const std::string& ADirName);

// Appends the whole content of an open-for-reading file to AOut. Returns false, leaving AOut
// alone, when no file of that name exists. A file longer than AMaxSize is not read: that throws
// EInOutError (EFBIG) and leaves AOut alone.
bool ReadWholeFile(const std::string& AFileName, std::string& AOut,
                   size_t AMaxSize = std::numeric_limits<size_t>::max());

// Writes AData to a new file beside AFileName, then renames it over AFileName, so that a crash
// or a kill at any moment leaves either the old file or the whole new one. The directory is not
// created.
void ReplaceFile(const std::string& AFileName, const std::string& AData);
