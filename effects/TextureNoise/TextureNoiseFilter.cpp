/*
 * Carries settings of the previous version over to the current keys: reading prepares the map, and
 * the upgrade, which has to come after it, derives the new values from the old.
 */
#include "effects/TextureNoise/TextureNoiseFilter.h"

#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"

namespace didora::texturenoise {

bool TextureNoiseFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                         QString& log) const
{
    SetParameterValue(parameters, kLegacyTile, false);
    SetParameterValue(parameters, kLegacyRotation, 0);
    SetParameterValue(parameters, kLegacyFillMode, 0);
    SetParameterValue(parameters, kLegacyFillColor, QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void TextureNoiseFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyTile, kSeamless);
    CopyLegacyParameter(parameters, kLegacyRotation, kRotation);
    LayerFillValue fill;
    ReadLegacyLayerFill(parameters, fill);
    parameters[kColorSource] = fill.ToString();
    // Converts an index in place, so it must run once per map: index 3 becomes kDots, but kDots
    // taken as an index lies outside 0..5 and would become kSmoothFractal.
    parameters[kTexture] = TextureFromLegacyIndex(VariantToInt(parameters[kTexture]));
}

} // namespace didora::texturenoise
