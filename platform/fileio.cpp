#include "platform/fileio.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrorText(const std::string& AFileName, int AErrno)
{
  return "文件读写错误: " + AFileName + ": " + std::strerror(AErrno);
}

class TFd {
public:
  explicit TFd(int AFd) : FFd(AFd) {}
  ~TFd() { if (FFd >= 0) ::close(FFd); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  void Release() { FFd = -1; }
  // Closes now so that a failing close is reported; the destructor then does nothing.
  int Close() { int Result = ::close(FFd); FFd = -1; return Result; }

private:
  int FFd;
};

void WriteAll(TFileCalls& ACalls, int AFd, const char* AData, size_t ASize, const std::string& AFileName)
{
  while (ASize > 0) {
    ssize_t Written = ACalls.Write(AFd, AData, ASize);
    if (Written < 0) {
      if (errno == EINTR)
        continue;
      throw EInOutError(AFileName, errno);
    }
    AData += Written;
    ASize -= static_cast<size_t>(Written);
  }
}

} // namespace

EInOutError::EInOutError(const std::string& AFileName, int AErrno)
  : std::runtime_error(ErrorText(AFileName, AErrno)), FErrorCode(AErrno)
{
}

EInOutError::EInOutError(const std::string& AFileName, const std::string& AReason, int AErrno)
  : std::runtime_error("文件读写错误: " + AFileName + ": " + AReason), FErrorCode(AErrno)
{
}

bool FileExists(const std::string& AFileName)
{
  struct stat St {};
  return ::stat(AFileName.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

bool DirectoryExists(const std::string& ADirName)
{
  struct stat St {};
  return ::stat(ADirName.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool CreateDirectory(const std::string& ADirName)
{
  return ::mkdir(ADirName.c_str(), 0777) == 0;
}

namespace {

// Opens a regular file for reading: -1 when no file of that name exists (a directory is none);
// throws as ReadWholeFile does. ASize := its size as the system gives it.
int OpenForReading(const std::string& AFileName, TLinks ALinks, off_t& ASize)
{
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int Flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (ALinks == TLinks::Refuse ? O_NOFOLLOW : 0);
  TFd Fd(::open(AFileName.c_str(), Flags));
  if (Fd.Get() < 0) {
    const int Err = errno;
    // Missing when it was opened; a file of that name made since is not the one asked for, and
    // the stat below would find it and report the open's ENOENT as an error.
    if (Err == ENOENT)
      return -1;
    struct stat St {};
    if (::stat(AFileName.c_str(), &St) != 0)
      return -1;
    if (Err == ELOOP && ALinks == TLinks::Refuse)
      throw EInOutError(AFileName, "是符号链接, 不会通过它读写", Err);
    throw EInOutError(AFileName, Err);
  }
  struct stat St {};
  if (::fstat(Fd.Get(), &St) != 0)
    throw EInOutError(AFileName, errno);
  if (S_ISDIR(St.st_mode))
    return -1;
  if (!S_ISREG(St.st_mode))
    throw EInOutError(AFileName, "不是普通文件", EINVAL);
  ASize = St.st_size;
  const int Result = Fd.Get();
  Fd.Release();
  return Result;
}

} // namespace

bool ReadWholeFile(const std::string& AFileName, std::string& AOut, size_t AMaxSize, TLinks ALinks)
{
  off_t Size = 0;
  TFd Fd(OpenForReading(AFileName, ALinks, Size));
  if (Fd.Get() < 0)
    return false;
  constexpr size_t BlockSize = 1 << 16;
  const size_t Start = AOut.size();
  if (Size > 0) {
    if (static_cast<uint64_t>(Size) > AMaxSize)
      throw EInOutError(AFileName, EFBIG);
    // A block more than the file: the last read, which finds its end, must not make the string
    // grow, which would copy the whole file and double the memory it takes.
    AOut.reserve(Start + static_cast<size_t>(Size) + BlockSize);
  }
  for (;;) {
    size_t Old = AOut.size();
    AOut.resize(Old + BlockSize);
    ssize_t Got = ::read(Fd.Get(), AOut.data() + Old, BlockSize);
    if (Got < 0) {
      int Err = errno;
      AOut.resize(Old);
      if (Err == EINTR)
        continue;
      throw EInOutError(AFileName, Err);
    }
    AOut.resize(Old + static_cast<size_t>(Got));
    if (Got == 0)
      return true;
    // A file that grows while it is read ends here too.
    if (AOut.size() - Start > AMaxSize) {
      AOut.resize(Start);
      throw EInOutError(AFileName, EFBIG);
    }
  }
}

TFileBlocks::TFileBlocks(const std::string& AFileName, uint64_t AMaxSize)
  : FFileName(AFileName), FMaxSize(AMaxSize)
{
  off_t Size = 0;
  TFd Fd(OpenForReading(AFileName, TLinks::Follow, Size));
  if (Fd.Get() < 0)
    return;
  if (static_cast<uint64_t>(Size) > AMaxSize)
    throw EInOutError(AFileName, EFBIG);
  // Allocated, never filled: only what read() writes is touched.
  FBlock.reset(new char[BlockSize]);
  FFd = Fd.Get();
  Fd.Release();
}

TFileBlocks::~TFileBlocks()
{
  if (FFd >= 0)
    ::close(FFd);
}

std::string_view TFileBlocks::Next()
{
  if (FFd < 0)
    return {};
  for (;;) {
    const ssize_t Got = ::read(FFd, FBlock.get(), BlockSize);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      throw EInOutError(FFileName, errno);
    }
    // A file that has no end of its own (one of /proc, one that grows as it is read) ends here.
    FTotal += static_cast<uint64_t>(Got);
    if (FTotal > FMaxSize)
      throw EInOutError(FFileName, EFBIG);
    return std::string_view(FBlock.get(), static_cast<size_t>(Got));
  }
}

namespace {

// The directory ReplaceFile(AFileName) works in, open.
int OpenDirOf(const std::string& AFileName, TFileCalls& ACalls)
{
  const size_t Slash = AFileName.rfind('/');
  const std::string DirName = Slash == std::string::npos ? "." : AFileName.substr(0, Slash + 1);
  const int Dir = ACalls.OpenAt(AT_FDCWD, DirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (Dir < 0)
    throw EInOutError(AFileName, errno);
  return Dir;
}

// A name of our own beside the target, NAME.tmp<pid>.<n>.
std::string TempNameOf(const std::string& AName)
{
  static std::atomic<unsigned> Counter{0};
  return AName + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(Counter.fetch_add(1));
}

// O_EXCL keeps two writers from sharing a name, and the process umask applies as for any newly
// created file.
int CreateIn(int ADir, const std::string& ATempName, const std::string& AFileName, TFileCalls& ACalls)
{
  const int Fd = ACalls.OpenAt(ADir, ATempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Fd < 0)
    throw EInOutError(AFileName, errno);
  return Fd;
}

// The new file beside AFileName that ReplaceFile writes, created and open for writing. Every
// step names the file through the directory it began in, so that a directory renamed, removed
// or mounted over meanwhile never leaves a temporary file behind where the cleanup cannot find
// it. Opened through ACalls.
struct TReplacement {
  // A name without a directory is its own name (npos + 1 is 0).
  TReplacement(const std::string& AFileName, TFileCalls& ACalls)
    : Name(AFileName.substr(AFileName.rfind('/') + 1)), Dir(OpenDirOf(AFileName, ACalls)), TempName(TempNameOf(Name)),
      Fd(CreateIn(Dir.Get(), TempName, AFileName, ACalls))
  {
  }

  void Remove() { ::unlinkat(Dir.Get(), TempName.c_str(), 0); }

  const std::string Name;
  const TFd Dir;
  const std::string TempName;
  TFd Fd;
};

// The file replaced through ACalls; with ASync, each step reaches the disk before the next.
void Replace(const std::string& AFileName, const std::string& AData, std::optional<mode_t> AMode,
             TFileCalls& ACalls, bool ASync)
{
  TReplacement New(AFileName, ACalls);
  try {
    // Never wider than the file it replaces: a private file stays private.
    struct stat Old {};
    if (AMode) {
      if (::fchmod(New.Fd.Get(), *AMode) != 0)
        throw EInOutError(AFileName, errno);
    } else if (::fstatat(New.Dir.Get(), New.Name.c_str(), &Old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(Old.st_mode)
               && ::fchmod(New.Fd.Get(), Old.st_mode & 07777) != 0) {
      throw EInOutError(AFileName, errno);
    }
    WriteAll(ACalls, New.Fd.Get(), AData.data(), AData.size(), AFileName);
    // Renamed before its data is on the disk, the new name could come through a power cut
    // naming an empty file (ext4 without auto_da_alloc, XFS), the old content gone with it.
    if (ASync && ACalls.Sync(New.Fd.Get()) != 0)
      throw EInOutError(AFileName, errno);
    if (New.Fd.Close() != 0)
      throw EInOutError(AFileName, errno);
    if (ACalls.RenameAt(New.Dir.Get(), New.TempName.c_str(), New.Name.c_str()) != 0)
      throw EInOutError(AFileName, errno);
  } catch (...) {
    New.Remove();
    throw;
  }
  // The rename itself is on the disk once the folder is.
  if (ASync && ACalls.Sync(New.Dir.Get()) != 0)
    throw EInOutError(AFileName, errno);
}

} // namespace

void ReplaceFile(const std::string& AFileName, const std::string& AData, std::optional<mode_t> AMode)
{
  Replace(AFileName, AData, AMode, SystemFileCalls(), false);
}

void ReplaceFileSynced(const std::string& AFileName, const std::string& AData, TFileCalls& ACalls)
{
  Replace(AFileName, AData, std::nullopt, ACalls, true);
}

void CheckReplaceable(const std::string& AFileName)
{
  TReplacement New(AFileName, SystemFileCalls());
  New.Remove();
}

std::string LoadTextFile(const std::string& AFileName)
{
  std::string Text;
  ReadWholeFile(AFileName, Text);
  return Text;
}

void SaveTextFile(const std::string& AText, const std::string& AFileName)
{
  std::string Data;
  Data.reserve(AText.size() + 2);
  Data.append(AText).append("\r\n");
  ReplaceFile(AFileName, Data);
}

void RemoveDeadTempFiles(const std::string& ADir, const std::function<bool(std::string_view)>& AOurs)
{
  DIR* Entries = ::opendir(ADir.empty() ? "." : ADir.c_str());
  if (!Entries)
    return;
  const auto Number = [](std::string_view AText, unsigned long& AValue) {
    const auto [End, Ec] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
    return !AText.empty() && Ec == std::errc() && End == AText.data() + AText.size();
  };
  std::vector<std::string> Dead;
  while (const dirent* Entry = ::readdir(Entries)) {
    // NAME.tmp<pid>.<n>, as ReplaceFile names them.
    const std::string_view Name = Entry->d_name;
    const size_t Tmp = Name.rfind(".tmp");
    if (Tmp == std::string_view::npos || !AOurs(Name.substr(0, Tmp)))
      continue;
    const std::string_view Rest = Name.substr(Tmp + 4);
    const size_t Dot = Rest.find('.');
    unsigned long Pid = 0, Count = 0;
    if (Dot == std::string_view::npos || !Number(Rest.substr(0, Dot), Pid) || !Number(Rest.substr(Dot + 1), Count) ||
        Pid == 0 || Pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()))
      continue;
    // Only when the process is gone; a live one (EPERM: another user's) may still rename it.
    if (::kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH)
      continue;
    Dead.emplace_back(Name);
  }
  const int Dir = ::dirfd(Entries);
  for (const std::string& Name : Dead) {
    struct stat St {};
    if (::fstatat(Dir, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(St.st_mode))
      ::unlinkat(Dir, Name.c_str(), 0);
  }
  ::closedir(Entries);
}
