/*
 * Turns pointer positions into whole-degree angles and paints them as a knob on a circle or
 * quarter circle. A left press makes the dial an event filter on the application, so the moves and
 * the release of a drag arrive in eventFilter rather than in the widget's own mouse handlers.
 * Press and filter both call the virtual UpdateAngleFromCursor, where each dial picks its pivot;
 * TurnAround then does the shared arithmetic, stores the angle and emits newRotation. Painting
 * places the knob by the stored angle, so SetAngle followed by update() moves it without a signal.
 */
#include "ui/controls/RotationCanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace didora {

namespace {

constexpr int kCanvasEdge = 55;
constexpr double kPi = 3.141592654;
constexpr float kPiFloat = 3.141592654f;

} // namespace

RotationCanvas::RotationCanvas(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kCanvasEdge, kCanvasEdge);
}

RotationCanvas::~RotationCanvas()
{
    if (dragging)
        qApp->removeEventFilter(this);
}

void RotationCanvas::TurnAround(const QPoint& pivot, const QPoint& globalPos)
{
    const QPoint centre = mapToGlobal(pivot);
    const float dx = static_cast<float>(globalPos.x() - centre.x());
    const float dy = static_cast<float>(globalPos.y() - centre.y());
    if (std::abs(dx) <= 1e-12f && std::abs(dy) <= 1e-12f)
        return;
    // Screen y grows downwards: atan2(dy, -dx) + pi runs from 0 (just above
    // the line to the right, turning counterclockwise) to 2 pi. In single
    // precision, so that the quarter turns come out whole (exactly right of
    // the pivot gives 360, exactly below 270).
    angle = static_cast<int>((std::atan2(dy, -dx) + kPiFloat) * 180.0f / kPiFloat);
    // The repaint is only scheduled here, so a receiver of newRotation that calls SetAngle still
    // decides which angle is painted.
    update();
    emit newRotation(angle);
}

void RotationCanvas::UpdateAngleFromCursor(const QPoint& globalPos)
{
    // A whole pixel, (27, 27) in the 55-pixel square, so that a pointer can lie exactly on an
    // axis.
    TurnAround(QPoint((width() - 1) / 2, (height() - 1) / 2), globalPos);
}

void RotationCanvas::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The filter lets presses through, so another button pressed while the left one is held
    // arrives here too; it turns the dial within the same drag.
    if (!dragging) {
        qApp->installEventFilter(this);
        dragging = true;
    }
    UpdateAngleFromCursor(event->globalPos());
}

bool RotationCanvas::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (!dragging)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        UpdateAngleFromCursor(static_cast<QMouseEvent*>(event)->globalPos());
        return true;
    case QEvent::MouseButtonRelease:
        // The drag is over before the last turn is reported, so receivers already see IsDragging()
        // false. The last newRotation precedes sendUndoStep, which puts the final angle in place
        // before the undo step.
        qApp->removeEventFilter(this);
        dragging = false;
        UpdateAngleFromCursor(static_cast<QMouseEvent*>(event)->globalPos());
        emit sendUndoStep();
        return true;
    default:
        return false;
    }
}

QColor RotationCanvas::PenColor() const
{
    return isEnabled() ? QColor(0xe0, 0xe0, 0xe0) : QColor(0x99, 0x99, 0x99);
}

void RotationCanvas::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PenColor(), 2));
    p.setBrush(Qt::NoBrush);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // 27 - 10 = 17 pixels, which leaves room for the knob of radius 4 around the end point.
    const int radius = width() / 2 - 10;
    p.drawEllipse(centre, radius, radius);
    const double a = angle * kPi / 180.0;
    // The sine is negated because screen y grows downwards: 90 degrees puts the knob 17 pixels
    // above the centre.
    const QPointF end = centre + radius * QPointF(std::cos(a), -std::sin(a));
    p.drawLine(centre, end);
    p.setBrush(Qt::black);
    p.drawEllipse(end, 4.0, 4.0);
    p.drawEllipse(end, 3.5, 3.5);
}

InclinationCanvas::InclinationCanvas(QWidget* parent) : RotationCanvas(parent)
{
}

InclinationCanvas::~InclinationCanvas() = default;

void InclinationCanvas::UpdateAngleFromCursor(const QPoint& globalPos)
{
    TurnAround(QPoint(12, height() - 13), globalPos);
}

void InclinationCanvas::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Light, as the direction dial: the panels are dark.
    p.setPen(QPen(PenColor(), 2));
    p.setBrush(Qt::NoBrush);
    const int w = width() - 24;
    const int h = height() - 24;
    const QPointF corner(12, 12 + h);
    // The rectangle is that of the full ellipse around the corner, twice the quarter's size;
    // drawPie counts in sixteenths of a degree, counterclockwise from the right.
    p.drawPie(QRectF(corner.x() - w, corner.y() - h, 2 * w, 2 * h), 0, 90 * 16);
    const double a = angle * kPi / 180.0;
    const QPointF end = corner + w * QPointF(std::cos(a), -std::sin(a));
    p.drawLine(corner, end);
    p.setBrush(Qt::black);
    p.drawEllipse(end, 4.0, 4.0);
    p.setBrush(Qt::white);
    p.drawEllipse(end, 3.5, 3.5);
}

} // namespace didora
