#include "window/windowmodule.h"

#include <QApplication>

#include "window/appstart.h"
#include "window/velmora.h"

int RunWindow(int argc, char* argv[])
{
  QApplication App(argc, argv);
  PrepareApplication(App);
  TForm1 Form1;
  return RunApplication(Form1);
}

// The name the program looks up; the libraries linked into the module keep their names hidden.
extern "C" __attribute__((visibility("default"))) int VelmoraWindowMain(int argc, char* argv[])
{
  return RunWindow(argc, argv);
}
