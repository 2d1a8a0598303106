#pragma once
// The parameters of Fire: their codes, the declaration table (one row per
// parameter: type, default, ranges), the built-in flame gradient, the
// settings one render reads, and the reach of the flames beyond the area they
// start from.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, divisor or loop bound to
// the hard range of its row. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "engines/ColorGradientData.h"
#include "image/core/FourCC.h"
#include "image/core/Numeric.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::fire {

// Parameters, in the order of their declaration.
constexpr int32_t kDirection = FourCC("FIsd");       ///< degrees; 90 up, 0 right, counter-clockwise
constexpr int32_t kColumnLength = FourCC("FIsl");    ///< size value, adaptive factor 0.7
constexpr int32_t kFlameWidth = FourCC("SMps");      ///< int
constexpr int32_t kExpansion = FourCC("FIsw");       ///< int, may be negative
constexpr int32_t kWaver = FourCC("FIss");           ///< int
constexpr int32_t kTurbulence = FourCC("FItu");      ///< int
constexpr int32_t kIntensity = FourCC("FIsc");       ///< int
constexpr int32_t kSoftenEdges = FourCC("FIse");     ///< int
constexpr int32_t kStartFromBottom = FourCC("STbo"); ///< bool
constexpr int32_t kMaskSelection = FourCC("FIdb");   ///< bool
constexpr int32_t kRandomSeed = FourCC("FIrs");      ///< int
constexpr int32_t kNaturalColors = FourCC("FInf");   ///< bool
constexpr int32_t kGradient = FourCC("FIge");        ///< gradient text

// Keys of the previous version's presets.
constexpr int32_t kLegacyColorStops = FourCC("GRcs");   ///< text
constexpr int32_t kLegacyOpacityStops = FourCC("GRos"); ///< text
constexpr int32_t kLegacySmoothness = FourCC("GRsm");   ///< double, a fraction
constexpr int32_t kLegacySeed = FourCC("RndS");         ///< int

/// The thirteen parameters in declaration order.
const ParameterTable& Declarations();

/// The built-in flame gradient: four colour stops (near white, yellow,
/// orange, near black) and three opacity stops, smoothness 19661 (0.3 in
/// 16.16). The default of 'FIge', and the gradient whenever 'FInf' is set.
ColorGradientData BuiltInFlameGradient();

/// What one render reads of a Fire setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    int32_t direction = 0;       ///< degrees, as stored (only its sine and cosine are used)
    MultiModeValue columnLength; ///< kept to the panel's 5..100 % / 20..5000 px
    int32_t flameWidth = 0;      ///< as stored: the noise cells' size (the fields keep it above 0)
    int32_t expansion = 0;       ///< kept to -10..100: the flames' growth
    int32_t waver = 0;           ///< kept to 0..100: the waver's reach
    int32_t turbulence = 0;      ///< as stored: the waver cells' size (likewise)
    int32_t intensity = 0;       ///< as stored
    int32_t softenEdges = 0;     ///< kept to 0..50: the soft band and the fade below the base
    bool startFromBottom = false;
    bool maskSelection = false;
    int32_t seed = 0;
    bool naturalColors = false;
    QString gradient;            ///< the text of 'FIge'

    static Settings Read(const ParameterMap& parameters);
};

/// The flame frame of a direction: Transform2D::SetRotationDegrees(90 - d).
/// Image point (x, y) -> (X, Y) through `m`; flames rise toward smaller Y.
Transform2D FlameFrame(int32_t direction);

/// The column length in pixels: MultiModeValueToPixels(reference, scale,
/// AdaptiveScaleFactor('FIsl'), the setting's length), single precision.
float ColumnLength(const Settings& s, const Rect& reference, float scale);

/// Reach of the sideways waver: L * 12 * (0.001 * flame width + 0.035) *
/// (0.009 * waver + 0.1), fractional.
double WaverReach(const Settings& s, double columnLength);

/// Reach below the flame base: ceil(0.5 * L * (0.012 e + 0.8) * (e + 5) / 100),
/// e = soften edges.
int32_t BottomReach(const Settings& s, double columnLength);

/// The area the flames can cover when they start from `area` (render pixels):
/// its corners taken into the flame frame (bounding box, minima floored,
/// maxima ceiled), that box grown by ceil(L) toward smaller Y (where the
/// flames rise), by BottomReach toward larger Y and by
/// ceil(max(0, 0.5 L expansion / 100 + WaverReach)) on both sides, and its
/// corners taken back the same way. L is ColumnLength at `scale`.
Rect FlameBounds(const Rect& area, const Rect& reference, double scale, const Settings& s);

} // namespace didora::fire
