/*
 * Turns icon names into Qt icons, pixmaps and cursors, registering the icon resources on each call
 * before a path is used.
 */
#include "ui/controls/UiIcons.h"

#include "tools/icons/IconResources.h"

#include <QFile>

namespace didora {

QIcon UiIcon(const QString& name)
{
    InitIconResources();
    const QString path = IconResourcePath(name);
    // A QIcon made from a missing file's path would not be null.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap UiPixmap(const QString& name)
{
    InitIconResources();
    return QPixmap(IconResourcePath(name));
}

QCursor UiCursor(const QString& name, int hotX, int hotY)
{
    return QCursor(UiPixmap(name), hotX, hotY);
}

} // namespace didora
