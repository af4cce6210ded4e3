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

// The only name the module exports (everything else it holds is linked in with hidden names).
extern "C" __attribute__((visibility("default"))) int VelmoraWindowMain(int argc, char* argv[])
{
  return RunWindow(argc, argv);
}
