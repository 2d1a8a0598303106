/*
 * Works out how far a bevel outside the selection reaches and carries old presets over to the
 * current keys. ReadSettingsXml puts fallback values for the old keys into the map first, so that
 * the base class reads stored values over them; UpgradeParameters then builds the current keys
 * from what the old ones hold. The area calculation is a free function that needs settings and
 * rectangles but no filter object.
 */
#include "effects/Bevel/BevelFilter.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "image/core/Numeric.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"

#include <algorithm>
#include <cmath>

namespace didora::bevel {

Rect RenderArea(const Settings& settings, const Rect& outputRect, const Rect& referenceRect, double scale)
{
    Rect result = outputRect;
    // The negated test also catches NaN. Without the fallback, a scale of 0 would divide by zero
    // below.
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    if (settings.placement != BevelPlacementOutside || outputRect.SameSize(referenceRect.Scaled(1.0 / scale)))
        return result;
    const double s = settings.smoothness;
    const float w =
        MultiModeValueToPixels(referenceRect, static_cast<float>(scale), AdaptiveScaleFactor(kWidth), settings.width);
    // Smoothness up to 20 adds nothing. With w = 10.2 and smoothness 60, f is 0.5 and the growth
    // is 11 + ceil(5.355) + 1 = 18.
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
    LightingModel::SeedLegacyKeys(parameters);
    SetParameterValue(parameters, kLegacyFill, true);
    SeedLegacyBevelShapeKeys(parameters);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void BevelFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    parameters[kLighting] = LightingModel::LegacyText(parameters);
    parameters[kProfile] = LegacyBevelProfileText(parameters);
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyParameter(parameters, kLegacyFill, kShadeInterior);
}

} // namespace didora::bevel
