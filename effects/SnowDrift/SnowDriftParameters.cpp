#include "effects/SnowDrift/SnowDriftParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/SaturatedRect.h"

#include <cmath>
#include <limits>

namespace didora::snowdrift {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The drift height and the droop grow the render area (below 0 the
        // droop would shrink it): their ends are the panel's.
        SizeParameter(kDriftHeight, "Drift Height", 27.0).Percent(0, 100).Pixels(0, 2000, 0.8, 120).Clamped(),
        // Above 200 the pile heights and the snow level turn negative; below
        // 0 piles grow past the room the render area leaves above them.
        IntParameter(kClumping, "Clumping", 50).Slider(0, 100).Clamped(0, 200),
        // Below 0 under a square root; the upper end bounds the texture blur.
        IntParameter(kRoughness, "Surface Roughness", 50).Slider(0, 100).Clamped(),
        IntParameter(kDroop, "Droop", 30).Slider(0, 100).Clamped(),
        BoolParameter(kFromBottom, "Start from selection bottom", false),
        IntParameter(kDustAll, "Dust on All Features", 10).Slider(0, 100),
        IntParameter(kDustBright, "Dust on Bright Features", 20).Slider(0, 100),
        // At 101 the bright features' ramp is 0 wide (a division by 0).
        IntParameter(kBrightThreshold, "Bright Features Threshold", 70)
            .Slider(0, 100)
            .Clamped(std::numeric_limits<int32_t>::min(), 100),
        SeedParameter(kRandomSeed),
        AngleParameter(kLightDirection, "Light Direction", 126),
        IntParameter(kShadowStrength, "Shadow Strength", 50).Slider(0, 100),
        ColorParameter(kShadowColor, "Shadow Color", KWColor(9, 46, 101)),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.driftHeight = in.Size(kDriftHeight);
    s.clumping = in.Int(kClumping);
    s.roughness = in.Int(kRoughness);
    s.droop = in.Int(kDroop);
    s.fromBottom = in.Bool(kFromBottom);
    s.dustAll = in.Int(kDustAll);
    s.dustBright = in.Int(kDustBright);
    s.brightThreshold = in.Int(kBrightThreshold);
    s.seed = in.Int(kRandomSeed);
    s.lightDirection = in.Int(kLightDirection);
    s.shadowStrength = in.Int(kShadowStrength);
    s.shadowColor = in.Color(kShadowColor);
    return s;
}

double DriftHeightPixels(const Settings& s, const Rect& reference, double scale)
{
    return MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(kDriftHeight),
                                  s.driftHeight);
}

double DriftHeadroom(const Settings& s, const Rect& reference, double scale)
{
    return 0.13 * DriftHeightPixels(s, reference, scale);
}

Rect SnowDriftRenderArea(const Rect& rect, const Settings& s, const Rect& reference, double scale)
{
    const double hd = DriftHeightPixels(s, reference, scale);
    const double r = DriftHeadroom(s, reference, scale);
    const int64_t up = CeilToInt(hd + r);
    const int64_t down = CeilToInt(r + 0.005 * hd * s.droop);
    const int64_t side = CeilToInt(static_cast<double>(static_cast<int64_t>(rect.right) - rect.left) * 0.1);
    Rect area = rect;
    area.top = SaturateToInt32(static_cast<int64_t>(rect.top) - up);
    area.bottom = SaturateToInt32(static_cast<int64_t>(rect.bottom) + down * (s.fromBottom ? 2 : 1));
    area.left = SaturateToInt32(static_cast<int64_t>(rect.left) - side);
    area.right = SaturateToInt32(static_cast<int64_t>(rect.right) + side);
    return area;
}

} // namespace didora::snowdrift
