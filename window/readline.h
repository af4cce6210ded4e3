#pragma once

// A line of plain text as assistive tools read it: a static text with a name of its own
// ("线程4") or, without one, its text as its name, and its current text through the text
// interface. A line that changes many times a second (a worker's, the whole list's) tells them
// of a change at most once every interval: the first change at once, the last one once the
// interval is over, and none in between. A text longer than the line ends in "…" on screen, and
// the line's tooltip holds it whole. Main thread only.

#include <chrono>

#include <QLabel>
#include <QString>

class QTimer;

class TReadLine : public QLabel {
  Q_OBJECT

public:
  // AName: the name the line is read by, "" for its text as told last.
  TReadLine(const QString& AName, std::chrono::milliseconds AInterval, QWidget* AParent);

  // AAtOnce: tell of it now, whatever was told last and when (a change of what the line means,
  // not of a count).
  void SetText(const QString& AText, bool AAtOnce = false);
  // The text as assistive tools were last told of it.
  const QString& ToldText() const { return FTold; }
  // The text as the line shows it, cut to its room.
  QString ShownText() const;

signals:
  // Assistive tools were told that the line now says AText.
  void Told(const QString& AText);

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  bool event(QEvent* AEvent) override;

private:
  void Tell();
  QRect TextRoom() const;

  QString FName;
  QString FTold;
  QTimer* FQuiet;  // runs for an interval after each telling
  bool FPending = false;
};
