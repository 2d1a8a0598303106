/*
 * Works out how far glass spreads beyond a rectangle and carries older presets over to the current
 * parameters. The grown rectangle has to hold both an outside bevel and the drop shadow, or the
 * render would cut them off. For presets the order matters: ReadSettingsXml seeds the legacy keys
 * before the base class reads the text, so that UpgradeParameters, which rebuilds the lighting,
 * profile and reflection-map texts from them, finds defined values for keys the preset leaves out.
 */
#include "effects/Glass/GlassFilter.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"

#include <cmath>

namespace didora::glass {

Rect GlassFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                   const ParameterMap& parameters) const
{
    // The negated test also catches NaN, which fails every ordering comparison.
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    const Settings settings = Settings::Read(parameters);
    Rect result =
        BevelSettingsCommon::GrownByOutsideBevel(outputRect, referenceRect, scale, settings.placement, settings.width,
                                                 AdaptiveScaleFactor(kWidth), settings.smoothness);
    // Added to the bevel's growth, so the shadow is measured from the grown body.
    if (settings.dropShadowOpacity >= 1)
        result.Inflate(DropShadowReach(MultiModeValueToPixels(
            referenceRect, static_cast<float>(scale), AdaptiveScaleFactor(kShadowOffset), settings.shadowOffset)));
    return result;
}

bool GlassFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                  QString& log) const
{
    LightingModel::SeedLegacyKeys(parameters);
    SeedLegacyBevelShapeKeys(parameters);
    SeedLegacyReflectionMapKeys(parameters, kLegacyReflectionOn, kLegacyMapName, kLegacyReflectionStrength,
                                kLegacyReflectionBlur, kLegacyFactoryMap, false, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void GlassFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    parameters[kLighting] = LightingModel::LegacyText(parameters);
    parameters[kProfile] = LegacyBevelProfileText(parameters);

    ReflectionMapSpec map;
    ReadReflectionMapSpec(parameters, kLegacyReflectionOn, kLegacyMapName, kLegacyReflectionStrength,
                          kLegacyReflectionBlur, kLegacyFactoryMap, map);
    parameters[kReflectionMap] = map.ToString();
}

} // namespace didora::glass
