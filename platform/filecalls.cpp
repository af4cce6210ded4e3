#include "platform/filecalls.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int TFileCalls::OpenAt(int ADir, const char* AName, int AFlags, mode_t AMode)
{
  return ::openat(ADir, AName, AFlags, AMode);
}

ssize_t TFileCalls::Write(int AFd, const void* AData, size_t ASize)
{
  return ::write(AFd, AData, ASize);
}

int TFileCalls::Sync(int AFd)
{
  return ::fsync(AFd);
}

int TFileCalls::RenameAt(int ADir, const char* AFrom, const char* ATo)
{
  return ::renameat(ADir, AFrom, ADir, ATo);
}

int TFileCalls::Truncate(int AFd, off_t ALength)
{
  return ::ftruncate(AFd, ALength);
}

int TFileCalls::Close(int AFd)
{
  return ::close(AFd);
}

TFileCalls& SystemFileCalls()
{
  static TFileCalls Calls;
  return Calls;
}
