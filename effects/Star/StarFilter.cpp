/*
 * Connects the star's parameters to the effect framework: it finds the area to render and carries
 * settings stored under older keys into the current ones. ReadSettingsXml has to put the old keys
 * into the map before the base reader runs. UpgradeParameters folds their values into the seed,
 * the gradient and a single geometry text.
 */
#include "effects/Star/StarFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/ColorGradientData.h"

#include <algorithm>
#include <cmath>

namespace didora::star {

namespace {

/// An old angle in degrees kept to 0..360; NaN reads as 0.
double LegacyAngle(const QVariant& value)
{
    const double v = value.toDouble();
    // NaN needs its own test, because its comparisons are all false and std::clamp would hand it
    // through.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 360.0);
}

} // namespace

Rect StarFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                  const ParameterMap& parameters) const
{
    return StarRenderArea(Settings::Read(parameters), outputRect, referenceRect, scale);
}

bool StarFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const
{
    SetParameterValue(parameters, kLegacyOffsetAngle, 0.0);
    SetParameterValue(parameters, kLegacyRotation, 0.0);
    SetParameterValue(parameters, kLegacyOffsetDistance, QString());
    SetParameterValue(parameters, kLegacyRadius, QString());
    PresetLegacyGradientKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void StarFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    UpgradeLegacyGradient(parameters, kGradient);
    StarGeometry g{QString()};
    g.offsetAngle = LegacyAngle(parameters[kLegacyOffsetAngle]);
    g.offsetDistance = ParseMultiModeValue(parameters[kLegacyOffsetDistance].toString());
    g.Clamp();
    g.rotation = LegacyAngle(parameters[kLegacyRotation]);
    g.radius = ParseMultiModeValue(parameters[kLegacyRadius].toString());
    // Clamps again because rotation and radius were set after the first call; an adaptive radius
    // of 0 percent becomes 1 here.
    g.Clamp();
    parameters[kGeometry] = g.ToString();
}

} // namespace didora::star
