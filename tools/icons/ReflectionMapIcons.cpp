// Icons of the reflection-map control's header buttons: a plus that imports a
// map and a minus that deletes one, each in a normal and a brighter active
// form. The control asks for them by these names.

#include "tools/icons/IconCatalogue.h"

#include <QPainterPath>

namespace {

const QColor kActiveInk(0xff, 0xff, 0xff);

/// A round button face with a bar across it (and a second bar for the plus).
void SignButton(QPainter& p, const QSizeF& size, const QColor& ink, bool plus)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath ring;
    ring.addEllipse(QRectF(1.0, 1.0, w - 2.0, h - 2.0));
    ring.addEllipse(QRectF(2.25, 2.25, w - 4.5, h - 4.5));
    p.setBrush(ink);
    p.drawPath(ring);
    const double bar = 2.0;
    const double arm = w * 0.28;
    p.drawRect(QRectF(w / 2.0 - arm, h / 2.0 - bar / 2.0, 2.0 * arm, bar));
    if (plus)
        p.drawRect(QRectF(w / 2.0 - bar / 2.0, h / 2.0 - arm, bar, 2.0 * arm));
}

} // namespace

DIDORA_ICON(plus_normal, "plus_normal", 16, 16)
{
    SignButton(p, size, didora::icons::IconInk(), true);
}

DIDORA_ICON(plus_active, "plus_active", 16, 16)
{
    SignButton(p, size, kActiveInk, true);
}

DIDORA_ICON(minus_normal, "minus_normal", 16, 16)
{
    SignButton(p, size, didora::icons::IconInk(), false);
}

DIDORA_ICON(minus_active, "minus_active", 16, 16)
{
    SignButton(p, size, kActiveInk, false);
}
