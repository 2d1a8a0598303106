#include "ui/inpreview/InPreviewCursors.h"

#include "ui/controls/UiIcons.h"

namespace didora {

InPreviewCursors::InPreviewCursors()
{
    // A hot spot of (-1, -1) puts it at the pixmap's centre.
    cursors[kGrabCursor] = UiCursor(QStringLiteral("sharktooth"), -1, -1);
}

QCursor InPreviewCursors::Cursor(int key) const
{
    const auto it = cursors.find(key);
    return it == cursors.end() ? QCursor() : it->second;
}

} // namespace didora
