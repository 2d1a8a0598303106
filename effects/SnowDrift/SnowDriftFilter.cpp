/*
 * Ties the parameters to the effect framework. The render area comes from settings read afresh at
 * each call, and values stored under older keys reach the current ones in two steps: the keys are
 * preset before the base reader runs, and later copied across.
 */
#include "effects/SnowDrift/SnowDriftFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"

namespace didora::snowdrift {

Rect SnowDriftFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                       const ParameterMap& parameters) const
{
    return SnowDriftRenderArea(outputRect, Settings::Read(parameters), referenceRect, scale);
}

bool SnowDriftFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                      QString& log) const
{
    SetParameterValue(parameters, kLegacySeed, 0);
    SetParameterValue(parameters, kLegacyShadowStrength, 0);
    SetParameterValue(parameters, kLegacyShadowColor, QString());
    SetParameterValue(parameters, kLegacyFromBottom, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void SnowDriftFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // Each copy overwrites its target without looking at it, so a legacy key still at its preset
    // passes on 0, false or an empty text.
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyFromBottom, kFromBottom);
    CopyLegacyParameter(parameters, kLegacyShadowStrength, kShadowStrength);
    CopyLegacyParameter(parameters, kLegacyShadowColor, kShadowColor);
}

} // namespace didora::snowdrift
