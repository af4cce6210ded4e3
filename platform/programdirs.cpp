#include "platform/programdirs.h"

#include "platform/fileio.h"
#include "platform/programfile.h"
#include "platform/xdgdirs.h"

namespace {

// ABase + "/velmora/", created when missing; "" when it cannot be named.
std::string OwnFolder(const std::string& ABase)
{
  if (ABase.empty())
    return "";
  const std::string Folder = ABase + "/velmora";
  CreateXdgDirectory(Folder);  // a failure shows when a file is written there
  return Folder + "/";
}

// The install step places InstalledMarker relative to the program.
bool InstalledIn(const std::string& AProgramDir)
{
  return FileExists(AProgramDir + InstalledMarker);
}

} // namespace

std::string WindowModuleFor(const std::string& AProgramDir)
{
  return AProgramDir + (InstalledIn(AProgramDir) ? InstalledModuleDir : "") + WindowModuleName;
}

TProgramDirs ProgramDirsFor(const std::string& AProgramDir)
{
  TProgramDirs Dirs = TProgramDirs::Beside(AProgramDir);
  Dirs.Installed = InstalledIn(AProgramDir);
  if (!Dirs.Installed) {
    if (FileExists(AProgramDir + "velmora.svg"))
      Dirs.Icon = AProgramDir + "velmora.svg";
    return Dirs;
  }
  Dirs.Icon = ProgramId;
  if (std::string Settings = OwnFolder(XdgConfigHome()); !Settings.empty())
    Dirs.SettingsDir = Settings;
  if (std::string Data = OwnFolder(XdgDataHome()); !Data.empty())
    Dirs.DataDir = Data;
  return Dirs;
}

TProgramDirs ProgramDirs()
{
  return ProgramDirsFor(ProgramDir());
}
