/*
 * Prepares settings saved under the older keys: ReadSettingsXml seeds them before the base reads,
 * and UpgradeParameters carries them over to the current ones.
 */
#include "effects/Swirl/SwirlFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"

namespace didora::swirl {

bool SwirlFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                  QString& log) const
{
    // Seeding comes first, so a value that the base stores under the same key replaces the seed.
    SetParameterValue(parameters, kLegacyTile, false);
    SetParameterValue(parameters, kLegacyFillMode, 0);
    SetParameterValue(parameters, kLegacyFillColor, QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void SwirlFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyTile, kSeamless);
    LayerFillValue fill;
    ReadLegacyLayerFill(parameters, fill);
    // Overwrites whatever colour source the map already held.
    parameters[kColorSource] = fill.ToString();
}

} // namespace didora::swirl
