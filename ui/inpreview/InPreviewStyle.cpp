/*
 * Builds the fixed table of pens and brushes and hands out copies, so callers can rescale or shift
 * a pen without touching the table. Stored widths are in screen pixels, hence drawing code passes
 * the current zoom along.
 */
#include "ui/inpreview/InPreviewStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace didora {

namespace {

/// A pen on a solid black brush, solid line, square cap, bevel join, then
/// given its colour and width; dashed pens get the pattern (5, 5).
QPen MakePen(const QColor& colour, double width, bool dashed)
{
    QPen pen(QBrush(Qt::black, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setColor(colour);
    pen.setWidthF(width);
    // Setting a pattern also turns the pen's style from solid into Qt::CustomDashLine.
    if (dashed)
        pen.setDashPattern({5.0, 5.0});
    return pen;
}

} // namespace

InPreviewStyle::InPreviewStyle()
{
    const QColor light(180, 205, 255);
    const QColor lightShade(int(0.8 * 180), int(0.8 * 205), int(0.8 * 255)); // 144, 164, 204
    const QColor lightShadeHalf(lightShade.red() / 2, lightShade.green() / 2, lightShade.blue() / 2);
    const QColor lightHalf(light.red() / 2, light.green() / 2, light.blue() / 2); // 90, 102, 127

    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    // The end points (0, 0) and (0, 1) are fractions of the filled shape's bounding box, so the
    // shading fits a disc of whatever size the zoom calls for.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, lightShade);
    gradient.setColorAt(1.0, lightShadeHalf);
    brushes[kGrabPointBrush] = QBrush(GradientWithAlpha(gradient, 0.9f));
    gradient.setColorAt(0.0, light);
    gradient.setColorAt(1.0, lightHalf);
    brushes[kGrabPointHoverBrush] = QBrush(GradientWithAlpha(gradient, 0.9f));

    pens[kGrabPointPen] = MakePen(Qt::black, 2.0, false);
    pens[kGrabPointActivePen] = MakePen(light, 2.0, false);
    pens[kDarkDashPen] = MakePen(Qt::black, 2.0, true);
    pens[kHoveredDarkDashPen] = MakePen(lightHalf, 2.0, true);
    pens[kLightDashPen] = MakePen(light, 2.0, true);
}

QPen InPreviewStyle::Pen(int key) const
{
    const auto it = pens.find(key);
    return it == pens.end() ? QPen() : it->second;
}

QBrush InPreviewStyle::Brush(int key) const
{
    const auto it = brushes.find(key);
    return it == brushes.end() ? QBrush() : it->second;
}

QPen InPreviewStyle::ScaledPen(int key, double zoom) const
{
    QPen pen = Pen(key);
    // At zoom 4 a 2-pixel pen becomes 0.5 scene units wide. Dash lengths count in pen widths, so
    // they shrink with it. The zoom must not be 0.
    pen.setWidthF(pen.widthF() / zoom);
    return pen;
}

QGradient InPreviewStyle::GradientWithAlpha(const QGradient& source, float alpha)
{
    QGradient copy = source;
    QGradientStops stops = source.stops();
    for (QGradientStop& stop : stops)
        stop.second.setAlphaF(alpha);
    copy.setStops(stops);
    return copy;
}

void InPreviewStyle::StrokeTwoTone(QPainter& painter, const QPainterPath& path, int firstKey, int secondKey,
                                   double zoom) const
{
    QPen first = ScaledPen(firstKey, zoom);
    QPen second = ScaledPen(secondKey, zoom);
    first.setDashOffset(0.0);
    const QVector<qreal> pattern = first.dashPattern();
    // With the pattern (5, 5) the second pen starts 5 into its period of 10, at its gap, and so
    // paints its dashes over the first pen's gaps. A solid first pen has no pattern, which leaves
    // the shift at 0.
    second.setDashOffset(pattern.isEmpty() ? 0.0 : pattern.first());
    painter.strokePath(path, first);
    painter.strokePath(path, second);
}

} // namespace didora
