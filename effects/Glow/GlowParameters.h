#pragma once
// The parameters of Glow: their codes, the declaration table (one row per
// parameter: type, default, ranges), the default gradient, the settings one
// render reads, and the sizes derived from them (glow radius, corner blur,
// distortion lumps) that both the render area and the kernel use.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, divisor or loop bound to
// the hard range of its row. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "engines/ColorGradientData.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::glow {

// Parameters, in the order of their declaration.
constexpr int32_t kGlowType = FourCC("GLty");      ///< one of the three types below
constexpr int32_t kGlowRadius = FourCC("GLgr");    ///< size value, adaptive factor 0.4
constexpr int32_t kSoftenCorners = FourCC("GLbg"); ///< int 0..100: the field's blur
constexpr int32_t kOpacity = FourCC("GLgo");       ///< int, percent
constexpr int32_t kDistortion = FourCC("GLda");    ///< int 0..100: noise displacement
constexpr int32_t kLumpSize = FourCC("GLds");      ///< int 0..100: noise cell size
constexpr int32_t kGradient = FourCC("GLge");      ///< gradient text
constexpr int32_t kRandomSeed = FourCC("GLrs");    ///< int

// The glow types.
constexpr int32_t kInsideGlow = FourCC("GLio");  ///< inward from the selection's edge only
constexpr int32_t kOutsideGlow = FourCC("GLoo"); ///< outward only
constexpr int32_t kBothGlow = FourCC("GLbo");    ///< both ways

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS"); ///< int

/// The eight parameters in declaration order.
const ParameterTable& Declarations();

/// The default gradient: white at 0 (midpoint 34614), RGB 255, 230, 0 at
/// 32888 and RGB 255, 190, 50 at 64095, one opaque opacity stop at 0
/// (midpoint 35528), smoothness 48497.
ColorGradientData DefaultGlowGradient();

/// What one render reads of a Glow setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    int32_t glowType = 0;      ///< as stored: codes other than the three glow both ways
    MultiModeValue radius;     ///< kept to 0..100 % / 0..4000 px
    int32_t softenCorners = 0; ///< kept to 0..100
    int32_t opacity = 0;       ///< as stored
    int32_t distortion = 0;    ///< kept to 0..100
    int32_t lumpSize = 0;      ///< kept to 0..100
    QString gradient;          ///< the text of 'GLge'
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The glow radius in pixels at `scale` (full-resolution pixels per pixel):
/// MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor('GLgr'),
/// radius), single precision.
float GlowRadius(const Settings& s, const Rect& reference, float scale);

/// The distortion's lump size in pixels at `scale`: GlowRadius x (0.1 +
/// 0.009 x lump size), a tenth of the radius at 0, the whole radius at 100.
double GlowLumpSize(const Settings& s, const Rect& reference, float scale);

/// The blur that softens the glow field's corners: 0.003 x R x soften
/// corners (0 when soften corners is 0), R the radius in render pixels.
double CornerSigma(const Settings& s, double radius);

/// How far the noise can move a sample point: distortion x 0.0025 x the lump
/// size in render pixels.
double DistortionAmplitude(const Settings& s, double lumpSize);

/// How far the glow reaches beyond the selection rectangle, in render pixels
/// at `scale`: ceil(R + MultirateGaussianRadius(CornerSigma) +
/// DistortionAmplitude), capped to stay within a rectangle's range.
int64_t GlowReach(const Settings& s, const Rect& reference, double scale);

} // namespace didora::glow
