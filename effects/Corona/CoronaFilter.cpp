/*
 * Answers questions about Corona from its parameter map without drawing: the kind of new layer,
 * the extra area a render needs, whether a render could change anything, and how older settings
 * are carried over. Settings, MaskDecision and CoronaReach do the work, and the renderer uses the
 * same three, so both sides reach matching decisions.
 */
#include "effects/Corona/CoronaFilter.h"

#include "effects/framework/RenderPreferences.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/ColorGradientData.h"
#include "engines/SaturatedRect.h"

namespace didora::corona {

int32_t CoronaFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    return ParameterValueAsBool(parameters, kMaskSelection) ? kOwnNewLayerBelow : kOwnNewLayer;
}

bool CoronaFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    // PrepareCorona passes the same five inputs to MaskDecision::For; a change to one call must be
    // made in the other too.
    const MaskDecision decision =
        MaskDecision::For(Settings::Read(*facts.parameters).maskSelection, facts.purpose,
                          RenderPreferences::Read().outputOnNewLayer, facts.applyFlag, facts.layerTransparencyIsMask);
    return (decision.cut && !facts.selectionMask) || (decision.behind && facts.Opaque());
}

Rect CoronaFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                    const ParameterMap& parameters) const
{
    // CoronaRenderArea grows the selection by the same CoronaReach.
    return InflatedSaturated(outputRect, CoronaReach(Settings::Read(parameters), referenceRect, scale));
}

bool CoronaFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                   QString& log) const
{
    PresetLegacyGradientKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void CoronaFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    UpgradeLegacyGradient(parameters, kGradient);
}

} // namespace didora::corona
