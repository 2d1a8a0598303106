#pragma once
// The parameters of Snow Drift: their codes, the declaration table, the
// settings one render reads, the drift height and how far the render area
// grows for the snow piled above and hanging below the selection's edges.
//
// Parameter maps are outside input: Settings::Read returns defined values
// for any map and keeps every value that acts as a size, divisor, square
// root argument or loop bound (drift height, clumping, roughness, droop, the
// dust amounts and threshold) to its panel range, so the snow level stays
// positive and no square root sees a negative number. Pure functions, safe
// on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::snowdrift {

// Parameters, in the order of their declaration.
constexpr int32_t kDriftHeight = FourCC("SDsh");     ///< size value, adaptive factor 0.1
constexpr int32_t kClumping = FourCC("SDsc");        ///< int, 0..100
constexpr int32_t kRoughness = FourCC("SDsr");       ///< int, 0..100
constexpr int32_t kDroop = FourCC("SDsd");           ///< int, percent of half the pile height
constexpr int32_t kFromBottom = FourCC("SDbo");      ///< bool
constexpr int32_t kDustAll = FourCC("SDdu");         ///< int, 0..100
constexpr int32_t kDustBright = FourCC("SDid");      ///< int, 0..100
constexpr int32_t kBrightThreshold = FourCC("SDdt"); ///< int, 0..100
constexpr int32_t kRandomSeed = FourCC("SDrs");      ///< int
constexpr int32_t kLightDirection = FourCC("SDli");  ///< degrees
constexpr int32_t kShadowStrength = FourCC("SDss");  ///< int, divided by 120
constexpr int32_t kShadowColor = FourCC("SDco");     ///< colour text

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("SdnR");           ///< int
constexpr int32_t kLegacyFromBottom = FourCC("STbo");     ///< bool
constexpr int32_t kLegacyShadowStrength = FourCC("ICdl"); ///< int
constexpr int32_t kLegacyShadowColor = FourCC("ICdc");    ///< colour text

/// The twelve parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Snow Drift setting. Absent or unconvertible
/// values read 0, false or the KWColor default.
struct Settings {
    MultiModeValue driftHeight; ///< kept to the panel's 0..100 % / 0..2000 px
    int32_t clumping = 0;       ///< kept to 0..200
    int32_t roughness = 0;      ///< kept to 0..100
    int32_t droop = 0;          ///< kept to 0..100
    bool fromBottom = false;
    int32_t dustAll = 0;         ///< as stored (below 1 none)
    int32_t dustBright = 0;      ///< as stored (below 1 none)
    int32_t brightThreshold = 0; ///< at most 100
    int32_t seed = 0;
    int32_t lightDirection = 0; ///< degrees, as stored
    int32_t shadowStrength = 0; ///< as stored
    KWColor shadowColor;

    static Settings Read(const ParameterMap& parameters);
    /// Either dust amount at least 1: the dust layer is drawn.
    bool HasDust() const { return dustAll >= 1 || dustBright >= 1; }
};

/// The drift height in pixels at the pixel `scale` (image pixels per render
/// pixel): MultiModeValueToPixels(reference, scale, 0.1, 'SDsh') in single
/// precision, widened.
double DriftHeightPixels(const Settings& s, const Rect& reference, double scale);

/// The room left above a pile: 0.13 x the drift height in pixels.
double DriftHeadroom(const Settings& s, const Rect& reference, double scale);

/// The render area around `rect` (render pixels): the top grows by
/// ceil(hd + r) rows (hd the drift height, r the headroom), the bottom by
/// t = ceil(r + 0.005 hd droop) rows (twice with Start from selection
/// bottom), both sides by ceil(0.1 x width). Saturates instead of
/// overflowing.
Rect SnowDriftRenderArea(const Rect& rect, const Settings& s, const Rect& reference, double scale);

} // namespace didora::snowdrift
