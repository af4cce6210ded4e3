// StartWindow for the program: loads the window module from where the program lies and runs
// its entry.

#include <iostream>
#include <string>

#include <dlfcn.h>

#include "headless/terminal.h"
#include "platform/programdirs.h"
#include "platform/programfile.h"
#include "program/startwindow.h"
#include "window/windowmodule.h"

int StartWindow(int argc, char* argv[])
{
  const std::string Dir = ProgramDir();
  if (Dir.empty()) {
    // A module found by guessing could be anyone's.
    std::cerr << "velmora: cannot tell for certain which file the program is, so its window is not loaded\n";
    return 1;
  }
  const std::string Module = WindowModuleFor(Dir);
  // Never closed: the window's libraries stay until the process ends.
  void* Handle = ::dlopen(Module.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto Entry = Handle ? reinterpret_cast<TWindowEntry>(::dlsym(Handle, WindowEntryName)) : nullptr;
  if (!Entry) {
    const char* Why = ::dlerror();
    std::cerr << "velmora: " << TerminalText("cannot load the window from " + Module + ": " + (Why ? Why : "no entry"), true)
              << '\n';
    return 1;
  }
  return Entry(argc, argv);
}
