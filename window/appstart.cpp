#include "window/appstart.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/programdirs.h"

bool InstallQtTranslations(QApplication& AApp)
{
  // The window is Chinese whatever the system says; so are Qt's own texts and number formats.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* Translator = new QTranslator(&AApp);
  if (!Translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete Translator;
    return false;
  }
  return QCoreApplication::installTranslator(Translator);
}

void PrepareApplication(QApplication& AApp)
{
  InstallQtTranslations(AApp);
  // The theme's icon when installed, our own drawing otherwise.
  QApplication::setWindowIcon(
    QIcon::fromTheme(QString::fromLatin1(ProgramId), QIcon(QStringLiteral(":/pictures/velmora.svg"))));
  // Lets the desktop match the window to the package's entry.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(ProgramId));
}
