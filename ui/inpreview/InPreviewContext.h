#pragma once
// What every in-preview control and grab point asks of the effect window at
// paint time: the preview's zoom as a divisor for screen-pixel sizes, and
// whether anything can be drawn at all. The window is reached through
// WindowServices; the image through the filter bridge's host.
//
// The window is watched: once it is gone the context answers as without
// one. UI thread only; nothing is cached, every call asks again.

#include "ui/controls/WindowServices.h"

#include <QPointer>

namespace didora {

class InPreviewContext {
public:
    /// `window` is not owned and may be null (no zoom, nothing drawable).
    explicit InPreviewContext(WindowServices* window);

    /// The preview zoom, at least 0.0001, both taken in single precision
    /// and widened: the divisor of every size given in screen pixels.
    double Zoom() const;
    /// False while the preview zoom is below 1e-7 or the host's image has
    /// no height (no image); true otherwise.
    bool CanDraw() const;

    /// The zoom as the window answers it (0 without a window).
    double RawZoom() const;
    WindowServices* Window() const { return window.data(); }

private:
    QPointer<WindowServices> window;
};

} // namespace didora
