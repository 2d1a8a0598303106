// Icons around the preview: the kinds of the notification panel (tip, warning,
// critical), the magnifying-glass cursors of the zoom tool, and the backing
// tiles of the strip of opened images (normal and selected).

#include "tools/icons/IconCatalogue.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>

namespace {

QPen RoundPen(const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

/// A round badge with a soft darker rim.
void Badge(QPainter& p, const QSizeF& size, const QColor& fill)
{
    p.setPen(QPen(fill.darker(140), 1.0));
    p.setBrush(fill);
    p.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1));
}

/// A magnifying glass whose lens centre is the cursor's hot spot (6, 5),
/// drawn black over a white halo so that it shows on any picture.
void Magnifier(QPainter& p, bool plus)
{
    const QPointF centre(6.5, 5.5);
    const double radius = 4.2;
    for (int pass = 0; pass < 2; ++pass) {
        const QColor ink = pass == 0 ? Qt::white : Qt::black;
        const double extra = pass == 0 ? 2.0 : 0.0;
        p.setBrush(Qt::NoBrush);
        p.setPen(RoundPen(ink, 1.3 + extra));
        p.drawEllipse(centre, radius, radius);
        p.setPen(RoundPen(ink, 2.4 + extra));
        p.drawLine(QPointF(9.8, 8.8), QPointF(14.2, 13.2));
        p.setPen(RoundPen(ink, 1.2 + extra * 0.5));
        p.drawLine(QPointF(4.4, 5.5), QPointF(8.6, 5.5));
        if (plus)
            p.drawLine(QPointF(6.5, 3.4), QPointF(6.5, 7.6));
    }
    // The lens itself is lightly filled so the glass reads as glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(centre, radius - 0.8, radius - 0.8);
}

/// A rounded tile filling the canvas: the backing of a strip thumbnail.
void StripTile(QPainter& p, const QSizeF& size, const QColor& top, const QColor& bottom, const QColor& rim)
{
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.setPen(QPen(rim, 1.0));
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace

DIDORA_ICON(notice_tip, "notice-tip", 32, 32)
{
    Badge(p, size, QColor(0x3b, 0x82, 0xc4));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 9.5), 2.3, 2.3);
    p.drawRoundedRect(QRectF(13.9, 13.5, 4.2, 11.5), 1.5, 1.5);
}

DIDORA_ICON(notice_warning, "notice-warning", 32, 32)
{
    QPainterPath triangle;
    triangle.moveTo(16, 2.5);
    triangle.lineTo(30.5, 28.5);
    triangle.lineTo(1.5, 28.5);
    triangle.closeSubpath();
    const QColor amber(0xf2, 0xb1, 0x2c);
    p.setPen(RoundPen(amber.darker(135), 1.5));
    p.setBrush(amber);
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x28, 0x18));
    p.drawRoundedRect(QRectF(14.2, 10, 3.6, 10.5), 1.5, 1.5);
    p.drawEllipse(QPointF(16, 24.2), 2.0, 2.0);
}

DIDORA_ICON(notice_critical, "notice-critical", 32, 32)
{
    Badge(p, size, QColor(0xcf, 0x3a, 0x2e));
    p.setPen(RoundPen(Qt::white, 3.6));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
}

DIDORA_ICON(zoom_in_cursor, "zoom-in-cursor", 16, 16)
{
    Magnifier(p, true);
}

DIDORA_ICON(zoom_out_cursor, "zoom-out-cursor", 16, 16)
{
    Magnifier(p, false);
}

DIDORA_ICON(strip_base_normal, "strip-base-normal", 64, 64)
{
    StripTile(p, size, QColor(0xe8, 0xe8, 0xe8), QColor(0xd2, 0xd2, 0xd2), QColor(0xb8, 0xb8, 0xb8));
}

DIDORA_ICON(strip_base_selected, "strip-base-selected", 64, 64)
{
    StripTile(p, size, QColor(0x7d, 0xaa, 0xe0), QColor(0x4a, 0x7f, 0xc1), QColor(0x2f, 0x5f, 0x9c));
}
