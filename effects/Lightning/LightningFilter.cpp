/*
 * Stretches the render area past the image on every side and carries an older seed over when
 * stored settings are upgraded.
 */
#include "effects/Lightning/LightningFilter.h"

#include "engines/SaturatedRect.h"

namespace didora::lightning {

Rect LightningFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                       const ParameterMap& parameters) const
{
    (void)outputRect;
    (void)scale;
    (void)parameters;
    return InflatedSaturated(referenceRect, 1000000);
}

void LightningFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    parameters[kRandomSeed];
    // Copied out by value before the map is indexed again for writing.
    const QVariant seed = parameters[kLegacySeed];
    parameters[kRandomSeed] = seed;
}

} // namespace didora::lightning
