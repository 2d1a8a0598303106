#pragma once
// The grab points of a control by id, in ascending id order. The set refers
// to the handles and never deletes them (GrabPointOwnership does). Controls
// whose handles follow their own item's visibility (Motion Trail, Shadow)
// put them into the item's scene the first time the item is shown there
// (AddToScene), then ShowAll or HideAll. UI thread only.

#include <map>

class QGraphicsScene;

namespace didora {

class InPreviewGrabPoint;

class GrabPointSet {
public:
    /// Inserts the handle under its own id; an id already present keeps the
    /// handle it has. Null is ignored.
    void Add(InPreviewGrabPoint* point);
    /// The handle added under `id`, or null.
    InPreviewGrabPoint* Find(int id) const;
    bool IsEmpty() const { return points.empty(); }
    /// setVisible(true) / setVisible(false) on every handle, by ascending id.
    void ShowAll();
    void HideAll();
    /// Adds each handle that is in no scene yet to `scene`, by ascending id;
    /// nothing for a null scene.
    void AddToScene(QGraphicsScene* scene);

    const std::map<int, InPreviewGrabPoint*>& Points() const { return points; }

private:
    std::map<int, InPreviewGrabPoint*> points;
};

} // namespace didora
