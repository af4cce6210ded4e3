#include "platform/programfile.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The path execve was given: the shell's PATH lookup is already done, and argv[0] plays no part.
// A relative one is relative to the folder the program started in, which it never leaves.
std::string FromExecFn()
{
  const auto* ExecFn = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  return ExecFn ? ExecutableFile(ExecFn) : std::string();
}

} // namespace

std::string ExecutableFile(const std::string& APath)
{
  if (APath.empty())
    return "";
  const std::unique_ptr<char, decltype(&std::free)> Real(::realpath(APath.c_str(), nullptr), &std::free);
  struct stat St {};
  if (!Real || ::stat(Real.get(), &St) != 0 || !S_ISREG(St.st_mode) || ::access(Real.get(), X_OK) != 0)
    return "";
  return Real.get();
}

std::string ProgramFile()
{
  std::error_code Ec;
  const fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
  return Ec ? FromExecFn() : Exe.string();
}

std::string ProgramDir()
{
  const std::string File = ProgramFile();
  return File.empty() ? std::string() : File.substr(0, File.rfind('/') + 1);
}
