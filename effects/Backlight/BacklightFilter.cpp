#include "effects/Backlight/BacklightFilter.h"

#include "effects/framework/LegacyParameterReaders.h"
#include "engines/ColorGradientData.h"

namespace didora {

Rect BacklightFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                       const ParameterMap& parameters) const
{
    const BacklightGeometry geometry(parameters, referenceRect, scale, outputRect);
    return geometry.A.United(geometry.C);
}

QString BacklightFilter::InternalName() const
{
    return QStringLiteral("Backlight");
}

bool BacklightFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                      QString& log) const
{
    SetParameterValue(parameters, kBacklightLegacyDirection, 0.0);
    SetParameterValue(parameters, kBacklightLegacyDistance, QString());
    SetParameterValue(parameters, kBacklightLegacyColorStops, QString());
    SetParameterValue(parameters, kBacklightLegacyOpacityStops, QString());
    SetParameterValue(parameters, kBacklightLegacySmoothness, 0.0);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void BacklightFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    DirectionDistanceValue read;
    ReadExtrudeDirectionDistance(parameters, read);
    OffsetValue drift;
    drift.direction = read.angle;
    drift.distance = read.distance;
    parameters[kBacklightInPreview] = drift.ToString();

    ColorGradientData gradient;
    gradient.Clear();
    ReadGradientParameters(parameters, gradient);
    parameters[kBacklightGradient] = gradient.ToString();

    // The map's operator[] adds an absent 'RndS' with an empty value, which
    // is then copied.
    const QVariant seed = parameters[kBacklightLegacySeed];
    parameters[kBacklightRandomSeed] = seed;
}

} // namespace didora
