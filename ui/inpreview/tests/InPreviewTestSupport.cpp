/*
 * Replaces the slider host with fixed answers for a test, feeds hand-made mouse events straight
 * into a QGraphicsScene, and measures what the scene paints. The public mouse methods all end in
 * one private sender, which takes the press position from the last Press, so a Move or Release
 * belongs after one. PaintScene yields the white-backed picture that InkedPixels can count.
 */
#include "ui/inpreview/tests/InPreviewTestSupport.h"

#include <QStringList>

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace didora::testing {

// The previous host is copied before Set replaces it, so nested objects restore correctly in
// reverse order of construction.
HostRects::HostRects(const Rect& image, std::optional<Rect> selection, bool noImage) : saved(CurrentSliderScalerHost())
{
    Set(image, selection, noImage);
}

HostRects::~HostRects()
{
    SetSliderScalerHost(saved);
}

void HostRects::Set(const Rect& image, std::optional<Rect> maybeSelection, bool noImage)
{
    // The lambdas capture plain copies, so the host may outlive the arguments.
    const Rect selection = maybeSelection.value_or(image);
    SliderScalerHost host;
    host.currentImageId = [noImage] { return noImage ? -1 : 1; };
    host.imageBounds = [image] { return image; };
    host.selectionBounds = [selection] { return selection; };
    SetSliderScalerHost(host);
}

void SceneMouse::Send(QEvent::Type type, const QPointF& p, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers m)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(p);
    event.setScreenPos(p.toPoint());
    // The last position equals the current one: an item that works from their difference sees no
    // movement.
    event.setLastScenePos(p);
    event.setButton(button);
    event.setButtons(buttons);
    event.setButtonDownScenePos(Qt::LeftButton, pressedAt);
    event.setModifiers(m);
    event.setAccepted(false);
    QApplication::sendEvent(&scene, &event);
}

void SceneMouse::Press(const QPointF& p, Qt::KeyboardModifiers m)
{
    pressedAt = p;
    Send(QEvent::GraphicsSceneMousePress, p, Qt::LeftButton, Qt::LeftButton, m);
}

void SceneMouse::Move(const QPointF& p, Qt::KeyboardModifiers m)
{
    Send(QEvent::GraphicsSceneMouseMove, p, Qt::NoButton, Qt::LeftButton, m);
}

void SceneMouse::Release(const QPointF& p, Qt::KeyboardModifiers m)
{
    // The button set is empty because it describes the state after the release.
    Send(QEvent::GraphicsSceneMouseRelease, p, Qt::LeftButton, Qt::NoButton, m);
}

void SceneMouse::Hover(const QPointF& p)
{
    Send(QEvent::GraphicsSceneMouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

void SceneMouse::Drag(const QPointF& from, const QList<QPointF>& path, Qt::KeyboardModifiers m)
{
    Press(from, m);
    for (const QPointF& p : path)
        Move(p, m);
    Release(path.isEmpty() ? from : path.last(), m);
}

QImage PaintScene(QGraphicsScene& scene, const QRectF& area, double zoom)
{
    // Adding 0.5 rounds to the nearest pixel: width 33 at zoom 0.5 gives 16.5, hence 17.
    QImage image(int(area.width() * zoom + 0.5), int(area.height() * zoom + 0.5), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, image.width(), image.height()), area);
    return image;
}

int InkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return count;
}

} // namespace didora::testing
