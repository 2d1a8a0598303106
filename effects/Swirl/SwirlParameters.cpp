/*
 * Declares Swirl's parameters and turns a parameter map into the numbers a render works with.
 * Settings::Read looks up each key through the declaration table, and the functions after it
 * derive the twist angle, streak amplitude, noise sample count and smear steps from those
 * settings.
 */
#include "effects/Swirl/SwirlParameters.h"

#include "effects/framework/NoisyColorLayer.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/SmearAlongFlow.h"

#include <algorithm>
#include <cmath>

namespace didora::swirl {

LayerFillValue DefaultColorSource()
{
    LayerFillValue v;
    v.mode = kLayerFillMode0;
    v.twoColors = true;
    v.color0 = KWColor(198, 233, 118);
    v.color1 = KWColor(192, 192, 192);
    return v;
}

const ParameterTable& Declarations()
{
    // Built on the first call and shared afterwards; C++ makes this initialisation safe between
    // threads.
    static const ParameterTable table = {
        TextParameter(kColorSource, "Color Source", DefaultColorSource().ToString()),
        ChoiceParameter(kPattern, "Swirl Pattern", kPatternRandom, {kPatternRandom, kPatternImage}),
        // The feature size is a noise cell (kept above 0 by the field) and a
        // blur (none below 0.01), the smear length takes at least one step:
        // both start at 0; their upper ends bound the smear's work.
        SizeParameter(kFeatureSize, "Feature Size", 40.0)
            .Percent(1, 100)
            .Pixels(5, 999, 0.8, 150)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 999)),
        SizeParameter(kSmearLength, "Smear Length", 60.0)
            .Percent(1, 100)
            .Pixels(2, 600, 0.8, 80)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 600)),
        IntParameter(kTwist, "Twist", 100).Slider(0, 100),
        IntParameter(kStreakDetail, "Streak Detail", 75).Slider(0, 100),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.colorSource.twoColors = false;
    s.colorSource.SetFromString(in.Text(kColorSource));
    s.pattern = in.Int(kPattern);
    s.featureSize = in.Size(kFeatureSize);
    s.smearLength = in.Size(kSmearLength);
    s.twist = in.Int(kTwist);
    s.detail = in.Int(kStreakDetail);
    // Any other code keeps its tiling even if it ends up in FlowFromImage, which is why that
    // function handles both cases.
    s.tile = in.Bool(kSeamless) && s.pattern != kPatternImage;
    s.seed = in.Int(kRandomSeed);
    return s;
}

double TwistAngle(const Settings& s)
{
    // A twist of 100 gives about 1.5708 radians, a quarter turn.
    return s.twist * 0.0157079628;
}

double StreakAmplitude(const Settings& s)
{
    // A detail of 75 gives 77.5 with kLayerFillMode0 and 75 otherwise. At 0 the former still keeps
    // an amplitude of 10.
    return s.colorSource.mode == kLayerFillMode0 ? s.detail / 100.0 * 90.0 + 10.0 : s.detail;
}

int32_t StreakSamplesPerSide(double scale)
{
    // Written as a negation so that NaN also returns 1.
    if (!(scale >= 1.5))
        return 1;
    // Limited before the cast, so a huge scale cannot overflow the integer. A scale of 2.4 gives
    // 2, and 2.5 gives 3.
    return static_cast<int32_t>(std::min(std::floor(scale + 0.5), static_cast<double>(kMaxNoiseSamplesPerSide)));
}

int32_t SmearSteps(const Settings& s, const Rect& reference, double scale)
{
    const float length =
        MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(kSmearLength), s.smearLength);
    const double n = std::floor(static_cast<double>(length) + 0.5);
    // Lengths below 0.5 and NaN both end here, so the smear has at least one step.
    if (!(n >= 1.0))
        return 1;
    return static_cast<int32_t>(std::min<double>(n, kSmearMaxLength));
}

} // namespace didora::swirl
