#include "effects/Bevel/BevelFilter.h"

#include "effects/framework/AdaptiveScaleFactor.h"
#include "effects/framework/SizeUnits.h"
#include "engines/LightingModel.h"
#include "image/core/Numeric.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"

#include <algorithm>
#include <cmath>

namespace didora::bevel {

namespace {

void CopyLegacyValue(ParameterMap& parameters, int32_t from, int32_t to)
{
    parameters[to];
    const QVariant value = parameters[from];
    parameters[to] = value;
}

} // namespace

Rect RenderArea(const Settings& settings, const Rect& outputRect, const Rect& referenceRect, double scale)
{
    Rect result = outputRect;
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    if (settings.placement != BevelPlacementOutside || outputRect.SameSize(referenceRect.Scaled(1.0 / scale)))
        return result;
    const double s = settings.smoothness;
    const float w =
        MultiModeValueToPixels(referenceRect, static_cast<float>(scale), AdaptiveScaleFactor(kWidth), settings.width);
    const double f = Clamp01((s - 20.0) / 80.0);
    // Whole pixels each (the width's ceiling taken in float); kept within a
    // range no rectangle coordinate can overflow.
    const double grow = std::ceil(w) + std::ceil(0.35 * w * f * 3.0) + 1.0;
    result.Inflate(SaturatingToInt(std::min(grow, 1073741824.0)));
    return result;
}

Rect BevelFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                   const ParameterMap& parameters) const
{
    return RenderArea(Settings::Read(parameters), outputRect, referenceRect, scale);
}

bool BevelFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                  QString& log) const
{
    SetParameterValue(parameters, kLegacyBrightness, 0.0);
    SetParameterValue(parameters, kLegacySharpness, 0.0);
    SetParameterValue(parameters, kLegacyDirection, 0.0);
    SetParameterValue(parameters, kLegacyInclination, 0.0);
    SetParameterValue(parameters, kLegacyColor, QString());
    SetParameterValue(parameters, kLegacyFill, true);
    SetParameterValue(parameters, kLegacyCurveText, QString());
    SetParameterValue(parameters, kLegacyCurveType, 0);
    SetParameterValue(parameters, kLegacyBuiltinCurve, 0);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void BevelFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    LightingModel lighting;
    lighting.SetDefaults();
    lighting.FromLegacyParameters(parameters);
    parameters[kLighting] = lighting.ToString();

    BevelProfile profile;
    profile.Clear();
    ReadBevelShapeParameters(parameters, profile);
    parameters[kProfile] = profile.ToString();

    // The map's operator[] inserts an absent key with an empty value, so an
    // absent source is added and its empty value copied.
    CopyLegacyValue(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyValue(parameters, kLegacyFill, kShadeInterior);
}

} // namespace didora::bevel
