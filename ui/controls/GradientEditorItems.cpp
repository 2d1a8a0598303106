/*
 * Draws the gradient bar and its markers and turns mouse gestures into stop locations and
 * midpoints. A marker's move runs from Qt's mouse handling through setPos and itemChange into
 * Constrain, which corrects the position, stores the new value and emits PositionChanged before Qt
 * stores the position. For a stop, the receiver answers during that emit through SetBlocked, so
 * the connection has to be direct. Press, move and release share the dragging and moved flags: a
 * press clears moved, and the release reads it to decide whether to publish.
 */
#include "ui/controls/GradientEditorItems.h"

#include "engines/ColorGradientEvaluator.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

constexpr int kMaxX = 249;
constexpr int kColorRowY = 37;
constexpr int kOpacityRowY = 0;
constexpr int kBarWidth = 250;
constexpr int kBarHeight = 20;
/// 65536 / 250, truncated: the location step of one bar column.
constexpr int kColumnStep = 262;
// 65536 / 20 is 3276.8, rounded up here: a notch is about 5 percent, and the twentieth from either
// end is cut short by the clamp in wheelEvent.
constexpr fixdec kWheelStep = 3277;
/// A drag this far beyond the x range pulls the stop off.
constexpr int kPullOffMargin = 11;
/// The stepping past taken locations ends after this many tries.
constexpr int kMaxBlockedSteps = 2 * (kMaxX + 1);

const QColor& DisabledInk()
{
    static const QColor ink(0x99, 0x99, 0x99);
    return ink;
}

void DrawPoints(QPainter* p, std::initializer_list<std::pair<int, int>> rows)
{
    // Each entry: a row y and the half width of the run centred at x 5.
    for (const auto& [y, half] : rows)
        p->drawLine(5 - half, y, 5 + half, y);
}

} // namespace

// Adding 0.5 before the floor rounds halves upwards for negative values too, where a bare cast
// would truncate towards zero.
fixdec ToFixdec(double v)
{
    return static_cast<fixdec>(std::floor(v * 65536.0 + 0.5));
}

int StopX(fixdec location)
{
    return static_cast<int>(static_cast<int64_t>(kMaxX) * location / 65536);
}

// Not an exact inverse of StopX, which truncates: x 124 gives location 32636, and StopX(32636) is
// 123. Constrain therefore returns the x it placed, not one computed back from the location.
fixdec LocationOfX(double x)
{
    return ToFixdec(x / kMaxX);
}

// ---------------------------------------------------------------- the bar

ColorGradientItem::ColorGradientItem(const ColorGradient* model_) : model(model_)
{
}

QRectF ColorGradientItem::boundingRect() const
{
    return QRectF(0, 0, kBarWidth + 1, kBarHeight + 1);
}

QImage ColorGradientItem::Render() const
{
    const PixelFormat withAlpha(ColorModelRGB, 3, true);
    const PixelFormat opaque(ColorModelRGB, 3, false);
    ColorGradientEvaluator evaluator(withAlpha);
    evaluator.SetGradient(ColorGradient(*model));
    QImage image(kBarWidth, kBarHeight, QImage::Format_ARGB32_Premultiplied);
    for (int c = 0; c < kBarWidth; ++c) {
        Pixel<unsigned char> front(withAlpha);
        evaluator.EvaluateToPixel8(std::min(c * kColumnStep, 65536), front);
        if (!isEnabled())
            *front.AlphaSample() = 0;
        for (int r = 0; r < kBarHeight; ++r) {
            // Bit 2 of c ^ r flips every 4 pixels in either direction: (0, 0) gives 204, (4, 0)
            // gives 255 and (4, 4) gives 204 again.
            const unsigned char checker = ((c ^ r) & 4) == 0 ? 204 : 255;
            Pixel<unsigned char> back(opaque);
            std::fill(back.ColorSamples(), back.ColorSamples() + 3, checker);
            Pixel<unsigned char> out(opaque);
            out.CompositeOver(front, back);
            const unsigned char* s = out.ColorSamples();
            image.setPixel(c, r, qRgb(s[0], s[1], s[2]));
        }
    }
    return image;
}

void ColorGradientItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->drawImage(0, 0, Render());
}

// ------------------------------------------------------------- the strips

StopBackgroundItem::StopBackgroundItem()
{
    // Without hover events hovered would stay false and mousePressEvent would ignore every press.
    setAcceptHoverEvents(true);
}

QRectF StopBackgroundItem::boundingRect() const
{
    return QRectF(0, 0, kBarWidth, 15);
}

// Draws nothing, yet the strip can still be hit, because Qt's default shape is taken from
// boundingRect.
void StopBackgroundItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

bool StopBackgroundItem::TopmostAt(const QPointF& scenePos) const
{
    if (!scene())
        return false;
    // Descending order puts the topmost item first, so a marker lying over the strip at this point
    // makes the answer false.
    const QList<QGraphicsItem*> under = scene()->items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder);
    return !under.isEmpty() && under.first() == this;
}

void StopBackgroundItem::SetHovered(bool on)
{
    if (on == hovered)
        return;
    hovered = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StopBackgroundItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsObject::hoverEnterEvent(event);
}

void StopBackgroundItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    SetHovered(TopmostAt(event->scenePos()));
}

void StopBackgroundItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    hovered = false;
    setCursor(Qt::ArrowCursor);
}

void StopBackgroundItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // hovered holds the result of the last hover move, so a press counts only where the strip was
    // found free; ignoring the event lets Qt offer it to the items below.
    if (!hovered || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Cleared before the signal: a further press counts only after another hover move has found
    // the strip free.
    SetHovered(false);
    emit NewStopRequest(event->scenePos());
}

// ----------------------------------------------------------- stop markers

GradientStopItem::GradientStopItem(StopType type, ColorGradient* model_)
    : model(model_), stopType(type), rowY(type == ColorStopType ? kColorRowY : kOpacityRowY),
      pullOffY(type == ColorStopType ? 53 : -8)
{
    // ItemSendsGeometryChanges is what makes Qt call itemChange for a move; without it Constrain
    // would never run during a drag.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

// Once the item is in a scene, setPos passes through itemChange into Constrain, which takes the
// location anew from the pixel and emits PositionChanged. Before it joins a scene the position is
// taken as given.
void GradientStopItem::PlaceAtLocation()
{
    setPos(StopX(location), rowY);
    setZValue(location / 65536.0);
}

bool GradientStopItem::Highlighted() const
{
    return isSelected() || (midpoint && midpoint->isSelected());
}

// Sets the state a press would set, then grabs the mouse explicitly so that the following moves
// and the release reach this item. Qt needs the item to be visible in a scene for the grab.
void GradientStopItem::StartDrag()
{
    dragging = true;
    moved = false;
    emit StopSelected(this);
    grabMouse();
}

// Only x is taken from the request; y decides merely whether the stop has left its row. Every emit
// during one call carries the same old location, and nothing is emitted when the stop falls back
// to it, so a refused location must leave the model's stop at old.
QPointF GradientStopItem::Constrain(const QPointF& requested)
{
    blocked = false;
    moved = true;
    if (location == 0)
        return pos();
    const double x = requested.x();
    const bool outOfRow = stopType == ColorStopType ? requested.y() > pullOffY : requested.y() < pullOffY;
    // x 0 would give location 0, which is pinned, so the smallest x is 1 (location 263) and the
    // stop stays movable.
    double placed = x < 1 ? 1.0 : std::min(x, static_cast<double>(kMaxX));

    const fixdec old = location;
    const auto take = [&] {
        location = LocationOfX(placed);
        setZValue(location / 65536.0);
        emit PositionChanged(old, location);
    };
    take();
    // Past taken locations one pixel at a time; where every pixel within
    // reach is taken the stop stays where it was.
    int steps = 0;
    // The search goes on in the direction of the drag and turns back at the ends. Dragged right
    // with x 248 and 249 both taken, it swings between the two until the cap ends it.
    while (blocked && steps < kMaxBlockedSteps) {
        if (placed <= 1)
            placed += 1;
        else if (placed >= kMaxX)
            placed -= 1;
        else
            placed += old < location ? 1 : -1;
        ++steps;
        // blocked is not reset between tries, so the receiver has to call SetBlocked(false) for a
        // free location, or the search runs on to the cap.
        take();
    }
    QPointF result(placed, pos().y());
    if (blocked) {
        location = old;
        setZValue(location / 65536.0);
        blocked = false;
        result = pos();
    }

    // Moves outside a drag never pull a stop off. Only the markers' painting is switched off:
    // hiding the item itself would make Qt drop its mouse grab, and the drag could not bring the
    // stop back. PulledOff is emitted on a change of state, not on each move.
    if (dragging) {
        const bool out = outOfRow || x < -kPullOffMargin || x > kMaxX + kPullOffMargin;
        if (pulledOff && !out) {
            pulledOff = false;
            visibleMarker = true;
            if (midpoint)
                midpoint->SetVisibleMarker(true);
            update();
            if (midpoint)
                midpoint->update();
            emit PulledOff(this, false);
        } else if (!pulledOff && out) {
            pulledOff = true;
            visibleMarker = false;
            if (midpoint)
                midpoint->SetVisibleMarker(false);
            update();
            if (midpoint)
                midpoint->update();
            emit PulledOff(this, true);
        }
    }
    return result;
}

QVariant GradientStopItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Qt asks before storing the position, so pos() in Constrain is still the old one, and the
    // value returned here replaces the requested one.
    if (change == ItemPositionChange && scene())
        return Constrain(value.toPointF());
    return QGraphicsObject::itemChange(change, value);
}

void GradientStopItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mousePressEvent(event);
    // Qt's own handler selects on a plain left press only; this selects the stop for other presses
    // too, such as a right press.
    if (!isSelected() && scene()) {
        scene()->clearSelection();
        setSelected(true);
    }
    dragging = true;
    moved = false;
    emit StopSelected(this);
}

void GradientStopItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mouseMoveEvent(event);
}

void GradientStopItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    // Ends the explicit grab from StartDrag, which Qt does not release by itself when the button
    // goes up.
    ungrabMouse();
    dragging = false;
    if (event->button() == Qt::RightButton)
        emit StopChangeRequested(this);
    if (event->button() != Qt::LeftButton)
        return;
    // A pulled-off stop has also moved, so this test has to come first, or the stop would be
    // published instead of removed.
    if (pulledOff)
        emit StopRemoved(this);
    else if (moved)
        emit SendUpdate();
}

void GradientStopItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // Qt's default handler calls mousePressEvent, so StopSelected goes out before
    // StopChangeRequested.
    QGraphicsObject::mouseDoubleClickEvent(event);
    emit StopChangeRequested(this);
}

// Paints in layers: the frame, a black tip outline, a white one a pixel further in, and last the
// tip's fill, whose widest row lies on the frame's edge and joins the two. The fill is white when
// highlighted, otherwise black.
void GradientStopItem::PaintFrameAndTip(QPainter* p, int frameY, bool tipUp) const
{
    const bool enabled = isEnabled();
    if (enabled) {
        p->setPen(framePen);
        p->setBrush(frameBrush);
    } else {
        p->setPen(DisabledInk());
        p->setBrush(DisabledInk());
    }
    p->drawRect(QRect(0, frameY, 10, 9));

    p->setPen(enabled ? QColor(Qt::black) : DisabledInk());
    if (tipUp) {
        p->drawLine(1, 4, 5, 0);
        p->drawLine(5, 0, 9, 4);
    } else {
        p->drawLine(1, 10, 5, 14);
        p->drawLine(5, 14, 9, 10);
    }
    p->setPen(enabled ? QColor(Qt::white) : DisabledInk());
    if (tipUp) {
        p->drawLine(1, 5, 5, 1);
        p->drawLine(5, 1, 9, 5);
    } else {
        p->drawLine(1, 9, 5, 13);
        p->drawLine(5, 13, 9, 9);
    }
    p->setPen(!enabled ? DisabledInk() : Highlighted() ? QColor(Qt::white) : QColor(Qt::black));
    if (tipUp)
        DrawPoints(p, {{2, 0}, {3, 1}, {4, 2}, {5, 3}});
    else
        DrawPoints(p, {{9, 3}, {10, 2}, {11, 1}, {12, 0}});
}

ColorStopItem::ColorStopItem(const KWColor& color_, ColorGradient* model_) : GradientStopItem(ColorStopType, model_)
{
    SetColor(color_);
}

// Only renews the cached brush and pen; the caller has to ask for the repaint.
void ColorStopItem::SetColor(const KWColor& c)
{
    color = c;
    innerBrush = QBrush(color.ToQColor(), Qt::SolidPattern);
    innerPen = QPen(color.ToQColor(), 1);
}

QRectF ColorStopItem::boundingRect() const
{
    return QRectF(0, 0, 11, 15);
}

void ColorStopItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!visibleMarker)
        return;
    PaintFrameAndTip(p, 5, true);
    if (isEnabled()) {
        p->setPen(innerPen);
        p->setBrush(innerBrush);
        p->drawRect(QRect(2, 7, 6, 5));
    }
}

OpacityStopItem::OpacityStopItem(fixdec opacity_, ColorGradient* model_)
    : GradientStopItem(OpacityStopType, model_), opacity(opacity_)
{
    innerBrush = QBrush(Qt::black, Qt::SolidPattern);
    innerPen = QPen(Qt::black);
}

QRectF OpacityStopItem::boundingRect() const
{
    return QRectF(0, 0, 11, 15);
}

void OpacityStopItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!visibleMarker)
        return;
    PaintFrameAndTip(p, 0, false);
    if (isEnabled()) {
        // The black square is blended over the white frame, so full opacity shows black and zero
        // shows white; save and restore keep the painter's opacity from affecting later drawing.
        p->save();
        p->setOpacity(opacity / 65536.0);
        p->setPen(innerPen);
        p->setBrush(innerBrush);
        p->drawRect(QRect(2, 2, 6, 5));
        p->restore();
    }
}

void OpacityStopItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    // The default handler ignores the event, so accept has to follow it. For an unselected marker
    // the event stays ignored and Qt passes it on.
    QGraphicsObject::wheelEvent(event);
    if (!isSelected())
        return;
    event->accept();
    opacity = std::clamp(opacity + (event->delta() > 0 ? kWheelStep : -kWheelStep), 0, 65536);
    // The model is written before the signals, so receivers already read the new opacity; a
    // location missing from the model changes the marker alone.
    const auto stop = model->opacityStops.find(location);
    if (stop != model->opacityStops.end())
        stop->second.opacity = opacity;
    update();
    emit ValueChanged();
    emit OpacityChanged(opacity);
    emit SendUpdate();
}

// -------------------------------------------------------- midpoint markers

HalfStopItem::HalfStopItem(GradientStopItem* owner_, ColorGradient* model_)
    : owner(owner_), model(model_), rowY(owner_->Type() == ColorStopType ? kColorRowY : 4)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    // Keeps the diamond beneath the stop markers, whose z runs from 0 to 1.
    setZValue(-1);
}

QRectF HalfStopItem::boundingRect() const
{
    return QRectF(0, 0, 11, 11);
}

fixdec HalfStopItem::NextLocation() const
{
    const fixdec at = owner->Location();
    if (owner->Type() == ColorStopType) {
        if (model->colorStops.count(at) == 0)
            return 65536;
        const auto next = model->colorStops.upper_bound(at);
        return next == model->colorStops.end() ? 65536 : next->first;
    }
    if (model->opacityStops.count(at) == 0)
        return 65536;
    const auto next = model->opacityStops.upper_bound(at);
    return next == model->opacityStops.end() ? 65536 : next->first;
}

// The product needs 64 bits, since 65536 * 65536 overflows 32. With stops at 0 and 65536 and
// midpoint 32768, inside is 32768 and x is 249 / 2 truncated, 124.
void HalfStopItem::Place()
{
    const int64_t l = owner->Location();
    const int64_t n = NextLocation();
    const int64_t inside = (static_cast<int64_t>(midpoint) * (n - l)) >> 16;
    setPos(static_cast<int>(kMaxX * (l + inside) / 65536), rowY);
    update();
}

QPointF HalfStopItem::Constrain(const QPointF& requested)
{
    moved = true;
    const double x = requested.x();
    const fixdec l = owner->Location();
    const int pL = StopX(l);
    const int pN = StopX(NextLocation());
    // Keeps the diamond 5 pixels clear of both stops: between x 0 and 249 it runs from 5 to 244,
    // which gives midpoints 1316 to 64220.
    const int leftBound = static_cast<int>(owner->x() + 5);
    const double placed = x < leftBound ? leftBound : std::min(static_cast<double>(pN - 5), x);
    // Stops one pixel column apart or closer leave no room: the midpoint
    // stays as it is.
    if (pN <= pL)
        return pos();
    const double fraction = (placed - pL) / (pN - pL);
    // Needed where the stops are under 5 pixels apart: with pL 100 and pN 103 the left bound gives
    // 5/3 and the right one -2/3.
    midpoint = std::clamp(ToFixdec(fraction), 0, 65536);
    emit PositionChanged(owner, midpoint);
    return QPointF(placed, pos().y());
}

QVariant HalfStopItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Without the dragging test, Place would enter Constrain and its rounded pixel would overwrite
    // the exact midpoint.
    if (change == ItemPositionChange && scene() && dragging)
        return Constrain(value.toPointF());
    return QGraphicsObject::itemChange(change, value);
}

void HalfStopItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    dragging = true;
    // The owner's tip shows its midpoint's selection. The repaint is only scheduled here, so it
    // sees the selection that the base handler makes below.
    owner->update();
    moved = false;
    emit owner->StopSelected(owner);
    QGraphicsObject::mousePressEvent(event);
}

void HalfStopItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mouseMoveEvent(event);
}

void HalfStopItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    dragging = false;
    if (moved)
        emit SendUpdate();
    QGraphicsObject::mouseReleaseEvent(event);
}

void HalfStopItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!visibleMarker)
        return;
    const bool enabled = isEnabled();
    p->setBrush(Qt::transparent);
    p->setPen(enabled ? QColor(Qt::black) : DisabledInk());
    const QPoint diamond[] = {QPoint(5, 1), QPoint(9, 5), QPoint(5, 9), QPoint(1, 5)};
    p->drawConvexPolygon(diamond, 4);
    p->setPen(enabled ? QColor(Qt::white) : DisabledInk());
    DrawPoints(p, {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 2}, {7, 1}, {8, 0}});
}

} // namespace didora
