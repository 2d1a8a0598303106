/*
 * Settles how far the rectangle to render reaches and how presets with older keys become current
 * parameters. The rectangle comes from the same Settings reader the render tasks use, so both work
 * from the same width and smoothness. ReadSettingsXml puts defaults under the old keys, and
 * UpgradeParameters builds the current values from those keys.
 */
#include "effects/Chrome/ChromeFilter.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/LightingModel.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"

namespace didora::chrome {

Rect ChromeFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                    const ParameterMap& parameters) const
{
    const Settings settings = Settings::Read(parameters);
    return BevelSettingsCommon::GrownByOutsideBevel(outputRect, referenceRect, scale, settings.placement,
                                                    settings.width, AdaptiveScaleFactor(kWidth), settings.smoothness);
}

bool ChromeFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                   QString& log) const
{
    // Seeding replaces values already in the map, so it has to come before the base reads the XML;
    // afterwards it would wipe out what was just read.
    LightingModel::SeedLegacyKeys(parameters);
    SeedLegacyBevelShapeKeys(parameters);
    SeedLegacyReflectionMapKeys(parameters, kLegacyReflectionOn, kLegacyMapName, kLegacyReflectionStrength,
                                kLegacyReflectionBlur, kLegacyFactoryMap, true, true);
    SetParameterValue(parameters, kLegacySmoothness, 0.0);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void ChromeFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    parameters[kLighting] = LightingModel::LegacyText(parameters);
    parameters[kProfile] = LegacyBevelProfileText(parameters);

    // The five old map keys are gathered in one spec and stored as text, the form Settings::Read
    // parses again.
    ReflectionMapSpec map;
    ReadReflectionMapSpec(parameters, kLegacyReflectionOn, kLegacyMapName, kLegacyReflectionStrength,
                          kLegacyReflectionBlur, kLegacyFactoryMap, map);
    parameters[kReflectionMap] = map.ToString();

    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacySmoothness, kSmoothness);
}

} // namespace didora::chrome
