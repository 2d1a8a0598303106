/*
 * Turns a stored parameter map into the settings of one render and derives from them the pixel
 * distances and rectangles the render needs. The declaration table is also what the reader works
 * from, so hard ranges are written down once. Sizes are resolved against the image rectangle at
 * scale 1 and become two margins, which grow the render area outwards and a chunk's input upwards.
 * Nothing but the table is kept between calls.
 */
#include "effects/Rust/RustParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "image/core/Numeric.h"

#include <cmath>

namespace didora::rust {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The feature size sets noise cells (kept above 0 by the fields) and
        // the spots' margin (at least a pixel): it starts at 0; its upper end
        // and the softening and the streak length grow the render area (below
        // 0 they would shrink it): the panel's ends.
        SizeParameter(kFeatureSize, "Feature Size", 42.0)
            .Percent(1, 100)
            .Pixels(1, 600, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 600)),
        IntParameter(kCoverage, "Coverage", 40).Slider(1, 100),
        IntParameter(kEdgeRoughness, "Edge Roughness", 50).Slider(1, 100),
        IntParameter(kSoftenSpots, "Soften Spots", 10).Slider(0, 100).Clamped(),
        IntParameter(kTextureVariation, "Texture Variation", 50).Slider(0, 100),
        ColorParameter(kRustColor, "Rust Color", KWColor(193, 72, 7)),
        BoolParameter(kDrawStreaks, "Draw water streaks", true),
        SizeParameter(kStreakLength, "Streak Length", 23.0).Percent(0, 100).Pixels(0, 1000, 0.8, 100).Clamped(),
        IntParameter(kStreakOpacity, "Streak Opacity", 50).Slider(0, 50),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    // Only rows marked Clamped or ClampedSize are held to their ranges, so coverage, edge
    // roughness, texture variation and streak opacity can arrive outside their sliders.
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.featureSize = in.Size(kFeatureSize);
    s.coverage = in.Int(kCoverage);
    s.edgeRoughness = in.Int(kEdgeRoughness);
    s.softenSpots = in.Int(kSoftenSpots);
    s.textureVariation = in.Int(kTextureVariation);
    s.rustColor = in.Color(kRustColor);
    s.drawStreaks = in.Bool(kDrawStreaks);
    s.streakLength = in.Size(kStreakLength);
    s.streakOpacity = in.Int(kStreakOpacity);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    return s;
}

double FeaturePixels(const Settings& settings, const Rect& imageRect)
{
    return MultiModeValueToPixels(imageRect, 1.0f, AdaptiveScaleFactor(kFeatureSize), settings.featureSize);
}

RustMarginPair RustMargins(const Settings& settings, const Rect& imageRect)
{
    const double feature = FeaturePixels(settings, imageRect);
    RustMarginPair m;
    int32_t a = SaturatingToInt(std::ceil(0.0025 * feature));
    // Keeps the margin at one pixel or more even for feature size 0. Feature 500 with soften 10
    // gives a = ceil(1.25) = 2, sigma 2.5 and b = ceil(7.5) = 8, so a spot margin of 10.
    if (a <= 0)
        a = 1;
    // Narrowed to float before the ceil below; in double, a product close to a whole number could
    // end one pixel away.
    const float sigma = static_cast<float>(0.0005 * feature * settings.softenSpots);
    const int32_t b = SaturatingToInt(std::ceil(static_cast<double>(sigma * 3.0f)));
    m.spot = a + b;
    const double length =
        MultiModeValueToPixels(imageRect, 1.0f, AdaptiveScaleFactor(kStreakLength), settings.streakLength);
    m.streak = SaturatingToInt(std::ceil(1.5 * length));
    return m;
}

Rect RustRenderArea(const Settings& settings, const Rect& scaledSelectionRect, const Rect& imageRect)
{
    Rect r = scaledSelectionRect;
    if (settings.seamless)
        return r;
    const RustMarginPair m = RustMargins(settings, imageRect);
    r.Inflate(m.spot);
    if (settings.drawStreaks) {
        // Summed in double and then saturated, so the sum cannot overflow int32_t. With margins 10
        // and 38 the bottom moves by 10 + 38 + 3 = 51, the other sides by 13.
        r.bottom = SaturatingToInt(static_cast<double>(r.bottom) + m.streak);
        r.Inflate(3);
    }
    return r;
}

Rect RustInputRect(const Rect& chunk, const Rect& scaledSelectionRect, const Settings& settings, const Rect& imageRect)
{
    if (settings.seamless)
        return scaledSelectionRect;
    Rect r = chunk;
    if (settings.drawStreaks) {
        // Upwards, the reverse of the render area, because a streak inside the chunk can start at
        // rust above it.
        r.top = SaturatingToInt(static_cast<double>(r.top) - RustMargins(settings, imageRect).streak);
        r.Inflate(3);
    }
    return r;
}

} // namespace didora::rust
