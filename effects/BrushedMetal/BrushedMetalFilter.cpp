#include "effects/BrushedMetal/BrushedMetalFilter.h"

namespace didora {

QString BrushedMetalFilter::InternalName() const
{
    return QStringLiteral("BrushedMetal");
}

bool BrushedMetalFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                         QString& log) const
{
    SetParameterValue(parameters, kBMLegacyColor, QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void BrushedMetalFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // ReadSettingsXml always seeds 'FlCl' with an empty text, so an empty
    // text means the old setting had no colour: copying it would turn the
    // metal grey.
    if (parameters.contains(kBMLegacyColor)) {
        const QVariant color = parameters.value(kBMLegacyColor);
        if (!VariantToString(color).trimmed().isEmpty())
            parameters[kBMColor] = color;
    }
    // operator[] adds an absent key with an empty value, as a copy of a
    // missing old key must.
    const QVariant seed = parameters[kBMLegacySeed];
    parameters[kBMRandomSeed] = seed;
}

} // namespace didora
