#include "platform/xdgdirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fileio.h"

namespace {

std::string Env(const char* AName)
{
  const char* Value = std::getenv(AName);
  return Value ? Value : "";
}

// The home folder the password database gives the running user, when that folder exists:
// cron, systemd units and `env -i` start programs without HOME.
std::string PasswordHome()
{
  long Size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string Buffer(Size > 0 ? static_cast<size_t>(Size) : 16384, '\0');
  struct passwd Entry {};
  struct passwd* Found = nullptr;
  while (::getpwuid_r(::getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == ERANGE)
    Buffer.resize(Buffer.size() * 2);
  if (!Found || !Found->pw_dir || Found->pw_dir[0] != '/' || !DirectoryExists(Found->pw_dir))
    return "";
  return Found->pw_dir;
}

std::string HomeFolder()
{
  std::string Home = Env("HOME");
  return Home.empty() ? PasswordHome() : Home;
}

// A base directory variable: freedesktop's base directory rules ignore empty or relative values.
std::string BaseDir(const char* AName, const char* AHomeDefault)
{
  std::string Value = Env(AName);
  if (Value.starts_with("/"))
    return Value;
  std::string Home = HomeFolder();
  return Home.empty() ? std::string() : Home + AHomeDefault;
}

std::string WithoutFinalSlash(std::string APath)
{
  while (APath.size() > 1 && APath.back() == '/')
    APath.pop_back();
  return APath;
}

// The value of one XDG_<type>_DIR line, or "" when the line is not one that xdg-user-dirs
// itself would accept: `XDG_DESKTOP_DIR="$HOME/..."` or `XDG_DESKTOP_DIR="/..."`, with
// backslash escapes inside the quotes.
std::string ParseUserDirLine(const std::string& ALine, const std::string& AKey,
                             const std::string& AHome)
{
  size_t At = ALine.find_first_not_of(" \t");
  if (At == std::string::npos || ALine.compare(At, AKey.size(), AKey) != 0)
    return "";
  At = ALine.find_first_not_of(" \t", At + AKey.size());
  if (At == std::string::npos || ALine[At] != '=')
    return "";
  At = ALine.find_first_not_of(" \t", At + 1);
  if (At == std::string::npos || ALine[At] != '"')
    return "";
  ++At;

  std::string Result;
  if (ALine.compare(At, 6, "$HOME/") == 0) {
    Result = AHome + "/";
    At += 6;
  } else if (At >= ALine.size() || ALine[At] != '/') {
    return "";
  }
  for (; At < ALine.size() && ALine[At] != '"'; ++At) {
    if (ALine[At] == '\\' && At + 1 < ALine.size())
      ++At;
    Result += ALine[At];
  }
  return Result;
}

} // namespace

std::string XdgDesktopDir()
{
  const std::string Home = HomeFolder();
  if (Home.empty())
    return "";
  std::string Text;
  try {
    ReadWholeFile(BaseDir("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs", Text);
  } catch (const EInOutError&) {
    // An unreadable file is no file: the default applies.
  }
  std::string Found;
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    // As in xdg-user-dirs, a later line for the same folder wins.
    std::string Value = ParseUserDirLine(Line, "XDG_DESKTOP_DIR", Home);
    if (!Value.empty())
      Found = Value;
  }
  return WithoutFinalSlash(Found.empty() ? Home + "/Desktop" : Found);
}

std::string XdgDataHome()
{
  return WithoutFinalSlash(BaseDir("XDG_DATA_HOME", "/.local/share"));
}

std::string XdgConfigHome()
{
  return WithoutFinalSlash(BaseDir("XDG_CONFIG_HOME", "/.config"));
}

bool CreateXdgDirectory(const std::string& APath)
{
  if (APath.empty())
    return false;
  // Each prefix that ends before a "/", then the whole path.
  for (size_t Slash = APath.find('/', 1);; Slash = APath.find('/', Slash + 1)) {
    const std::string Part = APath.substr(0, Slash);
    if (!Part.empty() && !DirectoryExists(Part))
      ::mkdir(Part.c_str(), 0700);  // a failure shows in the final test
    if (Slash == std::string::npos)
      break;
  }
  return DirectoryExists(APath);
}
