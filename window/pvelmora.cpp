// PVelmora, the program entry: the window, or with --headless the run without one.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "headless/headlessrun.h"
#include "window/appstart.h"
#include "window/velmora.h"

int main(int argc, char* argv[])
{
  // Options are recognised as the first argument only.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << HeadlessUsage();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) {
    // A core application needs no display, so this run works without one. A process may hold one
    // application object, hence the separate branches.
    QCoreApplication App(argc, argv);
    return RunHeadless(std::vector<std::string>(argv + 2, argv + argc));
  }
  if (argc > 1) {
    std::cerr << "velmora: unknown argument " << argv[1] << "\n\n" << HeadlessUsage();
    return 2;
  }

  QApplication App(argc, argv);
  PrepareApplication(App);
  // Declared after App, so the widgets are gone before the application is.
  TForm1 Form1;
  return RunApplication(Form1);
}
