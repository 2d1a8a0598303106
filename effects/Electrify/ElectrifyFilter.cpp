#include "effects/Electrify/ElectrifyFilter.h"

#include "engines/SaturatedRect.h"

#include <cmath>

namespace didora::electrify {

bool ElectrifyFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    return !facts.selectionMask;
}

Rect ElectrifyFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                       const ParameterMap& parameters) const
{
    const Settings s = Settings::Read(parameters);
    const double length = ArcLength(s, referenceRect, static_cast<float>(scale));
    const double growth = std::ceil(length + 0.1 * ArcThickness(s, referenceRect) * s.glowWidth);
    // The settings are bounded, but a tiny pixel scale still makes the length
    // huge; anything beyond the int range saturates, NaN grows nothing.
    const int64_t n = growth >= 0.0 ? (growth < 2147483647.0 ? static_cast<int64_t>(growth) : 2147483647) : 0;
    return InflatedSaturated(outputRect, n);
}

void ElectrifyFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    const QVariant seed = parameters[kLegacySeed];
    parameters[kRandomSeed] = seed;
}

} // namespace didora::electrify
