#pragma once

// The form's measures and fonts. The form's builders (window/layout.cpp) lay out every element
// with them; anything else the window adds should look the same.

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

// The window's outside size, frame included, and the site column's width.
inline constexpr int FormWidth = 652;
inline constexpr int FormHeight = 472;
inline constexpr int SiteColumnWidth = 249;

// The family most elements use, asked for by name; the form's constructor installs the
// substitutes that show it where it is missing.
QFont SimSun(int APointSize, bool ABold = false);

// A label that shows AText as it is, never as markup.
QLabel* PlainLabel(const QString& AText, QWidget* AParent);
