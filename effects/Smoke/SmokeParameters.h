#pragma once
// The parameters of Smoke: their codes, the declaration table (one row per
// parameter: type, default, ranges), the settings one render reads, the
// smoke frame and the reach of the smoke beyond the shape it rises from.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, divisor or loop bound
// (column length, puff size, expansion, waver, roughness) to its panel range,
// so no noise cell size can become zero or negative and no square root sees
// a negative number. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::smoke {

// Parameters, in the order of their declaration.
constexpr int32_t kSmokeType = FourCC("SMsm");       ///< choice: kWispy or kBillowing
constexpr int32_t kDirection = FourCC("SMsd");       ///< degrees; 90 up, 0 right, counter-clockwise
constexpr int32_t kColumnLength = FourCC("SMsl");    ///< size value, adaptive factor 0.8
constexpr int32_t kPuffSize = FourCC("SMpu");        ///< size value, adaptive factor 0.05
constexpr int32_t kExpansion = FourCC("SMsw");       ///< int, may be negative
constexpr int32_t kWaver = FourCC("SMss");           ///< int
constexpr int32_t kRoughness = FourCC("SMsr");       ///< int
constexpr int32_t kOpacity = FourCC("SMso");         ///< int, percent
constexpr int32_t kLayered = FourCC("Lyrs");         ///< bool
constexpr int32_t kStartFromBottom = FourCC("SMbo"); ///< bool
constexpr int32_t kMaskSelection = FourCC("SMdb");   ///< bool
constexpr int32_t kRandomSeed = FourCC("SMrs");      ///< int
constexpr int32_t kSmokeColor = FourCC("SMco");      ///< colour text
constexpr int32_t kSoot = FourCC("SMst");            ///< int, percent
constexpr int32_t kLightDirection = FourCC("LLiP");  ///< degrees, where the light comes from
constexpr int32_t kLightStrength = FourCC("SLls");   ///< int
constexpr int32_t kLightColor = FourCC("SLlc");      ///< colour text

// The values of kSmokeType.
constexpr int32_t kWispy = FourCC("SMwm");
constexpr int32_t kBillowing = FourCC("SMbm");

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("SdnR");            ///< int
constexpr int32_t kLegacyPuffSize = FourCC("SMps");        ///< size value text
constexpr int32_t kLegacyStartFromBottom = FourCC("STbo"); ///< bool
constexpr int32_t kLegacyMaskSelection = FourCC("FIdb");   ///< bool

/// The seventeen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Smoke setting. Absent or unconvertible values
/// read 0, false or the KWColor default.
struct Settings {
    bool billowing = false;      ///< 'SMsm' reads as kBillowing; anything else is wispy
    int32_t direction = 0;       ///< degrees, as stored (only its sine and cosine are used)
    MultiModeValue columnLength; ///< kept to the panel's 3..100 % / 5..6000 px
    MultiModeValue puffSize;     ///< kept to the panel's 5..100 % / 5..600 px
    int32_t expansion = 0;       ///< kept to -10..100
    int32_t waver = 0;           ///< kept to 0..100
    int32_t roughness = 0;       ///< kept to 0..100
    int32_t opacity = 0;         ///< as stored
    bool layered = false;
    bool startFromBottom = false;
    bool maskSelection = false;
    int32_t seed = 0;
    KWColor smokeColor;
    int32_t soot = 0;           ///< as stored
    int32_t lightDirection = 0; ///< degrees, as stored
    int32_t lightStrength = 0;  ///< as stored
    KWColor lightColor;

    static Settings Read(const ParameterMap& parameters);
};

/// The smoke frame of a direction d: Transform2D::SetRotationDegrees(90 - d),
/// image point (x, y) -> (x', y') through `m`; smoke rises toward smaller y'.
Transform2D SmokeFrame(int32_t direction);

/// The column length Lc in pixels at `scale` (image pixels per rendered
/// pixel): MultiModeValueToPixels(reference, scale, 0.8, 'SMsl'), single
/// precision.
float ColumnLengthPixels(const Settings& s, const Rect& reference, double scale);
/// The puff size Lp in pixels at `scale`: the same with 'SMpu' and 0.05.
float PuffSizePixels(const Settings& s, const Rect& reference, double scale);

/// The sideways widening of a column at its far end, in pixels:
/// max(0, Lc x 0.5 x expansion / 100).
double SmokeExpansionReach(const Settings& s, const Rect& reference, double scale);
/// The largest sideways meandering of a column, in pixels:
/// min(t, 3 Lc) x (0.008 waver + 0.2) with t = 100 Lp (billowing) or 30 Lp.
double SmokeWaverReach(const Settings& s, const Rect& reference, double scale);
/// How many rows below a column's base edge the smoke reaches: 5, or with
/// Start from bottom 0 (billowing) or 4 (wispy).
double SmokeBaseMargin(const Settings& s);

/// The smoke-frame rectangle the smoke of `rect` (rendered pixels) can
/// cover: the bounding box of its corners in the smoke frame (minima
/// floored, maxima ceiled), grown by ceil(margin) below, by ceil(Lc) (single
/// precision) above and by ceil(E + W) on both sides.
Rect SmokeReachRect(const Rect& rect, const Settings& s, const Rect& reference, double scale);

/// The render area: SmokeReachRect taken back to image axes (corners mapped
/// through the inverse rotation, minima floored, maxima ceiled).
Rect SmokeRenderArea(const Rect& rect, const Settings& s, const Rect& reference, double scale);

} // namespace didora::smoke
