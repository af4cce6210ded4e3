#pragma once

// The system calls by which the files that must outlive a power cut reach the disk: opening in
// a folder, writing, syncing, renaming, cutting, closing. SystemFileCalls() makes them as they
// are; a test puts a layer of its own in place that records each call, to show their order. Each
// returns what the system call returns (-1 with errno set on failure) and throws nothing. Any
// thread may use the system's calls.

#include <cstddef>

#include <sys/types.h>

class TFileCalls {
public:
  virtual ~TFileCalls() = default;

  // openat(2); ADir may be AT_FDCWD.
  virtual int OpenAt(int ADir, const char* AName, int AFlags, mode_t AMode);
  // write(2)
  virtual ssize_t Write(int AFd, const void* AData, size_t ASize);
  // fsync(2): the file's data and what reads it back are on the disk; for a folder, its names.
  virtual int Sync(int AFd);
  // renameat(2) within one folder.
  virtual int RenameAt(int ADir, const char* AFrom, const char* ATo);
  // ftruncate(2)
  virtual int Truncate(int AFd, off_t ALength);
  // close(2)
  virtual int Close(int AFd);
};

TFileCalls& SystemFileCalls();
