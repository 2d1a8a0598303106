#pragma once
// The keyboard of the whole program while an effect dialog is up. It filters
// the application object, so every key event passes here before it reaches
// its widget. Text fields keep their keys; elsewhere the space bar holds the
// before view, H, Z and A pick the preview's tool, ',' and '.' step through
// the factory preset tree, Ctrl+A and Ctrl+D select in the strip of images,
// Ctrl+C copies the setting and Ctrl+V (in the strip) pastes it. Control and
// Alt also reach the preview view wherever the focus is. Return and Enter in
// a field that takes typing commit that field; elsewhere they are OK. When a
// dialog box of the window closes, the window is the active one again, so
// that Escape and Return reach it without a click. It also follows whether
// the user holds a mouse button or a repeating key (InputHeld): the values
// a hand passes through while it drags a slider or a handle, or steps one
// with a held arrow key.
// UI thread only.

#include "effects/framework/parameters/ParameterMap.h"

#include <QObject>

class QKeyEvent;

namespace didora {

class FilterWindow;

class WindowKeys : public QObject {
public:
    /// Filters the application's events for `window` (which owns it) until
    /// it is destroyed.
    explicit WindowKeys(FilterWindow* window);
    ~WindowKeys() override;

    /// The setting Ctrl+C copied last (an empty map before the first).
    const ParameterMap& Clipboard() const { return clipboard; }
    /// A mouse button was down in the last mouse event delivered (sent ones
    /// too, so a release that reached no widget of ours is made good by the
    /// next move), or a key is held from its first repeat to its release.
    bool InputHeld() const { return mouseButtonHeld || keyRepeating; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    /// Sends a copy of a Control or Alt key to the preview view (its tool
    /// cursors follow them) when `receiver` is the key's first stop.
    void ForwardKeyToView(QObject* receiver, QKeyEvent* keyEvent);
    /// A dialog box over the window was hidden: once it is gone and no other
    /// window is active, the window takes the keyboard back.
    void ReactivateAfterDialog(QWidget* hidden);

    FilterWindow* window;
    ParameterMap clipboard;
    bool forwardingKeyToView = false;
    bool mouseButtonHeld = false;
    bool keyRepeating = false;
};

} // namespace didora
