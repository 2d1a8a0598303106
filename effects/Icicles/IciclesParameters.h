#pragma once
// The parameters of Icicles: their codes, the declaration table (one row per
// parameter: type, default, ranges) and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, count, sigma or divisor
// to the hard range of its row. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::icicles {

// Parameters, in the order of their declaration.
constexpr int32_t kMaximumLength = FourCC("ICil");  ///< size value
constexpr int32_t kWidth = FourCC("ICiw");          ///< size value
constexpr int32_t kDensity = FourCC("ICid");        ///< int
constexpr int32_t kPointedness = FourCC("ICip");    ///< int
constexpr int32_t kRegularity = FourCC("ICir");     ///< int
constexpr int32_t kIceHeight = FourCC("ICri");      ///< size value
constexpr int32_t kIceOnSelection = FourCC("ICes"); ///< bool
constexpr int32_t kIceColor = FourCC("ICic");       ///< KWColor text
constexpr int32_t kOpacity = FourCC("ICio");        ///< int; the ice colour's alpha is value / 120
constexpr int32_t kRefraction = FourCC("ICre");     ///< int
constexpr int32_t kRandomSeed = FourCC("ICrs");     ///< int
constexpr int32_t kLighting = FourCC("ICli");       ///< LightingModel text
constexpr int32_t kShadowStrength = FourCC("ICss"); ///< int, percent
constexpr int32_t kShadowColor = FourCC("ICsc");    ///< KWColor text

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS");
constexpr int32_t kLegacyShadowStrength = FourCC("ICdl");
constexpr int32_t kLegacyShadowColor = FourCC("ICdc");

/// The fourteen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of an Icicles setting. Absent or unconvertible
/// values read 0, false or empty text; an empty or unreadable colour text
/// keeps the KWColor default (RGB 192, 192, 192).
struct Settings {
    MultiModeValue maximumLength; ///< kept to the panel's 0..100 % / 0..4000 px
    /// Kept to 0..100 % / 0..800 px: 0 or less lays out no icicles.
    MultiModeValue width;
    int32_t density = 0;      ///< as stored: below 1 no icicle but the widest edge's
    int32_t pointedness = 0;  ///< as stored
    int32_t regularity = 0;   ///< kept to -16..150 (r1 within 0..1)
    MultiModeValue iceHeight; ///< kept to 0..100 % / 0..500 px: 0 or less draws no band
    bool iceOnSelection = false;
    KWColor iceColor;
    int32_t opacity = 0;          ///< as stored: 120 makes the ice colour opaque
    int32_t refraction = 0;       ///< kept to 0..100: it sets the blur and the reach
    int32_t seed = 0;
    QString lighting;             ///< LightingModel text
    int32_t shadowStrength = 0;   ///< percent, as stored (the shaded colour is clamped)
    KWColor shadowColor;

    static Settings Read(const ParameterMap& parameters);
    /// The refraction blur's sigma: refraction x 0.02 + 1 pixels.
    double BlurSigma() const { return refraction * 0.02 + 1.0; }
};

/// `rect` with its bottom moved down by ceil of the maximum icicle length in
/// render pixels at `scale` (full-resolution pixels per render pixel; an
/// unusable scale counts as 1) against `reference`; left, top and right stay.
Rect IcicleReach(const Rect& rect, const Settings& settings, const Rect& reference, double scale);

} // namespace didora::icicles
