#pragma once
// The parameters of Drip: their codes, the declaration table (one row per
// parameter: type, default, ranges), the settings one render reads, and the
// drip reach (how far below a rectangle the effect paints).
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps the values that could make a render run away or divide
// by zero to the hard range of their rows; every other value renders as stored. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::drip {

// Parameters, in the order of their declaration.
constexpr int32_t kDripLength = FourCC("DRdl");       ///< size value
constexpr int32_t kDripWidth = FourCC("DRdw");        ///< size value: the largest drip radius
constexpr int32_t kDensity = FourCC("DRds");          ///< int
constexpr int32_t kTaper = FourCC("DRdt");            ///< int
constexpr int32_t kDribble = FourCC("DRdd");          ///< int
constexpr int32_t kRandomSeed = FourCC("DRrs");       ///< int
constexpr int32_t kMeltLength = FourCC("DRml");       ///< size value
constexpr int32_t kRippleWidth = FourCC("DRmw");      ///< size value
constexpr int32_t kPooling = FourCC("DRmp");          ///< int
constexpr int32_t kLighting = FourCC("DRli");         ///< LightingModel text
constexpr int32_t kShadowStrength = FourCC("ICdl");   ///< int, percent
constexpr int32_t kShadowColor = FourCC("ICdc");      ///< KWColor text
constexpr int32_t kLightingCoverage = FourCC("DRlc"); ///< int, percent

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The thirteen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Drip setting. Absent or unconvertible values
/// read 0 or empty text; an empty or unreadable colour text keeps the
/// KWColor default (RGB 192, 192, 192).
struct Settings {
    MultiModeValue dripLength; ///< kept to 0..100 % / 0..5000 px: it grows the work area
    /// Kept to 0..100 % / 0..600 px; meaningful only with `drips`.
    MultiModeValue dripWidth;
    /// False when the stored width is not a positive number: a drip of width
    /// 0 cannot be shaped (its radius divides), so no drip is drawn.
    bool drips = false;
    int32_t density = 0; ///< as stored (the drip probability stops at 1)
    int32_t taper = 0;   ///< as stored
    int32_t dribble = 0; ///< as stored (the noise amplitude it sets is a double)
    int32_t seed = 0;
    MultiModeValue meltLength;   ///< kept to 0..100 % / 0..3000 px: it grows the work area
    MultiModeValue rippleWidth;  ///< kept to 0..100 % / 0..800 px: it grows the work area
    int32_t pooling = 0;         ///< at most 166: the power 1 - 0.006 pooling stays >= 0
    QString lighting;            ///< LightingModel text
    int32_t shadowStrength = 0;  ///< percent, as stored
    KWColor shadowColor;
    int32_t coverage = 0; ///< percent, as stored

    static Settings Read(const ParameterMap& parameters);
};

/// Single-precision pixel lengths of one setting at one scale: each size's
/// MultiModeValueToPixels(reference, scale, its adaptive factor, value).
struct Lengths {
    float dripLength = 0.0f;
    float dripWidth = 0.0f;   ///< 0 when the setting draws no drips
    float meltLength = 0.0f;
    float rippleWidth = 0.0f;
};

Lengths PixelLengths(const Settings& settings, const Rect& reference, float scale);

/// The area the effect changes for `rect`: the rectangle with its bottom
/// grown by ceil(meltLength + rippleWidth) when meltLength > 0, then by
/// ceil(dripLength + 2 dripWidth) when dripLength > 0 (each sum in single
/// precision). Melting and drips only ever move content downward.
Rect DripReach(const Rect& rect, const Lengths& lengths);

} // namespace didora::drip
