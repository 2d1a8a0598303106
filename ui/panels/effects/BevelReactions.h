#pragma once
// What the Bevel and Chrome panels keep consistent, alike in both: the bump
// controls are enabled only with a surface texture, and the bevel width's
// scaler measures the selection inside or outside as the placement says.

#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"

#include <boost/shared_ptr.hpp>

#include <QPointer>
#include <QVariant>

namespace didora {

class ParameterControl;

struct BevelReactions {
    QPointer<ParameterControl> bumpDepth;
    QPointer<ParameterControl> bumpSpacing;
    QPointer<ParameterControl> randomSeed;
    /// Shared with the bevel width slider.
    boost::shared_ptr<DistanceTransFormSliderScaler> widthScaler;

    /// 'BEbs' (surface) and 'BEty' (placement); other codes change nothing.
    void OnParameterChanged(int key, const QVariant& value);
};

} // namespace didora
