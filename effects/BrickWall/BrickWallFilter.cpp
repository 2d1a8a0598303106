#include "effects/BrickWall/BrickWallFilter.h"

namespace didora::brickwall {

bool BrickWallFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                      QString& log) const
{
    SetParameterValue(parameters, kLegacyColor, QString());
    SetParameterValue(parameters, kLegacyTile, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void BrickWallFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // operator[] adds an absent key with an empty value, as a read of a
    // missing old key must.
    parameters[kPattern] = BrickPatternFromLegacyIndex(VariantToInt(parameters[kPattern]));

    // ReadSettingsXml seeds 'FlCl' with an empty text, so an empty text means
    // the old setting had no colour: copying it would turn the bricks grey.
    const QVariant color = parameters[kLegacyColor];
    if (!VariantToString(color).trimmed().isEmpty())
        parameters[kBrickColor] = color;

    parameters[kSurfaceDetail] = VariantToInt(parameters[kSurfaceDetail]) / 2;

    const QVariant tile = parameters[kLegacyTile];
    parameters[kSeamless] = tile;
    const QVariant seed = parameters[kLegacySeed];
    parameters[kRandomSeed] = seed;
}

} // namespace didora::brickwall
