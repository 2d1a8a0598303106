#pragma once
// The parameters of Rust: their codes, the declaration table (one row per
// parameter: type, default, ranges), the settings one render reads, and the
// two margins and the rectangles that follow from them.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps the values that act as sizes to the hard ranges of their
// rows: the feature size (every pattern's cells; 0 made zero noise cells),
// Soften Spots (the mask's blur and the spot margin) and the streak length
// (the streak margin and the smear). Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::rust {

// Parameters, in the order of their declaration.
constexpr int32_t kFeatureSize = FourCC("RUss");      ///< size value text
constexpr int32_t kCoverage = FourCC("RUcv");         ///< int, percent of the area
constexpr int32_t kEdgeRoughness = FourCC("RUsr");    ///< int
constexpr int32_t kSoftenSpots = FourCC("RUes");      ///< int
constexpr int32_t kTextureVariation = FourCC("RUtr"); ///< int
constexpr int32_t kRustColor = FourCC("RUco");        ///< KWColor text
constexpr int32_t kDrawStreaks = FourCC("RUds");      ///< bool
constexpr int32_t kStreakLength = FourCC("RUsl");     ///< size value text
constexpr int32_t kStreakOpacity = FourCC("RUst");    ///< int, percent
constexpr int32_t kSeamless = FourCC("RUsi");         ///< bool
constexpr int32_t kRandomSeed = FourCC("RUrs");       ///< int

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS");
constexpr int32_t kLegacyTile = FourCC("TIle");

/// The eleven parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Rust setting. Absent or unconvertible values
/// read 0, false or empty text (an absent size text counts as 50 % before its
/// range); an empty or unreadable colour keeps the KWColor default (RGB 192,
/// 192, 192).
struct Settings {
    MultiModeValue featureSize;   ///< kept to 0..100 % / 0..600 px
    int32_t coverage = 0;         ///< as stored; 100 or more rusts wherever the mask allows
    int32_t edgeRoughness = 0;    ///< as stored
    int32_t softenSpots = 0;      ///< kept to 0..100
    int32_t textureVariation = 0; ///< as stored
    KWColor rustColor;
    bool drawStreaks = false;
    MultiModeValue streakLength; ///< kept to the panel's 0..100 % / 0..1000 px
    int32_t streakOpacity = 0;   ///< as stored
    bool seamless = false;
    int32_t seed = 0;

    /// Streaks are drawn: asked for and no seamless tile.
    bool Streaks() const { return drawStreaks && !seamless; }

    static Settings Read(const ParameterMap& parameters);
};

/// The feature size in full-resolution pixels: the size value against
/// `imageRect` at scale 1 with the adaptive factor of 'RUss' (0.2), in single
/// precision widened to double.
double FeaturePixels(const Settings& settings, const Rect& imageRect);

/// The two margins of a setting, in whole full-resolution pixels.
struct RustMarginPair {
    /// ceil(1.5 x the streak length in full-resolution pixels).
    int32_t streak = 0;
    /// a + b: a = ceil(0.0025 feature) (1 when not positive); b = ceil(float(0.0005
    /// feature soften) x 3 in single precision), three times the mask blur's sigma.
    int32_t spot = 1;
};
RustMarginPair RustMargins(const Settings& settings, const Rect& imageRect);

/// The area a render of `scaledSelectionRect` covers: the rectangle itself
/// with a seamless tile, otherwise grown by the spot margin and, with
/// streaks asked for, further down by the streak margin and then by 3 on
/// every side (the streaks run downwards).
Rect RustRenderArea(const Settings& settings, const Rect& scaledSelectionRect, const Rect& imageRect);

/// The source a chunk asks for: with a seamless tile the selection rectangle
/// at render scale; otherwise the chunk, with streaks asked for reaching the
/// streak margin further up and grown by 3 on every side.
Rect RustInputRect(const Rect& chunk, const Rect& scaledSelectionRect, const Settings& settings, const Rect& imageRect);

} // namespace didora::rust
