/*
 * Compares each announced effect code with its own and switches the item on or off to match.
 */
#include "ui/inpreview/InPreviewActivateHelper.h"

#include "ui/controls/WindowServices.h"

#include <QGraphicsItem>

namespace didora {

InPreviewActivateHelper::InPreviewActivateHelper(WindowServices* w, int m, QGraphicsItem* i)
    : QObject(nullptr), window(w), mode(m), item(i)
{
    if (window)
        connect(window, &WindowServices::FilterModeChanged, this, &InPreviewActivateHelper::OnFilterModeChanged);
}

InPreviewActivateHelper::~InPreviewActivateHelper() = default;

void InPreviewActivateHelper::OnFilterModeChanged(int newMode)
{
    // Must be set before the item changes: setVisible can trigger a grab point's itemChange, which
    // reads IsActive().
    active = newMode == mode;
    if (!item)
        return;
    item->setAcceptHoverEvents(active);
    item->setEnabled(active);
    item->setVisible(active);
}

} // namespace didora
