#pragma once
// The cursors of the in-preview handles, by key. Key 1 is the tooth-shaped
// arrow drawn in tools/icons ("sharktooth", 32 x 32), its hot spot at the
// picture's centre where the tip lies. A key without an entry gives Qt's
// default cursor. Each grab point builds its own table. UI thread only.

#include <QCursor>

#include <map>

namespace didora {

class InPreviewCursors {
public:
    enum Key : int { kGrabCursor = 1 };

    InPreviewCursors();

    /// The cursor of `key`, or a default QCursor.
    QCursor Cursor(int key) const;

private:
    std::map<int, QCursor> cursors;
};

} // namespace didora
