/*
 * Declares the parameter table, reads the four values a render uses into Settings, and turns those
 * settings into pixel distances. Settings::Read must come first, because the sizes are held to
 * their ranges there and the functions below do not reapply them. Each function picks its own
 * rectangle and scale for the conversion, so a ghost radius in percent can yield different pixel
 * counts in GhostGrowth, SourceMargin and GhostSigma.
 */
#include "effects/Squint/SquintParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/SaturatedRect.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora::squint {

const ParameterTable& Declarations()
{
    // Built once, on the first call; the language makes that initialisation thread-safe, and the
    // returned reference stays valid for later callers.
    static const ParameterTable table = {
        // The ghost radius grows the render area: the panel's upper end; below 0
        // there is no ghost.
        SizeParameter(kGhostRadius, "Ghost Radius", 10.0).Percent(0, 100).Pixels(0, 2000).Clamped(),
        IntParameter(kGhostSegments, "Ghost Segments", 3),
        IntParameter(kGhostRotation, "Ghost Rotation", 0),
        BoolParameter(kDrawStreaks, "Draw Light Streaks", true),
        IntParameter(kStreakBrightness, "Streak Brightness", 40).Slider(10, 100),
        IntParameter(kStreakOpacity, "Streak Opacity", 85),
        IntParameter(kStreakThreshold, "Streak Selection Threshold", 75),
        // No panel shows the streak length; it only grows the areas, so it
        // is kept to the ghost radius's ranges.
        SizeParameter(kStreakLength, "Streak Length", 6.0).Percent(0, 100).Pixels(0, 2000).Clamped(),
        IntParameter(kStreakCount, "Number of Streaks", 2),
        IntParameter(kStreakVariation, "Streak Variation", 30),
        IntParameter(kStreakRotation, "Streak Rotation", 0),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.ghostRadius = in.Size(kGhostRadius);
    s.drawStreaks = in.Bool(kDrawStreaks);
    // The slider's 10..100 is not enforced here: a stored 5000 comes back as 5000.
    s.streakBrightness = in.Int(kStreakBrightness);
    s.streakLength = in.Size(kStreakLength);
    return s;
}

int32_t StreakGrowth(const Settings& settings, const Rect& reference, float scale)
{
    if (!settings.drawStreaks)
        return 0;
    const float length =
        MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kStreakLength), settings.streakLength);
    // A very small scale can push the length past the int32_t range, where a plain cast would be
    // undefined.
    return SaturatingToInt(std::ceil(length));
}

int32_t GhostGrowth(const Settings& settings, const Rect& rect)
{
    const float radius = MultiModeValueToPixels(rect, 1.0f, AdaptiveScaleFactor(kGhostRadius), settings.ghostRadius);
    // The 2 is added even to a radius of 0, so the area still grows by 2; a radius of 3.5 gives
    // ceil(5.5) = 6.
    return SaturatingToInt(std::ceil(static_cast<double>(radius) + 2.0));
}

Rect SquintRenderArea(const Settings& settings, const Rect& rect, const Rect& reference, double scale)
{
    // Each growth may already be saturated at the int32_t maximum, so the sum is formed in 64
    // bits.
    const int64_t growth = static_cast<int64_t>(StreakGrowth(settings, reference, static_cast<float>(scale))) +
                           GhostGrowth(settings, rect);
    return InflatedSaturated(rect, growth);
}

int32_t SourceMargin(const Settings& settings, const Rect& bounds, const Rect& reference)
{
    const float radius = MultiModeValueToPixels(bounds, 1.0f, AdaptiveScaleFactor(kGhostRadius), settings.ghostRadius);
    int32_t margin = MultirateGaussianRadius(radius);
    if (settings.drawStreaks) {
        const float length =
            MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kStreakLength), settings.streakLength);
        // The larger reach wins and the two are not added, unlike in SquintRenderArea.
        margin = std::max(margin, SaturatingToInt(std::ceil(length)));
    }
    return margin;
}

float GhostSigma(const Settings& settings, const Rect& reference, float scale)
{
    return MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kGhostRadius), settings.ghostRadius);
}

} // namespace didora::squint
