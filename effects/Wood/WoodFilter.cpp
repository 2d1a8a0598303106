#include "effects/Wood/WoodFilter.h"

namespace didora::wood {

bool WoodFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const
{
    SetParameterValue(parameters, kLegacyTile, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void WoodFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // operator[] adds an absent key with an empty value, as a read of a
    // missing old key must; the value is read before the target is made.
    const QVariant seed = parameters[kLegacySeed];
    parameters[kRandomSeed] = seed;
    const QVariant tile = parameters[kLegacyTile];
    parameters[kSeamless] = tile;
}

} // namespace didora::wood
