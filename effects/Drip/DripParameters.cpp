/*
 * Declares the effect's controls and turns a stored parameter map into the pixel distances a
 * render works with. Settings::Read pulls typed values through the table, PixelLengths scales the
 * four sizes against a reference rectangle, and DripReach uses those lengths to grow a rectangle
 * downward. The table's hard ranges and the clean-up in PixelLengths together bound the work area,
 * so loosening either affects how large a render can get.
 */
#include "effects/Drip/DripParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace didora::drip {

namespace {

/// ceil(v) as a growth in pixels, kept where no rectangle coordinate can
/// overflow (v is a finite, non-negative float).
int32_t Growth(float v)
{
    // Widened to double before rounding and limited before the cast, since converting an
    // out-of-range value to int32_t is undefined.
    return static_cast<int32_t>(std::min(std::ceil(static_cast<double>(v)), 1073741824.0));
}

} // namespace

const ParameterTable& Declarations()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static safe between threads.
    static const ParameterTable table = {
        // The lengths and the ripple width grow the work area: their upper
        // ends are the panel's. Below 0 nothing is drawn.
        SizeParameter(kDripLength, "Drip Length", 20.0).Percent(0, 100).Pixels(0, 5000, 0.8, 500).Clamped(),
        SizeParameter(kDripWidth, "Width", 20.0)
            .Percent(5, 100)
            .Pixels(2, 600, 0.8, 60)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 600)),
        IntParameter(kDensity, "Density", 33).Slider(0, 100),
        IntParameter(kTaper, "Taper", 50).Slider(0, 100),
        IntParameter(kDribble, "Dribble", 20).Slider(0, 100),
        SeedParameter(kRandomSeed),
        SizeParameter(kMeltLength, "Melt Length", 10.0).Percent(0, 100).Pixels(0, 3000, 0.8, 500).Clamped(),
        SizeParameter(kRippleWidth, "Ripple Width", 30.0)
            .Percent(1, 100)
            .Pixels(10, 800, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 800)),
        // Above 166 the melt's power turns negative and throws rows to infinity.
        IntParameter(kPooling, "Pooling", 23).Slider(0, 100).Clamped(std::numeric_limits<int32_t>::min(), 166),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(127.0, 63.0, 50.0, 60.0))
            .MinimumInclination(55),
        IntParameter(kShadowStrength, "Shadow Strength", 70).Slider(0, 100),
        ColorParameter(kShadowColor, "Shadow Color", KWColor(0, 0, 0)),
        IntParameter(kLightingCoverage, "Lighting Coverage", 70).Slider(0, 100),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    // Reading goes through the declaration table, so a key must have a row there, and its hard
    // range applies to the value returned.
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.dripLength = in.Size(kDripLength);
    // NaN and unreadable numbers parse as 0.
    s.drips = ParseMultiModeValue(in.Text(kDripWidth)).value > 0.0;
    // Read even when drips is false; PixelLengths then ignores it and uses 0.
    s.dripWidth = in.Size(kDripWidth);
    s.density = in.Int(kDensity);
    s.taper = in.Int(kTaper);
    s.dribble = in.Int(kDribble);
    s.seed = in.Int(kRandomSeed);
    s.meltLength = in.Size(kMeltLength);
    s.rippleWidth = in.Size(kRippleWidth);
    s.pooling = in.Int(kPooling);
    s.lighting = in.Text(kLighting);
    s.shadowStrength = in.Int(kShadowStrength);
    s.shadowColor = in.Color(kShadowColor);
    s.coverage = in.Int(kLightingCoverage);
    return s;
}

Lengths PixelLengths(const Settings& settings, const Rect& reference, float scale)
{
    Lengths l;
    // Each size passes its own key to AdaptiveScaleFactor, so a key and its setting have to be
    // changed together.
    l.dripLength = MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kDripLength), settings.dripLength);
    l.dripWidth = settings.drips
                      ? MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kDripWidth), settings.dripWidth)
                      : 0.0f;
    l.meltLength = MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kMeltLength), settings.meltLength);
    l.rippleWidth =
        MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kRippleWidth), settings.rippleWidth);
    // A scale that is not a positive number gives infinite or NaN lengths:
    // such a render moves nothing.
    for (float* v : {&l.dripLength, &l.dripWidth, &l.meltLength, &l.rippleWidth}) {
        // NaN < 0 is false, so the isfinite test is what catches it. Later code rounds these
        // lengths to integers and relies on them being finite and not negative.
        if (!std::isfinite(*v) || *v < 0.0f)
            *v = 0.0f;
    }
    return l;
}

Rect DripReach(const Rect& rect, const Lengths& lengths)
{
    // The two growths add up because drips hang from the melted edge. With bottom 100, melt 10.2
    // and ripple 5, the bottom moves by 16 to 116; a drip length of 20 and width of 3.5 then add
    // 27, giving 143. A ripple width without any melt length adds nothing.
    Rect result = rect;
    if (lengths.meltLength > 0.0f)
        result.bottom = static_cast<int32_t>(std::min<int64_t>(
            int64_t(result.bottom) + Growth(lengths.meltLength + lengths.rippleWidth), 1073741824));
    if (lengths.dripLength > 0.0f)
        result.bottom = static_cast<int32_t>(std::min<int64_t>(
            int64_t(result.bottom) + Growth(lengths.dripLength + 2.0f * lengths.dripWidth), 1073741824));
    return result;
}

} // namespace didora::drip
