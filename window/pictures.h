#pragma once

// Our own drawings (SVG, in the resource file), rendered at the size they are shown at.

#include <QIcon>
#include <QPixmap>
#include <QString>

// The picture ":/pictures/AName.svg" at ASize device-independent pixels.
QPixmap Picture(const QString& AName, QSize ASize);

// The site-list icon of index AIndex (a TSiteState value); in the Selected mode it shows the
// selected entry's icon instead. An empty icon for the indices no state uses.
QIcon StateIcon(int AIndex);
