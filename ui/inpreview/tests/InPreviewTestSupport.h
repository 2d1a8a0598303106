#pragma once
// What the tests of the in-preview pieces and of the effects' in-preview
// controls (in the panels' tests) share: the host's rectangles as the filter
// bridge hands them to the controls (installed for one test and restored
// afterwards), a scene with the window stand-in, synthetic mouse and hover
// events sent through the scene as a view would, and the scene painted into
// a picture at a zoom.

#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/Rect.h"
#include "ui/controls/testing/TestWindowServices.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>

#include <gtest/gtest.h>

namespace didora::testing {

/// Installs a host whose current image has `image` bounds (no current image,
/// id -1, when `noImage` is set) and whose selection bounds are `selection`
/// (unset: the image bounds, as the standalone host answers); restores the
/// previous host when it goes.
class HostRects {
public:
    HostRects(const Rect& image, std::optional<Rect> selection = std::nullopt, bool noImage = false);
    ~HostRects();
    void Set(const Rect& image, std::optional<Rect> selection = std::nullopt, bool noImage = false);

private:
    SliderScalerHost saved;
};

/// Sends scene mouse events as a view does (item lookup by scene position).
class SceneMouse {
public:
    explicit SceneMouse(QGraphicsScene& s) : scene(s) {}
    void Press(const QPointF& p, Qt::KeyboardModifiers m = Qt::NoModifier);
    void Move(const QPointF& p, Qt::KeyboardModifiers m = Qt::NoModifier);
    void Release(const QPointF& p, Qt::KeyboardModifiers m = Qt::NoModifier);
    /// A move without a button: hover enter, move and leave follow.
    void Hover(const QPointF& p);
    /// Press at `from`, a move to each of `path`, release at the last point.
    void Drag(const QPointF& from, const QList<QPointF>& path, Qt::KeyboardModifiers m = Qt::NoModifier);

private:
    void Send(QEvent::Type type, const QPointF& p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers m);
    QGraphicsScene& scene;
    QPointF pressedAt;
};

/// The part `area` of the scene painted at `zoom` screen pixels per scene
/// pixel over white, as the preview view shows it.
QImage PaintScene(QGraphicsScene& scene, const QRectF& area, double zoom);

/// Number of pixels of `image` that are not white.
int InkedPixels(const QImage& image);

} // namespace didora::testing
