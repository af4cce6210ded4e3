#pragma once

// The ten worker lines as the workers see them, and the pacing that keeps their many changes
// to one paint a frame. Main thread only: workers reach them through the synchronous hand-off.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "search/workerdisplay.h"

class QTimer;

// Paints a widget whose children change many times a frame at most once a frame. Qt paints
// and flushes a widget on the pass of the event loop after each change; ten workers change
// their lines thousands of times a second. The first change of a frame stops the widget's
// updates, and one frame later they go on, which paints the widget once, with every child as
// it is by then. The children's state itself changes at once.
class TFramePacer {
public:
  explicit TFramePacer(QWidget* AWidget);

  // Call before a child of the widget changes.
  void Changing();
  // Runs AStep at the end of every frame in which a child changed, before the paint.
  void AtFrameEnd(std::function<void()> AStep);

private:
  QWidget* FWidget;
  QTimer* FTimer;
  std::vector<std::function<void()>> FFrameEnd;
};

// One worker line as the worker sees it: the status line and the progress bar of its slot.
// A screen reader hears the status line as the line's name and its text ("线程4：取毕"), told
// at the end of the frame in which it changed, so a fast run is heard once a frame at most.
class TWorkerLine final : public TStatusLine, public TProgressBar {
public:
  // AName is the line's name as heard ("线程4"); without one the status line is heard as its text.
  void Bind(QLabel* AStatus, QProgressBar* ABar, TFramePacer* APacer, const QString& AName = QString());

  void SetText(const std::string& AText) override;
  // A position beyond the maximum is kept and shown once the maximum has grown to it: the
  // worker sets the position before the maximum.
  void SetPosition(int32_t APosition) override;
  void SetMax(int32_t AMax) override;
  int32_t Max() const override;

private:
  void ShowPosition();
  // Gives the status line the accessible name for its current text; the change is announced.
  void Announce();

  QLabel* FStatus = nullptr;
  QProgressBar* FBar = nullptr;
  TFramePacer* FPacer = nullptr;
  QString FName;
  int32_t FPosition = 0;
  int32_t FMax = 100;
};
