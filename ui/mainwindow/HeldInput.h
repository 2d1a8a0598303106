#pragma once
// Whether the user holds a mouse button down, or a key that repeats, in the
// application: the values a hand passes through while it drags a slider or a
// handle, or steps one with a held arrow key. Follows every mouse and key
// event the application delivers (sent ones too): the buttons of the last
// mouse event, so that a release that reached no widget of ours is made
// good by the next move; a key from its first repeat to its release.
// UI thread only.

#include <QObject>

class QEvent;

namespace didora {

class HeldInput : public QObject {
    Q_OBJECT
public:
    /// Starts following the application's events (once; nothing without an
    /// application object).
    static void Watch();
    /// A mouse button or a repeating key is held (false before Watch).
    static bool Any();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HeldInput(QObject* parent) : QObject(parent) {}
    static HeldInput* s_watcher;
    bool m_button = false;
    bool m_repeatingKey = false;
};

} // namespace didora
