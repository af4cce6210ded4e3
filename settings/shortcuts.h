#pragma once

// The first-run shortcuts: freedesktop Desktop Entry files that start the program, one on the
// user's desktop and one in a folder of its own in the user's applications menu. Main thread.

#include <string>
#include <vector>

// The user's desktop folder and applications-menu folder, each ending in "/", or "" when it
// cannot be named (see platform/xdgdirs.h).
std::string GetDesktopDir();
std::string GetProgramsDir();

// What the user is told when a shortcut's value cannot stand in a desktop entry, followed by
// the value with each such byte as %XX.
inline const char* const UnwritableShortcutText =
  "无法创建快捷方式, 这个值含有控制字符或不是UTF-8的字节: ";

// Writes the Desktop Entry file ALinkFile (mode 0755) that runs ATarget with AArgs in ATarget's
// directory, with the icon AIcon (an icon theme name or a file; none when empty) and
// Terminal=false. AArgs are separate arguments; each is quoted as the freedesktop Desktop Entry rules
// require, so no text can make the entry run anything else. Throws std::runtime_error when
// ALinkFile's extension is not ".desktop" (in any case), and, writing nothing, when a value
// holds a control byte other than LF, TAB, CR or a byte that is not UTF-8 (no launcher would
// take the entry); a file that cannot be written is skipped without a word.
void CreateShortcut(const std::string& ATarget, const std::vector<std::string>& AArgs,
                    const std::string& ALinkFile, const std::string& ADescription,
                    const std::string& AIcon = "");

// The desktop entry GetDesktopDir() + AName + ".desktop" and, when AMenuEntry, in the folder
// GetProgramsDir() + AName (created with its missing parents, mode 0700, as the XDG base
// directory rules ask), AName + ".desktop", both for the running executable (ProgramFile), with
// ADescription as their comment and AIcon as their icon. Throws what CreateShortcut throws; for
// a program path that cannot stand in an entry, before either is written.
// An installed program passes AMenuEntry false: its package's entry is its menu item.
void CreateStartShortcuts(const std::string& AName, const std::string& ADescription,
                          const std::string& AIcon = "", bool AMenuEntry = true);

