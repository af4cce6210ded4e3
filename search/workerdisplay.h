#pragma once

// One worker line of the display: a status line and a progress bar. The window implements them
// with widgets, the headless run with terminal output, tests with recorders. Called on the main
// thread only: workers reach them through the synchronous hand-off.

#include <cstdint>
#include <string>

class TStatusLine {
public:
  virtual ~TStatusLine() = default;
  virtual void SetText(const std::string& AText) = 0;
};

class TProgressBar {
public:
  virtual ~TProgressBar() = default;
  virtual void SetPosition(int32_t APosition) = 0;
  virtual void SetMax(int32_t AMax) = 0;
  virtual int32_t Max() const = 0;
};
