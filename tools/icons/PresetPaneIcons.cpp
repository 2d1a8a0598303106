// The reset button of the product window's preset section: a circular arrow
// turning back, in a normal and a brighter active form.

#include "tools/icons/IconCatalogue.h"

#include <QPainterPath>

namespace {

const QColor kActiveInk(0xff, 0xff, 0xff);

void ResetArrow(QPainter& p, const QSizeF& size, const QColor& ink)
{
    const double w = size.width();
    const double h = size.height();
    const QRectF circle(3.0, 3.0, w - 6.0, h - 6.0);
    QPen pen(ink, 2.0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Three quarters of a circle, open at the top right.
    p.drawArc(circle, 60 * 16, 290 * 16);
    // The arrow head at the open end, pointing back along the circle.
    QPainterPath head;
    head.moveTo(w * 0.60, 0.5);
    head.lineTo(w * 0.98, h * 0.30);
    head.lineTo(w * 0.56, h * 0.44);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
}

} // namespace

DIDORA_ICON(filter_reset_normal, "FilterReset_Normal", 16, 16)
{
    ResetArrow(p, size, didora::icons::IconInk());
}

DIDORA_ICON(filter_reset_active, "FilterReset_Active", 16, 16)
{
    ResetArrow(p, size, kActiveInk);
}
