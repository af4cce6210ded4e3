#pragma once

// The ten worker lines as the workers see them, and the pacing that keeps their many changes
// to one paint a frame. Main thread only: workers reach them through the synchronous hand-off.

#include <chrono>
#include <cstdint>
#include <string>

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "search/workerdisplay.h"
#include "window/readline.h"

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

private:
  QWidget* FWidget;
  QTimer* FTimer;
};

// One worker line as the worker sees it: the status line and the progress bar of its slot.
// A screen reader reads the status line by the line's name ("线程4") and its text as text,
// told of a change at most once every TellInterval however fast the worker goes.
class TWorkerLine final : public TStatusLine, public TProgressBar {
public:
  static constexpr std::chrono::milliseconds TellInterval{1000};

  void Bind(TReadLine* AStatus, QProgressBar* ABar, TFramePacer* APacer);

  void SetText(const std::string& AText) override;
  // A position beyond the maximum is kept and shown once the maximum has grown to it: the
  // worker sets the position before the maximum.
  void SetPosition(int32_t APosition) override;
  void SetMax(int32_t AMax) override;
  int32_t Max() const override;

private:
  void ShowPosition();

  TReadLine* FStatus = nullptr;
  QProgressBar* FBar = nullptr;
  TFramePacer* FPacer = nullptr;
  int32_t FPosition = 0;
  int32_t FMax = 100;
};
