#pragma once
// The Lightning panel: "Basic" (the bolt's start and end points, edited by
// two handles over the preview, and the shape of the arcs) and "Glow".
//
// A change of the points while Lightning is the chosen effect makes the
// cached setting thumbnails render again. The request waits for the
// preview's next full pass (the window's second redraw step), so a handle
// drag of many moves asks once, when it settles, not once per move.

#include "ui/panels/SubFilterUI.h"

#include <functional>

namespace didora {

class LightningUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

    /// Whether a re-render of the cached thumbnails waits for the next pass.
    bool ReRenderPending() const { return reRenderPending; }
    /// Replaces what a re-render does (the navigator's
    /// ReRenderCachedSettings); for tests.
    void SetReRenderForTesting(std::function<void()> reRender) { reRenderOverride = std::move(reRender); }

private:
    void RunPendingReRender();

    bool reRenderPending = false;
    std::function<void()> reRenderOverride;
};

} // namespace didora
