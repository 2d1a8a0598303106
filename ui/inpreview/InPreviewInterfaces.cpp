#include "ui/inpreview/InPreviewInterfaces.h"

namespace didora {

QCursor FigureCursor()
{
    return QCursor(Qt::SizeAllCursor);
}

InPreviewParameterControl::InPreviewParameterControl(int key) : ParameterControl(nullptr), QGraphicsItem(nullptr)
{
    keyList.append(key);
}

InPreviewParameterControl::~InPreviewParameterControl() = default;

QVector<int> InPreviewParameterControl::ParameterKeys() const
{
    return keyList;
}

bool InPreviewParameterControl::FollowsActivity(GraphicsItemChange change, const QVariant& value, bool active, bool& on)
{
    bool shown = false;
    if (change == ItemVisibleHasChanged)
        shown = value.toBool();
    else if (change == ItemEnabledHasChanged)
        shown = QGraphicsItem::isVisible();
    else
        return false;
    on = shown && active;
    QGraphicsItem::setAcceptHoverEvents(on);
    QGraphicsItem::setEnabled(on);
    return true;
}

} // namespace didora
