#include "effects/Fire/FireFilter.h"

namespace didora {

QString FireFilter::InternalName() const
{
    return QStringLiteral("Fire");
}

Rect FireFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                  const ParameterMap& parameters) const
{
    return FireFlameBounds(outputRect, referenceRect, scale, ReadFireSettings(parameters));
}

bool FireFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const
{
    SetParameterValue(parameters, kFILegacyColorStops, QString());
    SetParameterValue(parameters, kFILegacyOpacityStops, QString());
    SetParameterValue(parameters, kFILegacySmoothness, 0.0);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void FireFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // operator[] adds an absent key with an empty value, as a read of a
    // missing old key must.
    const QVariant seed = parameters[kFILegacySeed];
    parameters[kFIRandomSeed] = seed;

    ColorGradientData gradient;
    gradient.Clear();
    ReadGradientParameters(parameters, gradient);
    parameters[kFIGradient] = gradient.ToString();
}

} // namespace didora
