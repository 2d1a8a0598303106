/*
 * Answers the framework's questions about a glow around the actual drawing: which layer takes the
 * result, how far the render area grows and whether the source can be kept whole. Each answer
 * comes from the parameter map or render facts passed in, so the methods share no state. Old
 * settings go through ReadSettingsXml, which seeds the keys that UpgradeParameters turns into the
 * current ones.
 */
#include "effects/Glow/GlowFilter.h"

#include "effects/framework/RenderPreferences.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/ColorGradientData.h"
#include "engines/SaturatedRect.h"

namespace didora::glow {

int32_t GlowFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    return ParameterValueAsInt(parameters, kGlowType) == kOutsideGlow ? kOwnNewLayerBelow : kOwnNewLayer;
}

bool GlowFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    // Mirrors the flags and the early return in PrepareGlow, where the mask product is zero for
    // every pixel; a change to either condition needs the same change in the other.
    if (Settings::Read(*facts.parameters).glowType != kOutsideGlow || facts.selectionMask ||
        facts.layerTransparencyIsMask || !Rect::SameSize(facts.scaledSelectionRect, facts.scaledFilterRect))
        return false;
    const bool ownLayer = facts.purpose == 0 && RenderPreferences::Read().outputOnNewLayer > 1 && facts.applyFlag;
    return !ownLayer;
}

Rect GlowFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                  const ParameterMap& parameters) const
{
    return InflatedSaturated(outputRect, GlowReach(Settings::Read(parameters), referenceRect, scale));
}

bool GlowFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const
{
    PresetLegacyGradientKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void GlowFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    UpgradeLegacyGradient(parameters, kGradient);
}

} // namespace didora::glow
