#pragma once

// A notice on the user's desktop through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus. The call goes out without waiting for an
// answer: where there is no session bus, or no such service on it, nothing happens and nothing
// is said. Throws nothing. Main thread; the bus connection is Qt's, opened on first use.

#include <string>

struct TDesktopNotice {
  std::string AppName;
  std::string Icon;         // an icon name of the desktop's theme
  std::string DesktopEntry; // the program's desktop entry, without ".desktop"
  std::string Summary;
  std::string Body;         // one line per "\n"

  bool operator==(const TDesktopNotice&) const = default;
};

void ShowDesktopNotice(const TDesktopNotice& ANotice);
