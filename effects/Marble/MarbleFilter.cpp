/*
 * Moves settings saved under the older seed and seamless keys to the current ones, and gives the
 * old seamless key a boolean before the text is read.
 */
#include "effects/Marble/MarbleFilter.h"

namespace didora::marble {

bool MarbleFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                   QString& log) const
{
    SetParameterValue(parameters, kLegacySeamless, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void MarbleFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    parameters[kRandomSeed];
    const QVariant seed = parameters[kLegacySeed];
    // The copy is unconditional: whatever the current key held is replaced.
    parameters[kRandomSeed] = seed;
    parameters[kSeamless];
    const QVariant seamless = parameters[kLegacySeamless];
    parameters[kSeamless] = seamless;
}

} // namespace didora::marble
