#pragma once

// Figures of the running process from /proc, for tests that bound memory, threads and files.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers keep freed memory aside and shadow all of it: resident sizes say nothing then.
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif

// A "Name:   value kB" line of /proc/self/status (or of another process), in kB; -1 if absent.
inline int64_t ProcStatus(const std::string& AName, const std::string& AProc = "self")
{
  std::ifstream Status("/proc/" + AProc + "/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind(AName + ":", 0) == 0)
      return std::stoll(Line.substr(AName.size() + 1));
  return -1;
}

inline int64_t ResidentKb(const std::string& AProc = "self") { return ProcStatus("VmRSS", AProc); }
inline int64_t PeakResidentKb(const std::string& AProc = "self") { return ProcStatus("VmHWM", AProc); }
inline int64_t ThreadCount(const std::string& AProc = "self") { return ProcStatus("Threads", AProc); }

// Starts the peak resident size over from the current one; false where the kernel cannot.
inline bool ResetPeakResident()
{
  std::ofstream ClearRefs("/proc/self/clear_refs");
  ClearRefs << "5";
  ClearRefs.flush();
  return ClearRefs.good();
}

inline int OpenFdCount(const std::string& AProc = "self")
{
  std::error_code Ec;
  int Count = 0;
  for (std::filesystem::directory_iterator It("/proc/" + AProc + "/fd", Ec), End; !Ec && It != End;
       It.increment(Ec))
    ++Count;
  return Count;
}

// The scheduler state of thread ATid of this process ('R' running, 'S' asleep in a wait, ...);
// '?' once it has gone.
inline char ThreadState(long ATid)
{
  std::ifstream Stat("/proc/self/task/" + std::to_string(ATid) + "/stat");
  std::string Line;
  std::getline(Stat, Line);
  // The name in parentheses may hold blanks: the state follows its closing one.
  const std::string::size_type Close = Line.rfind(')');
  return Close == std::string::npos || Close + 2 >= Line.size() ? '?' : Line[Close + 2];
}

// The threads of this process named AName (their ids).
inline std::set<long> ThreadsNamed(const std::string& AName)
{
  std::set<long> Result;
  std::error_code Ec;
  for (std::filesystem::directory_iterator It("/proc/self/task", Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::ifstream Comm(It->path() / "comm");
    std::string Name;
    if (std::getline(Comm, Name) && Name == AName)
      Result.insert(std::stol(It->path().filename().string()));
  }
  return Result;
}
