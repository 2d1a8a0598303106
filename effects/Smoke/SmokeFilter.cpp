/*
 * Connects the smoke settings to the effect framework: it answers whether a render can be skipped,
 * how far the picture grows, and how older settings are carried over. For an old setting,
 * ReadSettingsXml must run before UpgradeParameters, which copies the legacy keys onto the current
 * ones.
 */
#include "effects/Smoke/SmokeFilter.h"

namespace didora::smoke {

bool SmokeFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    // The settings are read through facts.parameters, which must not be null.
    return Settings::Read(*facts.parameters).maskSelection && !facts.selectionMask && !facts.layerTransparencyIsMask;
}

Rect SmokeFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                   const ParameterMap& parameters) const
{
    return SmokeRenderArea(outputRect, Settings::Read(parameters), referenceRect, scale);
}

bool SmokeFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                  QString& log) const
{
    // The presets come before the base read; set afterwards, they would overwrite the values just
    // loaded.
    SetParameterValue(parameters, kLegacySeed, 0);
    SetParameterValue(parameters, kLegacyPuffSize, QString());
    SetParameterValue(parameters, kLegacyStartFromBottom, false);
    SetParameterValue(parameters, kLegacyMaskSelection, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void SmokeFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // operator[] adds an absent key with an empty value, as a read of a
    // missing old key must; each source is read before its target is made.
    const std::pair<int32_t, int32_t> copies[] = {{kRandomSeed, kLegacySeed},
                                                  {kStartFromBottom, kLegacyStartFromBottom},
                                                  {kMaskSelection, kLegacyMaskSelection},
                                                  {kPuffSize, kLegacyPuffSize}};
    for (const auto& c : copies) {
        // Held as a copy, so adding the target key to the map cannot disturb it. The target is
        // overwritten even when it already has a value.
        const QVariant value = parameters[c.second];
        parameters[c.first] = value;
    }
}

} // namespace didora::smoke
