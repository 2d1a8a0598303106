#include "effects/Corona/CoronaFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/ColorGradientData.h"
#include "engines/SaturatedRect.h"

namespace didora::corona {

int32_t CoronaFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    return ParameterValueAsBool(parameters, kMaskSelection) ? kOwnNewLayerBelow : kOwnNewLayer;
}

Rect CoronaFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                    const ParameterMap& parameters) const
{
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
