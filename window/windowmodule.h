#pragma once

// The window as a module of its own (velmora-window.so), which the program loads only when it
// shows the window: the headless run then needs no widget library at all.

// The name under which the program looks up the module's entry.
inline const char* const WindowEntryName = "VelmoraWindowMain";

// The window's program: the QApplication, the window, its event loop; gives the exit code.
int RunWindow(int argc, char* argv[]);

// The type of the module's entry, which runs RunWindow.
using TWindowEntry = int (*)(int argc, char* argv[]);
