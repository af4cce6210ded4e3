#pragma once

// The first-run shortcuts: freedesktop Desktop Entry files that start the program, one on the
// user's desktop and one in a folder of its own in the user's applications menu. Main thread.

#include <string>
#include <vector>

// The user's desktop folder and applications-menu folder, each ending in "/", or "" when it
// cannot be named (see platform/xdgdirs.h).
std::string GetDesktopDir();
std::string GetProgramsDir();

// Writes the Desktop Entry file ALinkFile (mode 0755) that runs ATarget with AArgs in ATarget's
// directory. AArgs are separate arguments; each is quoted as the freedesktop Desktop Entry rules
// require, so no text can make the entry run anything else. Throws std::runtime_error when
// ALinkFile's extension is not ".desktop" (in any case); a file that cannot be written is
// skipped without a word.
void CreateShortcut(const std::string& ATarget, const std::vector<std::string>& AArgs,
                    const std::string& ALinkFile, const std::string& ADescription);

// The desktop entry GetDesktopDir() + AName + ".desktop" and, in the folder
// GetProgramsDir() + AName (created when missing), AName + ".desktop", both for the running
// executable (ProgramFile) and with ADescription as their comment. Throws what CreateShortcut
// throws.
void CreateStartShortcuts(const std::string& AName, const std::string& ADescription);

