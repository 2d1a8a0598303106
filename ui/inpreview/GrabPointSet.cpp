/*
 * Keeps handles in a map ordered by id and applies visibility and scene membership to each in
 * turn.
 */
#include "ui/inpreview/GrabPointSet.h"

#include "ui/inpreview/InPreviewGrabPoint.h"

#include <QGraphicsScene>

namespace didora {

void GrabPointSet::Add(InPreviewGrabPoint* point)
{
    if (point)
        points.emplace(point->Id(), point);
}

InPreviewGrabPoint* GrabPointSet::Find(int id) const
{
    const auto it = points.find(id);
    return it == points.end() ? nullptr : it->second;
}

void GrabPointSet::ShowAll()
{
    for (auto& entry : points)
        entry.second->setVisible(true);
}

void GrabPointSet::HideAll()
{
    for (auto& entry : points)
        entry.second->setVisible(false);
}

void GrabPointSet::AddToScene(QGraphicsScene* scene)
{
    if (!scene)
        return;
    for (auto& entry : points) {
        // The scene() check makes repeated calls harmless: a handle already placed stays where it
        // is, even in a different scene.
        if (!entry.second->scene())
            scene->addItem(entry.second);
    }
}

} // namespace didora
