// The step arrows of number fields (spin boxes): up and down, and their
// disabled forms.

#include "tools/icons/IconCatalogue.h"

#include <QPolygonF>

namespace {

// Fills a triangle over the whole canvas with half a pixel left at the edges. At 7 by 4 the upward
// arrow has its base from (0.5, 3.5) to (6.5, 3.5) and its tip at (3.5, 0.5); the downward one
// mirrors it. The pen is whatever the painter already has.
void StepArrow(QPainter& p, const QSizeF& size, bool up, const QColor& ink)
{
    const double w = size.width();
    const double h = size.height();
    p.setBrush(ink);
    if (up)
        p.drawPolygon(
            QPolygonF(QVector<QPointF>{QPointF(0.5, h - 0.5), QPointF(w - 0.5, h - 0.5), QPointF(w / 2, 0.5)}));
    else
        p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(0.5, 0.5), QPointF(w - 0.5, 0.5), QPointF(w / 2, h - 0.5)}));
}

} // namespace

DIDORA_ICON(step_up, "step-up", 7, 4)
{
    StepArrow(p, size, true, didora::icons::IconInk());
}

DIDORA_ICON(step_up_disabled, "step-up-disabled", 7, 4)
{
    StepArrow(p, size, true, didora::icons::IconInkDisabled());
}

DIDORA_ICON(step_down, "step-down", 7, 4)
{
    StepArrow(p, size, false, didora::icons::IconInk());
}

DIDORA_ICON(step_down_disabled, "step-down-disabled", 7, 4)
{
    StepArrow(p, size, false, didora::icons::IconInkDisabled());
}
