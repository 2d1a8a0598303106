#include "effects/Icicles/IciclesParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"

#include <algorithm>
#include <cmath>

namespace didora::icicles {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The maximum length grows the render area: its ends are the panel's.
        SizeParameter(kMaximumLength, "Maximum Length", 39.0).Percent(0, 100).Pixels(0, 4000, 0.8, 500).Clamped(),
        // A width of 0 or less lays out no icicles (the ice band stays); the
        // noise fields keep their cells above 0 themselves.
        SizeParameter(kWidth, "Width", 41.0)
            .Percent(1, 100)
            .Pixels(10, 800, 0.8, 80)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 800)),
        IntParameter(kDensity, "Density", 48).Slider(0, 100),
        IntParameter(kPointedness, "Pointedness", 75).Slider(0, 100),
        // The icicles' lengths draw r1 from [0.6 x regularity / 100 + 0.1, 1]:
        // below -16 it reaches below 0 (under a square root), above 150 beyond
        // the maximum length the render area was grown by.
        IntParameter(kRegularity, "Icicle Regularity", 12).Slider(0, 100).Clamped(-16, 150),
        // An ice height of 0 or less draws no ice band.
        SizeParameter(kIceHeight, "Ice Height", 16.0)
            .Percent(1, 100)
            .Pixels(5, 500, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 500)),
        BoolParameter(kIceOnSelection, "Ice on entire selection", false),
        ColorParameter(kIceColor, "Ice Color", KWColor(203, 217, 227)),
        IntParameter(kOpacity, "Opacity", 20).Slider(0, 100),
        // The refraction sets the blur's sigma and with it the source's reach.
        IntParameter(kRefraction, "Refraction", 75).Slider(0, 100).Clamped(),
        SeedParameter(kRandomSeed),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(160.0, 60.0, 50.0, 80.0))
            .MinimumInclination(55),
        IntParameter(kShadowStrength, "Shadow Strength", 100).Slider(0, 100),
        ColorParameter(kShadowColor, "Shadow Color", KWColor(9, 46, 101)),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.maximumLength = in.Size(kMaximumLength);
    s.width = in.Size(kWidth);
    s.density = in.Int(kDensity);
    s.pointedness = in.Int(kPointedness);
    s.regularity = in.Int(kRegularity);
    s.iceHeight = in.Size(kIceHeight);
    s.iceOnSelection = in.Bool(kIceOnSelection);
    s.iceColor = in.Color(kIceColor);
    s.opacity = in.Int(kOpacity);
    s.refraction = in.Int(kRefraction);
    s.seed = in.Int(kRandomSeed);
    s.lighting = in.Text(kLighting);
    s.shadowStrength = in.Int(kShadowStrength);
    s.shadowColor = in.Color(kShadowColor);
    return s;
}

Rect IcicleReach(const Rect& rect, const Settings& settings, const Rect& reference, double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    const float length = MultiModeValueToPixels(reference, static_cast<float>(scale),
                                                AdaptiveScaleFactor(kMaximumLength), settings.maximumLength);
    Rect result = rect;
    if (std::isfinite(length) && length > 0.0f)
        result.bottom = static_cast<int32_t>(
            std::min<double>(double(result.bottom) + std::ceil(static_cast<double>(length)), 1073741824.0));
    return result;
}

} // namespace didora::icicles
