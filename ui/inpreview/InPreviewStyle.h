#pragma once
// The pens and brushes every in-preview control and every grab point draws
// with, by key. Widths are screen pixels: ScaledPen divides them by the
// preview zoom so that lines look the same at every zoom.
//
//   pen 1   black, 2 px, solid        outline of a grab point at rest; its
//                                     width also enters the grab point's
//                                     outer radius
//   pen 4   light blue, 2 px, solid   outline of a hovered or dragged grab point
//   pen 7   black, 2 px, dashed       dark half of a figure line
//   pen 8   dark blue, 2 px, dashed   dark half of a hovered figure's line
//   pen 10  light blue, 2 px, dashed  light half of a figure line
//   brush 5 grey-blue gradient, top to bottom, alpha 0.9: grab point at rest
//   brush 6 light blue gradient, top to bottom, alpha 0.9: hovered grab point
//
// Dashed pens have the pattern (5, 5) in pen widths, every pen square caps
// and bevel joins. A figure line is stroked twice along one path, the second
// time shifted by one dash, so that light and dark dashes alternate and the
// line shows on any picture (StrokeTwoTone). A key without an entry gives
// Qt's default pen or brush. Each control and grab point builds its own
// table; it never changes afterwards. UI thread only.

#include <QBrush>
#include <QGradient>
#include <QPen>

#include <map>

class QPainter;
class QPainterPath;

namespace didora {

class InPreviewStyle {
public:
    enum Key : int {
        kGrabPointPen = 1,
        kGrabPointActivePen = 4,
        kGrabPointBrush = 5,
        kGrabPointHoverBrush = 6,
        kDarkDashPen = 7,
        kHoveredDarkDashPen = 8,
        kLightDashPen = 10,
    };

    InPreviewStyle();

    /// A copy of the pen of `key` (Qt's default pen when there is none) with
    /// its width divided by `zoom`.
    QPen ScaledPen(int key, double zoom) const;
    /// The pen of `key` as built, or Qt's default pen.
    QPen Pen(int key) const;
    /// The brush of `key`, or Qt's default brush.
    QBrush Brush(int key) const;

    /// A copy of `source` (type, spread, coordinate mode, end points) whose
    /// stop colours all get the alpha `alpha`; positions unchanged.
    static QGradient GradientWithAlpha(const QGradient& source, float alpha);

    /// Strokes `path` with the pen of `firstKey` (dash offset 0) and then
    /// with the pen of `secondKey` shifted by the first pen's first dash,
    /// both scaled by `zoom`.
    void StrokeTwoTone(QPainter& painter, const QPainterPath& path, int firstKey, int secondKey, double zoom) const;

private:
    std::map<int, QPen> pens;
    std::map<int, QBrush> brushes;
};

} // namespace didora
