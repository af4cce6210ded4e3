/*
 * Shows an empty main window and runs the event loop until it closes.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
  QApplication App(argc, argv);
  QMainWindow Window;
  Window.setWindowTitle(QStringLiteral("Velmorav1.2"));
  Window.resize(652, 472);
  Window.show();
  return App.exec();
}
