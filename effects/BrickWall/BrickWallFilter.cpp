#include "effects/BrickWall/BrickWallFilter.h"

namespace didora {

QString BrickWallFilter::InternalName() const
{
    return QStringLiteral("BrickWall");
}

bool BrickWallFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                      QString& log) const
{
    SetParameterValue(parameters, kBKLegacyColor, QString());
    SetParameterValue(parameters, kBKLegacyTile, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void BrickWallFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // operator[] adds an absent key with an empty value, as a read of a
    // missing old key must.
    parameters[kBKPattern] = BrickPatternFromLegacyIndex(VariantToInt(parameters[kBKPattern]));

    // ReadSettingsXml seeds 'FlCl' with an empty text, so an empty text means
    // the old setting had no colour: copying it would turn the bricks grey.
    const QVariant color = parameters[kBKLegacyColor];
    if (!VariantToString(color).trimmed().isEmpty())
        parameters[kBKBrickColor] = color;

    parameters[kBKSurfaceDetail] = VariantToInt(parameters[kBKSurfaceDetail]) / 2;

    const QVariant tile = parameters[kBKLegacyTile];
    parameters[kBKSeamless] = tile;
    const QVariant seed = parameters[kBKLegacySeed];
    parameters[kBKRandomSeed] = seed;
}

} // namespace didora
