#pragma once

// Where the program keeps its files: beside itself when it runs from its build tree or from a
// folder it was unpacked into, in its user's XDG folders when it is installed. Nothing here
// throws except std::bad_alloc; main thread (it reads the environment).

#include <string>

// The name of the program's icon in the desktop's icon theme, which is also the ID of the
// desktop entry and of the AppStream component that the install step places.
inline const char* const ProgramId = "io.velmora.Velmora";

// The file the install step places relative to the program: a program is installed when
// ProgramDir + InstalledMarker exists (for /usr/bin/velmora, /usr/share/velmora/installed).
// It depends on where the program lies, never on who runs it.
inline const char* const InstalledMarker = "../share/velmora/installed";

// The module that holds the window, which the program loads only to show it: beside the
// program, or for an installed program in InstalledModuleDir (for /usr/bin/velmora,
// /usr/lib/velmora/velmora-window.so).
inline const char* const WindowModuleName = "velmora-window.so";
inline const char* const InstalledModuleDir = "../lib/velmora/";

// The window module's path for the program in AProgramDir (ending in "/").
std::string WindowModuleFor(const std::string& AProgramDir);

struct TProgramDirs {
  bool Installed = false;
  std::string SettingsDir;  // where ORQoptions.ini lies, ending in "/"; "" for nowhere
  std::string DataDir;      // where the default save directory ORQ/ lies, ending in "/"; "" for nowhere
  std::string Icon;         // what the first-start entries name as their icon; "" for none

  // Both folders ADir (ending in "/"), as for a program that is not installed.
  static TProgramDirs Beside(const std::string& ADir) { return {false, ADir, ADir, ""}; }
};

// For the program in AProgramDir (ending in "/"). Not installed: both folders are AProgramDir
// and the icon is AProgramDir + "velmora.svg" when that file exists. Installed: the settings
// folder is $XDG_CONFIG_HOME/velmora/, the data folder $XDG_DATA_HOME/velmora/ (missing folders
// created with mode 0700), the icon ProgramId; a folder that cannot be named (no home folder) or
// made is "". An empty AProgramDir (the program's file is not known) gives no folder at all.
TProgramDirs ProgramDirsFor(const std::string& AProgramDir);

// ProgramDirsFor(ProgramDir()).
TProgramDirs ProgramDirs();
