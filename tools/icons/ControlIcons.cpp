// Icons of the parameter controls: the drop-down handle of list boxes, the
// marks of check boxes and radio buttons, and the open and closed marks of a
// collapsible section's header button.

#include "tools/icons/IconCatalogue.h"

#include <QPolygonF>

namespace {

/// A triangle pointing down, filling the canvas but for a half-pixel rim.
void DownTriangle(QPainter& p, const QSizeF& size, const QColor& ink)
{
    p.setBrush(ink);
    p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(0.5, 0.5), QPointF(size.width() - 0.5, 0.5),
                                             QPointF(size.width() / 2.0, size.height() - 0.5)}));
}

} // namespace

DIDORA_ICON(drop_down_handle, "drop-down-handle", 9, 6)
{
    DownTriangle(p, size, didora::icons::IconInk());
}

DIDORA_ICON(drop_down_handle_disabled, "drop-down-handle-disabled", 9, 6)
{
    DownTriangle(p, size, didora::icons::IconInkDisabled());
}

DIDORA_ICON(section_open, "section-open", 9, 9)
{
    p.setBrush(didora::icons::IconInk());
    p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(0.5, 2), QPointF(8.5, 2), QPointF(4.5, 7.5)}));
}

DIDORA_ICON(section_closed, "section-closed", 9, 9)
{
    p.setBrush(didora::icons::IconInk());
    p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(2, 0.5), QPointF(7.5, 4.5), QPointF(2, 8.5)}));
}

namespace {

/// A tick from the lower left up to the right.
void CheckMark(QPainter& p, const QColor& ink)
{
    QPen pen(ink, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(QVector<QPointF>{QPointF(2.5, 6.5), QPointF(5, 9), QPointF(9.5, 3)}));
}

void RadioDot(QPainter& p, const QSizeF& size, const QColor& ink)
{
    p.setBrush(ink);
    p.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(3, 3, -3, -3));
}

} // namespace

DIDORA_ICON(check_mark, "check-mark", 12, 12)
{
    CheckMark(p, didora::icons::IconInk());
}

DIDORA_ICON(check_mark_disabled, "check-mark-disabled", 12, 12)
{
    CheckMark(p, didora::icons::IconInkDisabled());
}

DIDORA_ICON(radio_dot, "radio-dot", 12, 12)
{
    RadioDot(p, size, didora::icons::IconInk());
}

DIDORA_ICON(radio_dot_disabled, "radio-dot-disabled", 12, 12)
{
    RadioDot(p, size, didora::icons::IconInkDisabled());
}
