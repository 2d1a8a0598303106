#pragma once
// Shows and enables an in-preview item only while its effect is the one the
// window has chosen. Inactive from construction until the window's first
// FilterModeChanged; then every FilterModeChanged makes the item
// hover-aware, enabled and visible exactly when the new effect code is the
// helper's. Items draw nothing and ignore the mouse while inactive.
//
// The helper does not own the item, and it disconnects from the window by
// itself when destroyed. UI thread only.

#include <QObject>

class QGraphicsItem;

namespace didora {

class WindowServices;

class InPreviewActivateHelper : public QObject {
    Q_OBJECT
public:
    /// Listens to `window` (may be null: then never active) for the effect
    /// `mode`; does not change the item.
    InPreviewActivateHelper(WindowServices* window, int mode, QGraphicsItem* item);
    ~InPreviewActivateHelper() override;

    bool IsActive() const { return active; }
    int Mode() const { return mode; }

public slots:
    /// active = (newMode == mode); then the item's hover acceptance, enabled
    /// state and visibility follow, in that order.
    void OnFilterModeChanged(int newMode);

private:
    WindowServices* window;
    int mode;
    bool active = false;
    QGraphicsItem* item;
};

} // namespace didora
