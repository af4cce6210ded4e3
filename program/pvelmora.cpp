// PVelmora, the program entry: the window, or with --headless the run without one. It links Qt
// Core only; the window and the widget libraries come with the window module (StartWindow).

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <malloc.h>

#include <QCoreApplication>

#include "headless/headlessrun.h"
#include "headless/terminal.h"
#include "program/startwindow.h"

int main(int argc, char* argv[])
{
  // Every site has a worker with its client's state, buffers and pages, freed when it ends.
  // glibc would hand the freed tops of the worker threads' heaps back to the system after nearly
  // every site (and map each page over 128 KB afresh), and fault the same memory in again for
  // the next. Keep up to 4 MB free per heap, and take pages from the heaps up to 1 MB.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << HeadlessUsage();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) {
    QCoreApplication App(argc, argv);
    return RunHeadless(std::vector<std::string>(argv + 2, argv + argc));
  }
  if (argc > 1) {
    std::cerr << "velmora: unknown argument " << TerminalText(argv[1], true) << "\n\n" << HeadlessUsage();
    return 2;
  }
  return StartWindow(argc, argv);
}
