#pragma once
// The canvas of the bevel profile editor: draws the custom curve of a
// BevelProfileCurve (height 0 to 1 upwards over x 0 to 1 rightwards, 7 pixels
// inside the widget's edges) with its control points, and lets the user add,
// drag and delete points while the curve is of the custom type.
//
// A press away from every point (6 pixels) adds one there, unless the curve
// holds 25 points; a press on an inner point drags it, on an end point (x
// exactly 0 or 1) drags that end up and down only. A dragged inner point
// follows the pointer, never within 0.01 of either end; passing within 0.01
// in x of another point merges it into that point until the pointer moves on;
// dragging it out above or below the canvas deletes it, and bringing the
// pointer back with the button held puts it back. The release counts as one
// last move (a click on a point moves it to the click) and emits
// curveChanged(), whatever changed. A press that cannot drag (outside, not
// the custom type, a 26th point) is ignored until its release, which still
// emits curveChanged().
//
// The canvas edits the curve it is given (not owned) and keeps positions of
// its points: the dragged point, the selected point (drawn larger; the
// editor's check box and Delete act on it) and the point before the dragged
// one. UI thread only.

#include "surfaces/BevelProfileCurve.h"

#include <QWidget>

namespace didora {

class BevelCurveControl : public QWidget {
    Q_OBJECT
public:
    using Point = BevelProfileCurve::Point;

    /// 0 idle; 1 this press is ignored until its release; 2 dragging an end
    /// point (height only); 3 dragging an inner point.
    enum DragMode { Idle = 0, Inert = 1, DraggingEnd = 2, DraggingInner = 3 };

    explicit BevelCurveControl(QWidget* parent = nullptr);
    ~BevelCurveControl() override;

    void SetCurve(BevelProfileCurve* c);
    BevelProfileCurve* Curve() const { return curve; }
    int CurrentDragMode() const { return dragMode; }

    /// The positions the canvas keeps; the curve's End() for none.
    Point DraggedPoint() const { return dragged; }
    Point SelectedPoint() const { return selected; }
    Point PointBeforeDragged() const { return before; }
    void SetSelectedPoint(Point point) { selected = point; }
    void SetPointBefore(Point point) { before = point; }
    void SetDraggedPoint(Point point) { dragged = point; }
    /// Turns every kept position naming `point` into none (before it is erased).
    void Forget(Point point);
    /// Every kept position becomes none (before the curve's points are replaced).
    void ForgetAll();

    /// The drawing area: the widget less 7 pixels on every side, as
    /// inclusive pixel edges.
    QRectF DrawingArea() const;
    /// The pixel of a curve point.
    QPointF PixelOf(double x, double y) const;
    /// The curve coordinates (x, height) under a pointer position, each
    /// limited to 0..1.
    QPointF CurveCoordinates(const QPoint& pointer) const;

signals:
    void curveChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Hit { None, EndPoint, InnerPoint };
    /// The first point within 6 pixels of the pointer.
    Hit HitTest(const QPoint& pointer, Point& found) const;
    void Move(const QPoint& pointer);
    void MoveInner(const QPoint& pointer, bool inside, float u, float w);
    /// Erases the dragged point and selects the point before it.
    void EraseDragged();
    bool NearLimit(float x) const;
    Point None() const;

    BevelProfileCurve* curve = nullptr;
    int dragMode = Idle;
    Point dragged;
    Point selected;
    Point before;
    float parkedX = -1.0f;
    bool draggedSharp = false;
    float spacing = 0.01f;
    float lowerLimit = 0.0f;
    float upperLimit = 1.0f;
};

} // namespace didora
