// Pictures of the installer: the maker's logo beside the pages, and the
// folder with a badge on the completion and error pages.

#include "tools/icons/IconCatalogue.h"
#include "tools/icons/MakerMark.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

/// A folder filling the lower left of a square canvas of side `s`.
void Folder(QPainter& p, qreal s, const QColor& light, const QColor& dark)
{
    // All measures are fractions of the side, so the folder scales with the canvas: at 128 it
    // spans x 7.68 to 107.52 and y 23.04 to 102.4.
    const qreal left = s * 0.06;
    const qreal right = s * 0.84;
    const qreal top = s * 0.18;
    const qreal bottom = s * 0.80;
    QPainterPath back;
    back.moveTo(left, top + s * 0.04);
    back.quadTo(left, top, left + s * 0.04, top);
    back.lineTo(left + s * 0.26, top);
    // The tab ends here: the edge slopes down by 0.07 of the side to the lower top edge of the
    // back.
    back.lineTo(left + s * 0.32, top + s * 0.07);
    back.lineTo(right - s * 0.04, top + s * 0.07);
    back.quadTo(right, top + s * 0.07, right, top + s * 0.11);
    back.lineTo(right, bottom);
    back.lineTo(left, bottom);
    back.closeSubpath();
    p.setPen(QPen(dark, s * 0.012));
    p.setBrush(dark.lighter(115));
    p.drawPath(back);

    QLinearGradient front(0, top + s * 0.14, 0, bottom);
    front.setColorAt(0, light);
    front.setColorAt(1, light.darker(118));
    QPainterPath face;
    face.moveTo(left, top + s * 0.16);
    face.lineTo(right, top + s * 0.16);
    face.lineTo(right, bottom);
    face.lineTo(left, bottom);
    face.closeSubpath();
    // Only the brush changes, so the front keeps the thin dark outline set for the back.
    p.setBrush(front);
    // The path serves just to give the bounds; the rounded rectangle is what gets painted, over
    // the lower part of the back.
    p.drawRoundedRect(face.boundingRect(), s * 0.025, s * 0.025);
}

/// A round badge at the lower right with a white mark drawn by `mark`.
template <class Mark>
void Badge(QPainter& p, qreal s, const QColor& colour, Mark mark)
{
    const QRectF circle(s * 0.52, s * 0.52, s * 0.44, s * 0.44);
    p.setPen(QPen(Qt::white, s * 0.025));
    // The highlight sits up and left of the middle. The farthest rim point is about 0.305 of the
    // side from it and the gradient radius is 0.308, so the shading reaches full colour just at
    // the rim.
    QRadialGradient fill(circle.center() - QPointF(s * 0.06, s * 0.06), circle.width() * 0.7);
    fill.setColorAt(0, colour.lighter(130));
    fill.setColorAt(1, colour);
    p.setBrush(fill);
    p.drawEllipse(circle);
    QPen pen(Qt::white, s * 0.055);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The callback receives only the circle, so it must draw with this same painter to get the
    // thick white pen set above.
    mark(circle);
}

} // namespace

namespace didora::icons {

void DrawMakerMark(QPainter& p, qreal s)
{
    // A rounded tile with a lens of three arcs: the maker's mark.
    QLinearGradient tile(0, 0, s, s);
    tile.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
    tile.setColorAt(1, QColor(0x6a, 0x3f, 0xb5));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
    const QPointF centre(s * 0.5, s * 0.5);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The radii are 0.16, 0.25 and 0.34 of the side, and the opacity falls from 255 to 195 to
        // 135 going outwards.
        const qreal r = s * (0.16 + 0.09 * i);
        QPen pen(QColor(255, 255, 255, 255 - 60 * i), s * 0.05);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, hence the factor 16. Each arc covers 260
        // degrees, leaving a gap of 100, and starts 70 degrees further round than the one inside
        // it.
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), (40 + 70 * i) * 16, 260 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, s * 0.06, s * 0.06);
}

} // namespace didora::icons

DIDORA_ICON(installer_logo, "installer-logo", 128, 128)
{
    didora::icons::DrawMakerMark(p, size.width());
}

DIDORA_ICON(install_complete, "install-complete", 128, 128)
{
    const qreal s = size.width();
    // The folder goes first because the badge overlaps its lower right corner.
    Folder(p, s, QColor(0xf4, 0xc4, 0x52), QColor(0xc8, 0x92, 0x2a));
    Badge(p, s, QColor(0x2e, 0x9e, 0x4a), [&](const QRectF& c) {
        // The tick is placed in fractions of the circle: in a 128 canvas it runs from about (81.8,
        // 95.8) through (91.3, 105.4) to (108.2, 85.7).
        p.drawPolyline(QPolygonF(QVector<QPointF>{QPointF(c.left() + c.width() * 0.27, c.top() + c.height() * 0.52),
                                                  QPointF(c.left() + c.width() * 0.44, c.top() + c.height() * 0.69),
                                                  QPointF(c.left() + c.width() * 0.74, c.top() + c.height() * 0.34)}));
    });
}

DIDORA_ICON(install_error, "install-error", 128, 128)
{
    const qreal s = size.width();
    Folder(p, s, QColor(0xc9, 0xcd, 0xd3), QColor(0x8c, 0x92, 0x9a));
    Badge(p, s, QColor(0xc8, 0x32, 0x2c), [&](const QRectF& c) {
        // The two offsets add up to the full width, which keeps the cross centred in the badge.
        const qreal a = c.width() * 0.32;
        const qreal b = c.width() * 0.68;
        p.drawLine(QPointF(c.left() + a, c.top() + a), QPointF(c.left() + b, c.top() + b));
        p.drawLine(QPointF(c.left() + b, c.top() + a), QPointF(c.left() + a, c.top() + b));
    });
}
