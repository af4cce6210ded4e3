#pragma once

// Starts the window and runs it until it closes; gives the exit code. The program loads the
// window module for it (windowloader.cpp); the bench probe, which links the window in, runs it
// directly.
int StartWindow(int argc, char* argv[]);
