#pragma once
// What the Bevel and Chrome panels share: the controls of the bevel's shape
// (width, height, smoothness, round corners, placement) and of its surface
// bumps (surface, bump depth and spacing, the bumps' seed), made alike in
// both for the same codes, and what they keep consistent: the bump controls
// are enabled only with a surface texture, and the bevel width's scaler
// measures the selection inside or outside as the placement says.

#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"
#include "ui/panels/SubFilterUI.h"

#include <boost/shared_ptr.hpp>

#include <QPointer>

namespace didora {

class BevelPanel : public SubFilterUI {
public:
    using SubFilterUI::SubFilterUI;

    /// 'BEbs' (surface) and 'BEty' (placement); other codes change nothing.
    void OnParameterChanged(int key, QVariant value) override;

protected:
    /// Width, height, smoothness, round corners and placement, appended to
    /// `page` and bound as `binding` says.
    void AddShapeControls(TabWidget* page, ControlBinding binding);
    /// Surface, bump depth, bump spacing (bound as `binding` says) and the
    /// bumps' seed `seedCode` (bound beside), appended to `page`.
    void AddSurfaceControls(TabWidget* page, ControlBinding binding, int32_t seedCode);

private:
    QPointer<ParameterControl> bumpDepth;
    QPointer<ParameterControl> bumpSpacing;
    QPointer<ParameterControl> randomSeed;
    /// Shared with the bevel width slider.
    boost::shared_ptr<DistanceTransFormSliderScaler> widthScaler;
};

} // namespace didora
