#pragma once
// The generated icons and cursors of the user interface (tools/icons) by
// name: "drop-down-handle" finds ":/icons/drop-down-handle.png" and, on
// high-density screens, its "@2x" file. A name without an icon gives a null
// icon or pixmap. UI thread only.

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace didora {

QIcon UiIcon(const QString& name);
QPixmap UiPixmap(const QString& name);
/// A cursor from an icon, with its hot spot in logical pixels.
QCursor UiCursor(const QString& name, int hotX, int hotY);

} // namespace didora
