#pragma once

// What the window's program sets up on its QApplication before the window: Qt's own texts in
// Chinese, the program's icon and desktop entry name. Main thread.

class QApplication;

// Loads Qt's Chinese catalogue (qtbase_zh_CN.qm from Qt's translations folder; Debian:
// qt6-translations-l10n) into AApp, whatever the system's locale, so that Qt's own dialogs and
// buttons speak Chinese. False when the catalogue cannot be loaded: Qt's texts then stay English.
bool InstallQtTranslations(QApplication& AApp);

// InstallQtTranslations, the window icon and the desktop entry's ID.
void PrepareApplication(QApplication& AApp);
