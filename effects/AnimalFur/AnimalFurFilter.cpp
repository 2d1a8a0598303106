/*
 * Tells the framework how far fur may paint beyond its output rectangle, and converts old presets.
 * Reading seeds the old keys before the base reader runs; UpgradeParameters then derives the
 * present keys from them in the same map.
 */
#include "effects/AnimalFur/AnimalFurFilter.h"

#include "engines/LightingModel.h"

#include <algorithm>
#include <cmath>

namespace didora::animalfur {

Rect AnimalFurFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                       const ParameterMap& parameters) const
{
    Rect result = outputRect;
    const Settings settings = Settings::Read(parameters);
    if (settings.seamless)
        return result;
    // A length of 16.3 gives ceil 17 plus 1, so 18 pixels on each side. A length that is zero,
    // negative or NaN fails the comparison below and gives 1.
    const double length = AnimalFurHairLengthPixels(settings, referenceRect, scale);
    // Bounded so that absurd scales cannot overflow the rectangle.
    const double grow = std::ceil(length) + 1.0;
    result.Inflate(grow > 1.0 ? static_cast<int32_t>(std::min(grow, 1048576.0)) : 1);
    return result;
}

bool AnimalFurFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                      QString& log) const
{
    SetParameterValue(parameters, kLegacyLength, QString());
    SetParameterValue(parameters, kLegacyTile, false);
    SetParameterValue(parameters, kLegacyBrightness, 0.0);
    SetParameterValue(parameters, kLegacySharpness, 0.0);
    SetParameterValue(parameters, kLegacyDirection, 0.0);
    SetParameterValue(parameters, kLegacyInclination, 0.0);
    SetParameterValue(parameters, kLegacyColor, QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void AnimalFurFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    LightingModel lighting;
    lighting.SetDefaults();
    lighting.FromLegacyParameters(parameters);
    parameters[kFurLighting] = lighting.ToString();

    // operator[] on the map adds an absent key with an empty value, which is
    // what a copy of a missing old key must do.
    const QVariant length = parameters[kLegacyLength];
    // Copied through a local, so that adding the new key cannot disturb a reference to the old
    // value.
    parameters[kFurHairLength] = length;

    static const int32_t kPatterns[] = {kFurPatternOriginal, kFurPatternCheetah, kFurPatternDalmatian,
                                        kFurPatternGiraffe,  kFurPatternLeopard, kFurPatternTiger,
                                        kFurPatternZebra};
    // Old index 3 becomes Giraffe; -1 or 7 becomes Leopard. The key is overwritten with a code far
    // outside 0..6, so a second run on the same map would turn any pattern into Leopard.
    const int32_t index = VariantToInt(parameters[kFurPatternType]);
    parameters[kFurPatternType] = (index >= 0 && index <= 6) ? kPatterns[index] : kFurPatternLeopard;

    const QVariant tile = parameters[kLegacyTile];
    parameters[kFurSeamlessTile] = tile;
    const QVariant seed = parameters[kLegacySeed];
    parameters[kFurRandomSeed] = seed;
}

} // namespace didora::animalfur
