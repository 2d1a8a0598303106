// Icons of the effect switch: the handle at the right of its button, at
// rest and under the pointer.

#include "tools/icons/IconCatalogue.h"

#include <QPolygonF>

namespace {

/// A small triangle pointing down, centred in the 17 x 9 canvas.
void SwitchHandle(QPainter& p, const QColor& ink)
{
    p.setBrush(ink);
    p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(3.5, 1.5), QPointF(13.5, 1.5), QPointF(8.5, 7.5)}));
}

} // namespace

DIDORA_ICON(filter_switch_handle, "filter-switch-handle", 17, 9)
{
    SwitchHandle(p, QColor(0xc6, 0xc6, 0xc6));
}

DIDORA_ICON(filter_switch_handle_hover, "filter-switch-handle-hover", 17, 9)
{
    SwitchHandle(p, QColor(0xff, 0xff, 0xff));
}
