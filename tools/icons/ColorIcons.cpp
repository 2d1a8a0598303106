// Icons of the colour controls: the drop-down button's palette and the
// eyedropper (its menu entry and, with the hot spot at its tip in the lower
// left corner, the cursor while it picks).

#include "tools/icons/IconCatalogue.h"

#include <QPainterPath>

DIDORA_ICON(color_picker_menu, "color-picker-menu", 16, 16)
{
    const QColor colors[4] = {QColor(0xe0, 0x40, 0x40), QColor(0xf0, 0xd0, 0x40), QColor(0x40, 0xb0, 0x50),
                              QColor(0x40, 0x70, 0xe0)};
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.0));
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colors[i]);
        p.drawRect(QRectF(1.5 + (i % 2) * 7.0, 1.5 + (i / 2) * 7.0, 6.0, 6.0));
    }
}

DIDORA_ICON(eyedropper, "eyedropper", 16, 16)
{
    // Drawn along the diagonal from the tip (lower left) up to the bulb; a
    // dark outline keeps it visible as a cursor on light and dark ground.
    p.translate(0.7, 15.3);
    p.rotate(-45.0);
    QPainterPath tube;
    tube.moveTo(0.0, 0.0);
    tube.lineTo(2.0, -1.0);
    tube.lineTo(10.0, -1.0);
    tube.lineTo(10.0, 1.0);
    tube.lineTo(2.0, 1.0);
    tube.closeSubpath();
    QPainterPath collar;
    collar.addRect(QRectF(10.0, -2.8, 2.2, 5.6));
    QPainterPath bulb;
    bulb.addRoundedRect(QRectF(12.2, -2.2, 7.0, 4.4), 2.2, 2.2);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.0));
    p.setBrush(didora::icons::IconInk());
    p.drawPath(tube);
    p.drawPath(bulb);
    p.setBrush(QColor(0x70, 0x70, 0x70));
    p.drawPath(collar);
}
