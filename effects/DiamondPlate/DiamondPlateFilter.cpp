/*
 * Carries settings stored under older keys over to the current ones. Reading first seeds the old
 * keys with defaults and then lets the base reader fill them in; upgrading copies the plain values
 * across and folds the separate reflection and lighting keys into one text each.
 */
#include "effects/DiamondPlate/DiamondPlateFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/LightingModel.h"

namespace didora::diamondplate {

bool DiamondPlateFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                         QString& log) const
{
    SetParameterValue(parameters, kLegacyColor, QString());
    SetParameterValue(parameters, kLegacyTile, false);
    SetParameterValue(parameters, kLegacyOrientation, 0);
    SeedLegacyReflectionMapKeys(parameters, kLegacyReflectionOn, kLegacyMapName, kLegacyReflectionStrength,
                                kLegacyReflectionBlur, kLegacyFactoryMap, true, true);
    LightingModel::SeedLegacyKeys(parameters);
    // Must come after the seeding, which replaces values already present: seeded afterwards, the
    // defaults would wipe out what was just read.
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void DiamondPlateFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyTile, kSeamless);
    CopyLegacyParameter(parameters, kLegacyColor, kMetalColor);
    CopyLegacyParameter(parameters, kLegacyOrientation, kOrientation);

    ReflectionMapSpec map;
    ReadReflectionMapSpec(parameters, kLegacyReflectionOn, kLegacyMapName, kLegacyReflectionStrength,
                          kLegacyReflectionBlur, kLegacyFactoryMap, map);
    parameters[kReflectionMap] = map.ToString();
    parameters[kLighting] = LightingModel::LegacyText(parameters);
}

} // namespace didora::diamondplate
