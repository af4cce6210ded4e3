#include "platform/programdirs.h"

#include "platform/fileio.h"
#include "platform/programfile.h"
#include "platform/xdgdirs.h"

namespace {

// ABase + "/velmora/", created when missing; "" when it cannot be named or made (an XDG
// variable naming a file).
std::string OwnFolder(const std::string& ABase)
{
  if (ABase.empty())
    return "";
  const std::string Folder = ABase + "/velmora";
  return CreateXdgDirectory(Folder) ? Folder + "/" : std::string();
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
  if (AProgramDir.empty())
    return {};
  if (!InstalledIn(AProgramDir)) {
    TProgramDirs Dirs = TProgramDirs::Beside(AProgramDir);
    if (FileExists(AProgramDir + "velmora.svg"))
      Dirs.Icon = AProgramDir + "velmora.svg";
    return Dirs;
  }
  // Never the program's own folder, which is not its user's to write.
  return {true, OwnFolder(XdgConfigHome()), OwnFolder(XdgDataHome()), ProgramId};
}

TProgramDirs ProgramDirs()
{
  return ProgramDirsFor(ProgramDir());
}
