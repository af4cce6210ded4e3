#pragma once

// Where the core's byte strings become widget texts, and the check that a display step runs on
// the main thread. Main thread only.

#include <string>

#include <QString>

// The bytes as a widget shows them, read as UTF-8.
QString WidgetText(const std::string& AText);

// An address as a widget shows it: read as UTF-8, or as GB18030 where it is not UTF-8 (a link
// from a GBK page). For showing only: the address itself stays as its bytes.
QString AddressText(const std::string& AAddress);

// Workers reach the display only through the synchronous hand-off; a display step on any other
// thread is a bug that no sanitizer reports, so it stops the program.
void CheckMainThread();
