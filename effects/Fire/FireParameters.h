#pragma once
// The parameters of Fire: their codes, the one declaration table (code, type,
// default, display name) that the registry, the defaults and the tests read,
// the built-in flame gradient, the reader that turns a parameter map into the
// values one render uses, and the reach of the flames beyond the area they
// start from.
//
// Parameter maps are outside input: the reader returns defined values for any
// map and keeps every value that acts as a size, divisor or loop bound to the
// range the effect's panel offers. Pure functions, safe on any thread.

#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterMap.h"
#include "engines/ColorGradientData.h"
#include "image/core/FourCC.h"
#include "image/core/Numeric.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace didora {

constexpr int32_t kFireEffectCode = FourCC("lmfI");

// Parameters, in the order of their declaration.
constexpr int32_t kFIDirection = FourCC("FIsd");     ///< int, degrees; 90 up, 0 right
constexpr int32_t kFIColumnLength = FourCC("FIsl");  ///< text, size value, adaptive factor 0.7
constexpr int32_t kFIFlameWidth = FourCC("SMps");    ///< int, 0..100 on the panel
constexpr int32_t kFIExpansion = FourCC("FIsw");     ///< int, -10..100 on the panel
constexpr int32_t kFIWaver = FourCC("FIss");         ///< int, 0..100 on the panel
constexpr int32_t kFITurbulence = FourCC("FItu");    ///< int, 0..100 on the panel
constexpr int32_t kFIIntensity = FourCC("FIsc");     ///< int, 0..100 on the panel
constexpr int32_t kFISoftenEdges = FourCC("FIse");   ///< int, 0..50 on the panel
constexpr int32_t kFIStartFromBottom = FourCC("STbo"); ///< bool
constexpr int32_t kFIMaskSelection = FourCC("FIdb"); ///< bool
constexpr int32_t kFIRandomSeed = FourCC("FIrs");    ///< int
constexpr int32_t kFINaturalColors = FourCC("FInf"); ///< bool
constexpr int32_t kFIGradient = FourCC("FIge");      ///< text, gradient text

// Keys of the previous version's presets.
constexpr int32_t kFILegacyColorStops = FourCC("GRcs");   ///< text
constexpr int32_t kFILegacyOpacityStops = FourCC("GRos"); ///< text
constexpr int32_t kFILegacySmoothness = FourCC("GRsm");   ///< double, fraction
constexpr int32_t kFILegacySeed = FourCC("RndS");         ///< int

/// The thirteen parameters in declaration order, owner 'lmfI', all saved.
const std::vector<EffectParameterDeclaration>& FireParameterTable();

/// The panel's ranges of "Column Length": 5..100 percent, 20..5000 pixels.
constexpr PanelSizeRange kFIColumnLengthRange{5.0, 100.0, 20.0, 5000.0};

/// The built-in flame gradient: four colour stops (white, yellow, orange,
/// black) and three opacity stops, smoothness 19661 (0.3 in 16.16).
ColorGradientData BuiltInFlameGradient();

/// What one render reads of a Fire setting. Absent or unconvertible values
/// read 0, false or empty text; the ranged values are kept to the panel's
/// ranges (NaN and unreadable values go to the low end).
struct FireSettings {
    int32_t direction = 0;           ///< degrees, unbounded (only its sine and cosine are used)
    MultiModeValue columnLength;     ///< kept to kFIColumnLengthRange
    int32_t flameWidth = 0;          ///< 0..100
    int32_t expansion = 0;           ///< -10..100
    int32_t waver = 0;               ///< 0..100
    int32_t turbulence = 0;          ///< 0..100
    int32_t intensity = 0;           ///< 0..100
    int32_t softenEdges = 0;         ///< 0..50
    bool startFromBottom = false;
    bool maskSelection = false;
    int32_t seed = 0;
    bool naturalColors = false;
    QString gradient;                ///< the text of 'FIge'
};

FireSettings ReadFireSettings(const ParameterMap& parameters);

/// The flame frame of a direction: Transform2D::SetRotationDegrees(90 - d).
/// Image point (x, y) -> (X, Y) through `m`; flames rise toward smaller Y.
Transform2D FireFlameFrame(int32_t direction);

/// The column length in pixels: MultiModeValueToPixels(reference, scale,
/// AdaptiveScaleFactor('FIsl'), the setting's length), single precision.
float FireColumnLength(const FireSettings& s, const Rect& reference, float scale);

/// Reach of the sideways waver: L * 12 * (0.001 * flame width + 0.035) *
/// (0.009 * waver + 0.1), fractional.
double FireWaverReach(const FireSettings& s, double columnLength);

/// Reach below the flame base: ceil(0.5 * L * (0.012 e + 0.8) * (e + 5) / 100),
/// e = soften edges.
int32_t FireBottomReach(const FireSettings& s, double columnLength);

/// The area the flames can cover when they start from `area` (render pixels):
/// its corners taken into the flame frame (bounding box, minima floored,
/// maxima ceiled), that box grown by ceil(L) toward smaller Y (where the
/// flames rise), by FireBottomReach toward larger Y and by
/// ceil(max(0, 0.5 L expansion / 100 + FireWaverReach)) on both sides, and
/// its corners taken back the same way. L is FireColumnLength at `scale`.
Rect FireFlameBounds(const Rect& area, const Rect& reference, double scale, const FireSettings& s);

} // namespace didora
