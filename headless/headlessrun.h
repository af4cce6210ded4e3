#pragma once

// The run without a window: `velmora --headless [--results CSV] FILE...`. The window's start-up
// (less the title, the first-start marker and the shortcuts), then the import of FILE... and
// Start; one line per verdict on stdout, progress on stderr, and at the end the results file
// when one was asked for. Exit status 0 when the list is done, 1 after SIGINT or SIGTERM or
// once stdout is found closed (Stop, then the running workers finish), 2 for a usage error (a
// results file that cannot be written among them), a file that cannot be read or a results
// file that could not be written at the end.

#include <string>
#include <vector>

// AArgs are the arguments after "--headless". Needs a QCoreApplication.
int RunHeadless(const std::vector<std::string>& AArgs);

// The text of `velmora --help`.
const char* HeadlessUsage();
