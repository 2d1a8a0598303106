/*
 * Turns presets stored under the previous version's keys into current parameters. ReadSettingsXml
 * puts neutral values under those keys before the base reads the text, and UpgradeParameters
 * converts the same keys: plain values are copied, colours and fill modes are packed into fill
 * texts.
 */
#include "effects/Weave/WeaveFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"

namespace didora::weave {

bool WeaveFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                  QString& log) const
{
    // These must be stored before the base call, or they would overwrite what it reads. The legacy
    // seed gets no such value.
    SetParameterValue(parameters, kLegacyTile, false);
    SetParameterValue(parameters, kLegacyOrientation, 0);
    SetParameterValue(parameters, kLegacyFromImage, 0);
    SetParameterValue(parameters, kLegacyRibbon1, QString());
    SetParameterValue(parameters, kLegacyRibbon2, QString());
    SetParameterValue(parameters, kLegacyFillMode, 0);
    SetParameterValue(parameters, kLegacyFillColor, QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void WeaveFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyTile, kSeamless);
    CopyLegacyParameter(parameters, kLegacyOrientation, kOrientation);

    LayerFillValue ribbons;
    ribbons.twoColors = true;
    // Exactly 1 selects the image; 0 or another number gives solid colours.
    ribbons.mode = parameters[kLegacyFromImage].toInt() == 1 ? kLayerFillMode2 : kLayerFillMode0;
    KWColor color;
    color.FromString(parameters[kLegacyRibbon1].toString());
    ribbons.color0 = color;
    color.FromString(parameters[kLegacyRibbon2].toString());
    ribbons.color1 = color;
    parameters[kRibbonColor] = ribbons.ToString();

    LayerFillValue gaps;
    gaps.twoColors = true;
    ReadLegacyLayerFill(parameters, gaps);
    parameters[kGapFill] = gaps.ToString();
}

} // namespace didora::weave
