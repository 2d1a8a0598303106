/*
 * Reports how far rendering reaches past the selection, and carries settings stored under old keys
 * over to the current ones. Both upgrade steps work on the parameter map in place: the old keys
 * get defaults before reading, and the upgrade then has a value to take from each.
 */
#include "effects/ReptileSkin/ReptileSkinFilter.h"

#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/LightingModel.h"

namespace didora::reptileskin {

Rect ReptileSkinFilter::ExpandRenderRect(const Rect& scaledSelectionRect, const Rect& referenceRect, double scale,
                                         const ParameterMap& parameters) const
{
    (void)scale;
    return ExpandForWholeScales(scaledSelectionRect, Settings::Read(parameters), referenceRect);
}

bool ReptileSkinFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                        QString& log) const
{
    // Defaults go in before the base reads, so values found in the XML can replace them; set
    // afterwards, they would overwrite what was read.
    SetParameterValue(parameters, kLegacyTile, false);
    SetParameterValue(parameters, kLegacyFill, 0);
    SetParameterValue(parameters, kLegacyFillColor, QString());
    LightingModel::SeedLegacyKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void ReptileSkinFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyValue(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyValue(parameters, kLegacyTile, kSeamless);

    LayerFillValue fill(QString(), true);
    ReadLegacyLayerFill(parameters, fill);
    parameters[kSkinColor] = fill.ToString();
    parameters[kLighting] = LightingModel::LegacyText(parameters);
}

} // namespace didora::reptileskin
