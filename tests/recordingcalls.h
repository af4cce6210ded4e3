#pragma once

// A file layer that makes the system's calls and records each one, in order, by the names it
// works on: "write ORQverdicts.tsv", "sync ORQoption.ini.tmp", "rename ORQoption.ini.tmp
// ORQoption.ini", "sync dir" (a temporary file's pid and number left out, a folder named "dir").
// Before each call, Hook (when set) may hold it or fail it with an errno. Any thread.

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>

#include "platform/filecalls.h"

class TRecordingCalls : public TFileCalls {
public:
  // Given the call as it is recorded; 0 lets it go on, another value fails it with that errno.
  std::function<int(const std::string& ACall)> Hook;

  std::vector<std::string> Calls() const
  {
    std::lock_guard<std::mutex> Guard(FLock);
    return FCalls;
  }
  // The calls that change what is on the disk or bring it there, in order.
  std::vector<std::string> DiskCalls() const
  {
    std::vector<std::string> Result;
    for (const std::string& Call : Calls())
      if (Call.starts_with("write ") || Call.starts_with("sync ") || Call.starts_with("rename ") ||
          Call.starts_with("truncate "))
        Result.push_back(Call);
    return Result;
  }
  void ClearCalls()
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCalls.clear();
  }

  int OpenAt(int ADir, const char* AName, int AFlags, mode_t AMode) override
  {
    const std::string Name = (AFlags & O_DIRECTORY) ? std::string("dir") : Short(AName);
    if (const int Error = Record("open " + Name))
      return Fail(Error);
    const int Fd = TFileCalls::OpenAt(ADir, AName, AFlags, AMode);
    if (Fd >= 0) {
      std::lock_guard<std::mutex> Guard(FLock);
      FNames[Fd] = Name;
    }
    return Fd;
  }
  ssize_t Write(int AFd, const void* AData, size_t ASize) override
  {
    if (const int Error = Record("write " + NameOf(AFd)))
      return Fail(Error);
    return TFileCalls::Write(AFd, AData, ASize);
  }
  int Sync(int AFd) override
  {
    if (const int Error = Record("sync " + NameOf(AFd)))
      return Fail(Error);
    return TFileCalls::Sync(AFd);
  }
  int RenameAt(int ADir, const char* AFrom, const char* ATo) override
  {
    if (const int Error = Record("rename " + Short(AFrom) + " " + Short(ATo)))
      return Fail(Error);
    return TFileCalls::RenameAt(ADir, AFrom, ATo);
  }
  int Truncate(int AFd, off_t ALength) override
  {
    if (const int Error = Record("truncate " + NameOf(AFd)))
      return Fail(Error);
    return TFileCalls::Truncate(AFd, ALength);
  }
  int Close(int AFd) override
  {
    const std::string Name = NameOf(AFd);
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FNames.erase(AFd);
    }
    Record("close " + Name);
    return TFileCalls::Close(AFd);
  }

private:
  static int Fail(int AError)
  {
    errno = AError;
    return -1;
  }
  // The last part of a path, without what makes a temporary name unique.
  static std::string Short(const std::string& APath)
  {
    std::string Name = APath.substr(APath.rfind('/') + 1);
    const size_t Tmp = Name.rfind(".tmp");
    if (Tmp != std::string::npos)
      Name.resize(Tmp + 4);
    return Name;
  }
  std::string NameOf(int AFd) const
  {
    std::lock_guard<std::mutex> Guard(FLock);
    const auto Found = FNames.find(AFd);
    return Found == FNames.end() ? "?" : Found->second;
  }
  int Record(const std::string& ACall)
  {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FCalls.push_back(ACall);
    }
    return Hook ? Hook(ACall) : 0;
  }

  mutable std::mutex FLock;
  std::vector<std::string> FCalls;
  std::map<int, std::string> FNames;
};
