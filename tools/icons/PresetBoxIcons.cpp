// Icons of the embedded preset box: the disclosure button's open and closed
// marks, and the plus and minus of its command button.

#include "tools/icons/IconCatalogue.h"

#include <QPolygonF>

DIDORA_ICON(disclosure_opened, "disclosure_opened", 12, 12)
{
    p.setBrush(didora::icons::IconInk());
    p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(1.5, 3.5), QPointF(10.5, 3.5), QPointF(6, 9.5)}));
}

DIDORA_ICON(disclosure_closed, "disclosure_closed", 12, 12)
{
    p.setBrush(didora::icons::IconInk());
    p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(3.5, 1.5), QPointF(9.5, 6), QPointF(3.5, 10.5)}));
}

DIDORA_ICON(plus_minus, "plus-minus", 16, 16)
{
    p.setBrush(didora::icons::IconInk());
    // A plus above left, a minus below right.
    p.drawRect(QRectF(1, 4.25, 8, 1.5));
    p.drawRect(QRectF(4.25, 1, 1.5, 8));
    p.drawRect(QRectF(7, 12.25, 8, 1.5));
}
