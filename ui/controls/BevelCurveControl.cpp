/*
 * Lets the user shape a bevel profile curve with the mouse and paints the result. A press picks or
 * creates a point and sets dragMode, moves edit the curve through Move, and a release applies the
 * last position and emits curveChanged. The curve is a plain pointer that this class does not
 * delete, and null means there is nothing to edit. The points dragged, selected and before are
 * iterators into it, so they have to be reset before their point is erased.
 */
#include "ui/controls/BevelCurveControl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

constexpr int kInset = 7;
constexpr double kHitRadius = 6.0;
constexpr size_t kMaxPoints = static_cast<size_t>(BevelProfile::kMaxPoints);

bool Finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

BevelCurveControl::BevelCurveControl(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(240, 240);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

BevelCurveControl::~BevelCurveControl() = default;

void BevelCurveControl::SetCurve(BevelProfileCurve* c)
{
    // Null is accepted: the iterators then keep their old values, and the event handlers test
    // curve before using them.
    curve = c;
    // Curve positions run from 0 to 1, so -1 stands for "no parked point".
    parkedX = -1.0f;
    dragMode = Idle;
    ForgetAll();
}

BevelCurveControl::Point BevelCurveControl::None() const
{
    // The end iterator means "no point". This dereferences curve, so callers must have checked it
    // for null.
    return curve->End();
}

// Call this before erasing the point, while its iterator can still be compared.
void BevelCurveControl::Forget(Point point)
{
    if (!curve || point == None())
        return;
    if (dragged == point)
        dragged = None();
    if (selected == point)
        selected = None();
    if (before == point)
        before = None();
}

void BevelCurveControl::ForgetAll()
{
    if (!curve)
        return;
    dragged = selected = before = None();
}

QRectF BevelCurveControl::DrawingArea() const
{
    // A widget 240 pixels wide gives an area from 7 to 232, so the dots on its border are painted
    // whole.
    return QRectF(QPointF(kInset, kInset), QPointF(width() - 1 - kInset, height() - 1 - kInset));
}

QPointF BevelCurveControl::PixelOf(double x, double y) const
{
    const QRectF area = DrawingArea();
    // Height grows upwards while pixels grow downwards. At 240 by 240, (0, 0) maps to (7, 232) and
    // (1, 1) to (232, 7).
    return QPointF(area.left() + area.width() * x, area.bottom() - area.height() * y);
}

QPointF BevelCurveControl::CurveCoordinates(const QPoint& pointer) const
{
    // The inverse of PixelOf, so that a point lands under the pointer that
    // sets it; the 7-pixel rim reads as the nearest end.
    const QRectF area = DrawingArea();
    // The test avoids dividing by zero when the widget is no larger than its rim.
    const double x = area.width() > 0 ? (pointer.x() - area.left()) / area.width() : 0.0;
    const double y = area.height() > 0 ? (area.bottom() - pointer.y()) / area.height() : 0.0;
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

// The first point in curve order within reach wins, even if a later one is closer. The limit is
// inclusive: 6 pixels to the side hits, while 5 across and 4 down is about 6.4 and misses.
BevelCurveControl::Hit BevelCurveControl::HitTest(const QPoint& pointer, Point& found) const
{
    for (Point it = curve->Begin(); it != curve->End(); ++it) {
        // Kept in double: a point read from a preset may lie far outside.
        const QPointF pixel = PixelOf(it->first, it->second.y);
        const double dx = std::floor(pixel.x() + 0.5) - pointer.x();
        const double dy = std::floor(pixel.y() + 0.5) - pointer.y();
        if (std::sqrt(dx * dx + dy * dy) <= kHitRadius) {
            found = it;
            return it->first == 0.0f || it->first == 1.0f ? Hit::EndPoint : Hit::InnerPoint;
        }
    }
    found = None();
    return Hit::None;
}

bool BevelCurveControl::NearLimit(float x) const
{
    return std::abs(x - lowerLimit) <= spacing || std::abs(x - upperLimit) <= spacing;
}

void BevelCurveControl::mousePressEvent(QMouseEvent* event)
{
    if (!curve)
        return;
    // Moves and the release keep arriving here after the pointer leaves the widget, which dragging
    // a point off the curve relies on. mouseReleaseEvent gives the mouse back.
    grabMouse();
    parkedX = -1.0f;
    const QPoint pointer = event->pos();
    if (!rect().contains(pointer) || curve->curveType != CurveTypeCustom) {
        // Only custom curves can be edited. Inert makes Move ignore the rest of this drag, though
        // the release still emits curveChanged.
        dragMode = Inert;
        return;
    }
    Point hit;
    switch (HitTest(pointer, hit)) {
    case Hit::InnerPoint:
        // Remembered so that the selection has somewhere to go if the point is erased.
        before = curve->PointBefore(hit);
        dragMode = DraggingInner;
        draggedSharp = hit->second.sharp;
        dragged = selected = hit;
        break;
    case Hit::EndPoint:
        dragMode = DraggingEnd;
        dragged = selected = hit;
        break;
    case Hit::None: {
        const QPointF at = CurveCoordinates(pointer);
        const float x = static_cast<float>(at.x());
        // A full curve takes no further point, but a press close to an existing one is still let
        // through.
        if (curve->points.size() >= kMaxPoints && curve->FindPointNear(x) == None()) {
            dragMode = Inert;
            return;
        }
        const Point point = curve->SetPoint(x, BevelCurvePointValue{static_cast<float>(at.y()), false});
        dragged = selected = point;
        before = curve->PointBefore(point);
        draggedSharp = false;
        // A press above or below an end point sets that end's height; it
        // stays an end point that moves up and down only.
        dragMode = point->first == 0.0f || point->first == 1.0f ? DraggingEnd : DraggingInner;
        break;
    }
    }
    update();
}

void BevelCurveControl::mouseMoveEvent(QMouseEvent* event)
{
    Move(event->pos());
}

void BevelCurveControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Has to run before dragMode becomes Idle, or Move would drop the final position.
    Move(event->pos());
    releaseMouse();
    dragMode = Idle;
    // Only the drag ends here; selected stays, so the point keeps its larger dot.
    if (curve)
        dragged = None();
    unsetCursor();
    emit curveChanged();
}

void BevelCurveControl::Move(const QPoint& pointer)
{
    if (!curve || dragMode == Idle || dragMode == Inert)
        return;
    setCursor(Qt::DragMoveCursor);
    const bool inside = rect().contains(pointer);
    // An end point keeps following a pointer outside the widget, held to its edge. The inner max
    // keeps the clamp bounds in order when the widget has no size.
    const QPoint clamped(std::clamp(pointer.x(), 0, std::max(0, width() - 1)),
                         std::clamp(pointer.y(), 0, std::max(0, height() - 1)));
    const QPointF at = CurveCoordinates(clamped);
    const float u = static_cast<float>(at.x());
    const float w = static_cast<float>(at.y());
    if (dragMode == DraggingEnd) {
        if (dragged != None()) {
            dragged->second.y = w;
            // The height is written straight into the point, so the fit must be marked stale by
            // hand for paintEvent to redo it.
            curve->fitValid = false;
        }
    } else {
        MoveInner(pointer, inside, u, w);
    }
    update();
}

void BevelCurveControl::EraseDragged()
{
    // A copy is needed because Forget resets dragged to None.
    const Point erased = dragged;
    Forget(erased);
    // The point before stays what it was (Forget clears it only when it is
    // the erased point itself, which it never is).
    selected = before;
    curve->ErasePoint(erased);
}

// A point's position is its key, so a move erases the point and sets a new one at u. Over another
// point the dragged one is erased and that point takes its place, its height unchanged; parkedX
// records where. Dragging from 0.3 across a point at 0.5 thus leaves 0.5 standing, and once u is
// more than spacing away a new point appears with the sharpness kept in draggedSharp.
void BevelCurveControl::MoveInner(const QPoint& pointer, bool inside, float u, float w)
{
    // Keeps inner points from being set within spacing of either limit.
    if (NearLimit(u))
        return;
    const Point near = curve->FindPointNearExcept(u, dragged);
    bool passOver = false;
    if (dragged != None() && dragged != curve->Begin() && near != None()) {
        parkedX = near->first;
        selected = near;
        passOver = true;
    }
    if (inside) {
        // In a plain move parkedX is -1, so the old position is erased here before the new one is
        // set. A point already merged sits at parkedX itself and is spared.
        if (dragged != None() && std::abs(dragged->first - parkedX) > spacing && !NearLimit(parkedX))
            EraseDragged();
        if (passOver) {
            dragged = near;
        } else if (std::abs(u - parkedX) <= spacing) {
            // Still over the point the dragged one merged into.
        } else if (curve->points.size() < kMaxPoints || curve->FindPointNear(u) != None()) {
            dragged = curve->SetPoint(u, BevelCurvePointValue{w, draggedSharp});
            parkedX = -1.0f;
        }
        // Leaving by the top or bottom removes the point; leaving sideways does not. Coming back
        // inside in the same drag can set it again, since dragMode is still DraggingInner.
        selected = dragged;
    } else if (dragged != None() && !NearLimit(dragged->first) && (pointer.y() < 0 || pointer.y() > height() - 1)) {
        EraseDragged();
    }
}

void BevelCurveControl::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(isEnabled() ? Qt::white : Qt::lightGray);
    const QColor ink = isEnabled() ? Qt::black : Qt::gray;
    if (curve) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Edits only mark the fit stale, so several moves between two paints cost one fit.
        if (!curve->fitValid)
            curve->FitSegments();
        QPainterPath path;
        for (const BevelCurveRun& run : curve->runs) {
            for (const BevelCurveSegment& s : run.segments) {
                // The coefficients apply to x itself, not to the distance from x0.
                const auto y = [&s](double x) { return s.c0 + s.c1 * x + s.c2 * x * x + s.c3 * x * x * x; };
                const auto slope = [&s](double x) { return s.c1 + 2.0 * s.c2 * x + 3.0 * s.c3 * x * x; };
                const double x0 = s.x0, x1 = s.x1, third = (x1 - x0) / 3.0;
                const QPointF from = PixelOf(x0, y(x0));
                // Control points a third of the way along the end slopes reproduce a cubic
                // exactly. For y = x³ from 0 to 1 the slopes are 0 and 3, giving (1/3, 0) and
                // (2/3, 0).
                const QPointF c1 = PixelOf(x0 + third, y(x0) + third * slope(x0));
                const QPointF c2 = PixelOf(x1 - third, y(x1) - third * slope(x1));
                const QPointF to = PixelOf(x1, y(x1));
                // A piece fitted through far-off points may not be finite.
                if (!Finite(from) || !Finite(c1) || !Finite(c2) || !Finite(to))
                    continue;
                // Each piece starts afresh, so a skipped one leaves a gap instead of a false
                // joining line.
                path.moveTo(from);
                path.cubicTo(c1, c2, to);
            }
        }
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(QPen(ink, 1.0));
        p.setBrush(ink);
        for (Point it = curve->Begin(); it != curve->End(); ++it) {
            const QPointF centre = PixelOf(it->first, it->second.y);
            if (!Finite(centre))
                continue;
            const double radius = it == selected ? 3.5 : 2.5;
            p.drawEllipse(centre, radius, radius);
        }
    }
    QPainter(this).drawImage(0, 0, image);
}

} // namespace didora
