// The cursor of the in-preview handles: a tooth-shaped arrowhead whose tip is
// the picture's centre (the cursor's hot spot), pointing up and to the left,
// light with a dark outline so that it shows on any picture.

#include "tools/icons/IconCatalogue.h"

#include <QPainterPath>

DIDORA_ICON(sharktooth, "sharktooth", 32, 32)
{
    QPainterPath tooth;
    tooth.moveTo(16.0, 16.0);
    tooth.quadTo(25.0, 18.5, 29.5, 25.0);
    tooth.quadTo(27.5, 27.0, 25.0, 29.5);
    tooth.quadTo(18.5, 25.0, 16.0, 16.0);
    tooth.closeSubpath();
    QPen outline(QColor(20, 20, 20), 1.4);
    outline.setJoinStyle(Qt::MiterJoin);
    p.setPen(outline);
    p.setBrush(QColor(240, 240, 240));
    p.drawPath(tooth);
}
