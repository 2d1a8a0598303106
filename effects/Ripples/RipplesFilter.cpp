/*
 * Widens the area to redraw when the water reaches past the selection, and carries settings stored
 * under legacy keys over to the current ones. ReadSettingsXml seeds the legacy keys that
 * UpgradeParameters then translates.
 */
#include "effects/Ripples/RipplesFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/LightingModel.h"
#include "surfaces/ReflectionMapSpec.h"

namespace didora::ripples {

namespace {

/// Far enough to reach every pixel of any picture.
constexpr int32_t kWholePicture = 1000000;

} // namespace

Rect RipplesFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                     const ParameterMap& parameters) const
{
    (void)referenceRect;
    (void)scale;
    Rect r = outputRect;
    // Same condition as Settings::WaterEverywhere, which WaterArea uses; change both together, or
    // the area asked for and the area covered would differ.
    if (ParameterValueAsBool(parameters, kDrawOutside) || ParameterValueAsInt(parameters, kGenerator) == kSelectionEdge)
        r.InflateXY(kWholePicture, kWholePicture);
    return r;
}

bool RipplesFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                    QString& log) const
{
    // Seeding has to precede the base call: done afterwards it would replace what was read.
    LightingModel::SeedLegacyKeys(parameters);
    SetParameterValue(parameters, kLegacyUseMap, true);
    SetParameterValue(parameters, kLegacyMapFile, QString());
    SetParameterValue(parameters, kLegacyMapStrength, 0);
    SetParameterValue(parameters, kLegacyMapBlur, 0);
    SetParameterValue(parameters, kLegacyFactoryMap, true);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void RipplesFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    parameters[kLighting] = LightingModel::LegacyText(parameters);
    ReflectionMapSpec spec;
    ReadReflectionMapSpec(parameters, kLegacyUseMap, kLegacyMapFile, kLegacyMapStrength, kLegacyMapBlur,
                          kLegacyFactoryMap, spec);
    // A strength read as 60 is written as 30. The halving starts from the legacy keys, so a
    // repeated upgrade does not halve again.
    spec.strength *= 0.5;
    parameters[kReflectionMap] = spec.ToString();
}

} // namespace didora::ripples
