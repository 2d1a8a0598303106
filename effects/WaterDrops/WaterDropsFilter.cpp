/*
 * Lets settings stored under old keys load into the current ones. The old keys are filled with
 * defaults before the base reader runs, because seeding afterwards would overwrite whatever it had
 * stored there.
 */
#include "effects/WaterDrops/WaterDropsFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/LightingModel.h"

namespace didora::waterdrops {

bool WaterDropsFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                       QString& log) const
{
    SetParameterValue(parameters, kLegacyFocus, 0);
    SetParameterValue(parameters, kLegacyOpacity, 0);
    LightingModel::SeedLegacyKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void WaterDropsFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // Plain copies under new key names; only the lighting has to be built as text from several old
    // values.
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyFocus, kFocus);
    CopyLegacyParameter(parameters, kLegacyOpacity, kOpacity);
    parameters[kLighting] = LightingModel::LegacyText(parameters);
}

} // namespace didora::waterdrops
