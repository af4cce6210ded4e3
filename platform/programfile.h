#pragma once

// Where the running program's own file is. Any thread may call these; they throw nothing but
// std::bad_alloc.

#include <string>

// The absolute path of the running executable, from /proc/self/exe. Where the system cannot
// tell (no /proc), the name the program was started by: a name with a "/" made absolute, a
// bare name looked up in $PATH as the shell found it.
std::string ProgramFile();

// The directory of ProgramFile(), ending in "/".
std::string ProgramDir();
