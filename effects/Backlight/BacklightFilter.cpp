/*
 * Works out the area a Backlight render covers and carries presets of the previous version over to
 * the current keys. ReadSettingsXml puts defaults under the old keys before reading, and
 * UpgradeParameters turns what stands there into the texts that Settings::Read parses.
 */
#include "effects/Backlight/BacklightFilter.h"

#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/ColorGradientData.h"

namespace didora::backlight {

Rect BacklightFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                       const ParameterMap& parameters) const
{
    const BacklightGeometry geometry(Settings::Read(parameters), referenceRect, scale, outputRect);
    // Neither rectangle need contain the other: at expand 0 the last slice is the output rectangle
    // grown by only 3, but a long drift can carry it out of A.
    return geometry.A.United(geometry.C);
}

bool BacklightFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                      QString& log) const
{
    // The defaults have to come before the base call, or they would overwrite what it reads.
    SetParameterValue(parameters, kLegacyDirection, 0.0);
    SetParameterValue(parameters, kLegacyDistance, QString());
    SetParameterValue(parameters, kLegacyColorStops, QString());
    SetParameterValue(parameters, kLegacyOpacityStops, QString());
    SetParameterValue(parameters, kLegacySmoothness, 0.0);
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
    parameters[kInPreview] = drift.ToString();

    ColorGradientData gradient;
    gradient.Clear();
    ReadGradientParameters(parameters, gradient);
    parameters[kGradient] = gradient.ToString();

    // The map's operator[] adds an absent 'RndS' with an empty value, which
    // is then copied.
    const QVariant seed = parameters[kLegacySeed];
    parameters[kRandomSeed] = seed;
}

} // namespace didora::backlight
