#include "platform/programfile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The name the program was started by, as the shell would have found it.
std::string FromInvocationName()
{
  const std::string Name = program_invocation_name;
  std::error_code Ec;
  if (Name.find('/') != std::string::npos)
    return fs::absolute(Name, Ec).lexically_normal().string();
  const char* Path = std::getenv("PATH");
  std::string_view Dirs = Path ? Path : "";
  while (!Dirs.empty()) {
    const size_t Colon = Dirs.find(':');
    const std::string Dir(Dirs.substr(0, Colon));
    Dirs = Colon == std::string_view::npos ? std::string_view() : Dirs.substr(Colon + 1);
    const fs::path Candidate = fs::path(Dir.empty() ? "." : Dir) / Name;
    if (::access(Candidate.c_str(), X_OK) == 0)
      return fs::absolute(Candidate, Ec).lexically_normal().string();
  }
  return fs::absolute(Name, Ec).lexically_normal().string();
}

} // namespace

std::string ProgramFile()
{
  std::error_code Ec;
  const fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
  return Ec ? FromInvocationName() : Exe.string();
}

std::string ProgramDir()
{
  std::string Dir = fs::path(ProgramFile()).parent_path().string();
  if (Dir.empty() || Dir.back() != '/')
    Dir += '/';
  return Dir;
}
