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

} // namespace didora
