#pragma once

// The user's XDG folders, looked up the way xdg-user-dirs and freedesktop's base directory
// rules do. Each function reads the environment (and, for the desktop, one small file)
// at every call and returns a path without a final "/", or "" when the folder cannot be named.
// The home folder (~ below) is $HOME or, where that is unset or empty, the existing folder the
// password database names for the user.
// Nothing here throws except std::bad_alloc; any thread may call them, as long as no thread
// changes the environment meanwhile.

#include <string>

// XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs);
// "$HOME/..." values are expanded with ~. Without such a line, ~/Desktop. "" without ~.
std::string XdgDesktopDir();

// $XDG_DATA_HOME, default ~/.local/share. "" when neither can be used.
std::string XdgDataHome();

// $XDG_CONFIG_HOME, default ~/.config. "" when neither can be used.
std::string XdgConfigHome();

// Creates the folder APath and whichever of its parents are missing, each with mode 0700, as
// the base directory rules ask of a program that writes into a missing XDG folder. True when
// APath is a folder afterwards.
bool CreateXdgDirectory(const std::string& APath);
