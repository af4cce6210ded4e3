#pragma once

// Where the running program's own file is. Any thread may call these; they throw nothing but
// std::bad_alloc.

#include <string>

// The absolute path of the running executable, from /proc/self/exe. Where the system cannot
// tell (no /proc), the file the program was started from as the kernel was given it
// (AT_EXECFN), once it names a regular executable file. Never argv[0], which the caller chooses
// freely. "" when the program cannot be found for certain.
std::string ProgramFile();

// The directory of ProgramFile(), ending in "/"; "" when ProgramFile() is "".
std::string ProgramDir();

// The regular executable file that APath names, as an absolute path with every symlink
// resolved; "" when APath names no such file (a directory, a file without the x bit, nothing).
std::string ExecutableFile(const std::string& APath);
