#pragma once
// The scene items of the colour gradient editor (ColorGradientControl): the
// gradient bar, the two strips that take clicks for new stops (opacity strip
// above the bar, colour strip below it), the stop markers and the midpoint
// markers. They draw themselves, turn mouse gestures into locations and
// midpoints and report them through signals; the control owns the model and
// keeps it in step.
//
// Numbers are 16.16 fixed point (65536 = 1.0) unless they are pixels. A stop
// at location L stands at x(L) = trunc(249 L / 65536), 0 to 249; the tip of a
// marker is 5 pixels right of its position, so location 0 points at the
// bar's first column (scene x 5) and 65536 at its last (scene x 254).
//
// Every marker holds a plain pointer to the control's model; midpoint markers
// read it (the next stop of their kind), opacity markers write the opacity a
// wheel notch gives. UI thread only.

#include "engines/ColorGradient.h"
#include "image/core/KWColor.h"

#include <QBrush>
#include <QGraphicsObject>
#include <QPen>

#include <cstdint>

namespace didora {

using fixdec = int32_t;

/// 0: an opacity stop; 1: a colour stop.
enum StopType { OpacityStopType = 0, ColorStopType = 1 };

/// A double as 16.16 fixed point: floor(v * 65536 + 0.5).
fixdec ToFixdec(double v);
/// The x position of a stop at `location` (0 to 249 for 0 to 65536).
int StopX(fixdec location);
/// The location of a stop at x position `x`: floor(x / 249 * 65536 + 0.5).
fixdec LocationOfX(double x);

class HalfStopItem;

/// The gradient bar: 250 x 20 pixels of the model over a grey and white
/// checkerboard; only the checkerboard while disabled.
class ColorGradientItem : public QGraphicsItem {
public:
    explicit ColorGradientItem(const ColorGradient* model);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    /// The bar's pixels as painted.
    QImage Render() const;

private:
    const ColorGradient* model;
};

/// A strip that a left press adds a stop to, where nothing above it (a
/// marker) is hit; the pointer is a pointing hand over its free part.
class StopBackgroundItem : public QGraphicsObject {
    Q_OBJECT
public:
    StopBackgroundItem();
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void NewStopRequest(QPointF pos);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    /// The topmost item under the scene point is this strip.
    bool TopmostAt(const QPointF& scenePos) const;
    void SetHovered(bool on);

    bool hovered = false;
};

/// A stop marker. A drag moves it along its row (a stop at location 0 is
/// pinned), reports every location (PositionChanged) and pulls the stop off
/// when it leaves the editor; the release publishes (SendUpdate) or deletes
/// a pulled-off stop (StopRemoved).
class GradientStopItem : public QGraphicsObject {
    Q_OBJECT
public:
    GradientStopItem(StopType type, ColorGradient* model);

    StopType Type() const { return stopType; }
    fixdec Location() const { return location; }
    void SetLocation(fixdec l) { location = l; }
    /// Places the marker at the x of its location on its row, z by location.
    void PlaceAtLocation();
    HalfStopItem* Midpoint() const { return midpoint; }
    void SetMidpoint(HalfStopItem* m) { midpoint = m; }
    bool IsPulledOff() const { return pulledOff; }
    bool IsVisibleMarker() const { return visibleMarker; }
    /// The control found the location taken: the marker looks further.
    void SetBlocked(bool on) { blocked = on; }
    /// Starts a drag without a press on the marker (a stop just made by a
    /// press on a strip).
    void StartDrag();
    /// Shows or hides the selection on the tip.
    bool Highlighted() const;

    /// The rules of a drag for a requested position; public for the tests.
    QPointF Constrain(const QPointF& requested);

signals:
    void PositionChanged(fixdec oldPos, fixdec newPos);
    void ValueChanged();
    void StopChangeRequested(GradientStopItem* item);
    void StopSelected(GradientStopItem* item);
    void PulledOff(GradientStopItem* item, bool state);
    void StopRemoved(GradientStopItem* item);
    void SendUpdate();
    void OpacityChanged(fixdec val);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    /// Frame and tip of the marker (shared by both kinds); the colour stop's
    /// tip points up, the opacity stop's down.
    void PaintFrameAndTip(QPainter* painter, int frameY, bool tipUp) const;

    ColorGradient* model;
    StopType stopType;
    int rowY;
    int pullOffY;
    bool visibleMarker = true;
    bool dragging = false;
    bool moved = false;
    bool pulledOff = false;
    bool blocked = false;
    fixdec location = 0;
    HalfStopItem* midpoint = nullptr;
    QBrush frameBrush{Qt::white};
    QPen framePen{Qt::black, 1};
    QBrush innerBrush;
    QPen innerPen;

    friend class HalfStopItem;
};

class ColorStopItem : public GradientStopItem {
    Q_OBJECT
public:
    ColorStopItem(const KWColor& color, ColorGradient* model);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    const KWColor& Color() const { return color; }
    void SetColor(const KWColor& c);

private:
    KWColor color;
};

class OpacityStopItem : public GradientStopItem {
    Q_OBJECT
public:
    OpacityStopItem(fixdec opacity, ColorGradient* model);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    fixdec Opacity() const { return opacity; }
    void SetOpacity(fixdec o) { opacity = o; }

protected:
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    fixdec opacity;
};

/// The midpoint marker of a stop: a diamond between the stop and the next
/// stop of its kind; a drag sets the midpoint, kept within 0 to 65536.
class HalfStopItem : public QGraphicsObject {
    Q_OBJECT
public:
    HalfStopItem(GradientStopItem* owner, ColorGradient* model);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    fixdec MidpointValue() const { return midpoint; }
    void SetMidpointValue(fixdec m) { midpoint = m; }
    void SetVisibleMarker(bool on) { visibleMarker = on; }
    bool IsVisibleMarker() const { return visibleMarker; }
    /// The location of the next stop of the owner's kind in the model, or
    /// 65536 when the owner is the last or not in the model.
    fixdec NextLocation() const;
    /// Places the marker from its owner's location, its midpoint and the
    /// next location.
    void Place();

    /// The rules of a drag for a requested position; public for the tests.
    QPointF Constrain(const QPointF& requested);

signals:
    void PositionChanged(GradientStopItem* stop, fixdec newPos);
    void SendUpdate();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    GradientStopItem* owner;
    ColorGradient* model;
    int rowY;
    fixdec midpoint = 32768;
    bool visibleMarker = true;
    bool dragging = false;
    bool moved = false;
};

} // namespace didora
