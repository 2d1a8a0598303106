/*
 * Answers the framework's questions about Icicles outside the pixel work: how far a render
 * rectangle must reach, and how older settings become current ones. ReadSettingsXml puts the old
 * keys into the map and UpgradeParameters then translates them.
 */
#include "effects/Icicles/IciclesFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/LightingModel.h"


namespace didora::icicles {

Rect IciclesFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                     const ParameterMap& parameters) const
{
    return IcicleReach(outputRect, Settings::Read(parameters), referenceRect, scale);
}

bool IciclesFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                    QString& log) const
{
    LightingModel::SeedLegacyKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void IciclesFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyShadowStrength, kShadowStrength);
    CopyLegacyParameter(parameters, kLegacyShadowColor, kShadowColor);
    // LegacyText reads the map before the index can add kLighting, and its text replaces any
    // lighting already there.
    parameters[kLighting] = LightingModel::LegacyText(parameters);
}

} // namespace didora::icicles
