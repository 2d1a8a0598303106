#include "effects/BrushedMetal/BrushedMetalFilter.h"

namespace didora::brushedmetal {

bool BrushedMetalFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                         QString& log) const
{
    SetParameterValue(parameters, kLegacyColor, QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void BrushedMetalFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // ReadSettingsXml always seeds 'FlCl' with an empty text, so an empty
    // text means the old setting had no colour: copying it would turn the
    // metal grey.
    if (parameters.contains(kLegacyColor)) {
        const QVariant color = parameters.value(kLegacyColor);
        if (!VariantToString(color).trimmed().isEmpty())
            parameters[kColor] = color;
    }
    // operator[] adds an absent key with an empty value, as a copy of a
    // missing old key must.
    const QVariant seed = parameters[kLegacySeed];
    parameters[kRandomSeed] = seed;
}

} // namespace didora::brushedmetal
