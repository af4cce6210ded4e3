#pragma once

// A status line with panels side by side, each a sunken plain-text field; what is left of the
// width after the last panel stays empty. Assistive tools see it as a status bar whose children
// are its panels.

#include <vector>

#include <QLabel>
#include <QWidget>

class TStatusBar : public QWidget {
  Q_OBJECT

public:
  // One panel per width in AWidths; a width of -1 makes the panel take the rest of the line.
  TStatusBar(const std::vector<int>& AWidths, bool ASizeGrip, QWidget* AParent = nullptr);

  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  QLabel* Panel(int AIndex) const { return FPanels[static_cast<size_t>(AIndex)]; }
  QString Text(int AIndex) const { return Panel(AIndex)->text(); }
  void SetText(int AIndex, const QString& AText) { Panel(AIndex)->setText(AText); }

protected:
  // The line is as high as its font's text; it gets the window's font once it is placed.
  void changeEvent(QEvent* AEvent) override;

private:
  void FitHeight();

  std::vector<QLabel*> FPanels;
};
