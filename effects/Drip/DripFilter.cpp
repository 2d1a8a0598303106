/*
 * Grows a render rectangle by the reach its settings give in pixels, and carries legacy seed and
 * lighting keys into the current ones.
 */
#include "effects/Drip/DripFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/LightingModel.h"

#include <cmath>

namespace didora::drip {

Rect DripFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                  const ParameterMap& parameters) const
{
    // The negated test also catches NaN, so NaN, 0, negatives and infinity all become 1.
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    return DripReach(outputRect, PixelLengths(Settings::Read(parameters), referenceRect, static_cast<float>(scale)));
}

bool DripFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const
{
    // Seeded before the base read, so that values from the XML land over the seeds.
    LightingModel::SeedLegacyKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void DripFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    // Replaces any lighting already stored under the current key.
    parameters[kLighting] = LightingModel::LegacyText(parameters);
}

} // namespace didora::drip
