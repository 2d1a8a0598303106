#pragma once
// The parameters of Clouds: their codes, the declaration table (one row per
// parameter: type, default, ranges) and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size or divisor (the puff
// size is a cell size; the edge sharpness, the field of view, haze and sky
// gradient reach divisors; the cloud height scales the cloud plane) to the
// hard range of its row. Pure functions, safe on any thread.

#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <cstdint>

namespace didora::clouds {

// Parameters, in the order of their declaration.
constexpr int32_t kPuffSize = FourCC("CLps");      ///< int, full-resolution pixels (no scaling mode)
constexpr int32_t kCoverage = FourCC("CLco");      ///< int, percent
constexpr int32_t kEdgeSharpness = FourCC("CLes"); ///< int, percent
constexpr int32_t kBaseColor = FourCC("CLbc");     ///< KWColor text
constexpr int32_t kEdgeColor = FourCC("CLsc");     ///< KWColor text
constexpr int32_t kMode = FourCC("CLty");          ///< a mode code
constexpr int32_t kRandomSeed = FourCC("CLrs");    ///< int
constexpr int32_t kSeamless = FourCC("CLst");      ///< bool
constexpr int32_t kPerspective = FourCC("CLpe");   ///< bool
constexpr int32_t kElevation = FourCC("CLel");     ///< int, degrees
constexpr int32_t kFieldOfView = FourCC("CLfv");   ///< int, degrees
constexpr int32_t kCloudHeight = FourCC("CLhe");   ///< int
constexpr int32_t kDrawSky = FourCC("CLsk");       ///< bool
constexpr int32_t kZenithColor = FourCC("CLzc");   ///< KWColor text
constexpr int32_t kHorizonColor = FourCC("CLhc");  ///< KWColor text
constexpr int32_t kHaze = FourCC("CLhp");          ///< int, percent
constexpr int32_t kSkyGradient = FourCC("CLgp");   ///< int, percent

// Values of "Cloud Mode".
constexpr int32_t kModeFluffy = FourCC("CLfb"); ///< fractal noise
constexpr int32_t kModeWispy = FourCC("CLvl");  ///< fractal noise sampled at a displaced point
constexpr int32_t kModePuffy = FourCC("CLtu");  ///< turbulence

/// The seventeen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Clouds setting. Absent or unconvertible values
/// read 0, false or empty text (a ranged value then reads as the low end of
/// its range); an empty or unreadable colour text keeps the KWColor default
/// (RGB 192, 192, 192).
struct Settings {
    int32_t puffSize = 10;     ///< as stored: the noise fields keep their cells above 0
    int32_t coverage = 0;      ///< as stored
    int32_t edgeSharpness = 0; ///< at most 168: from 168.3 on 101 - 0.6 'CLes' is no longer positive
    KWColor baseColor;
    KWColor edgeColor;
    int32_t mode = 0;          ///< any value; only the three modes draw clouds
    int32_t seed = 0;
    bool seamless = false;
    bool perspective = false;  ///< 'CLpe' as stored (the render's perspective also needs seamless off)
    int32_t elevation = 0;     ///< as stored
    int32_t fieldOfView = 5;   ///< kept to 1..179: its half is a tangent's angle and a divisor
    int32_t cloudHeight = 1;   ///< as stored
    bool drawSky = false;
    KWColor zenithColor;
    KWColor horizonColor;
    int32_t haze = 0;        ///< as stored (below 1 no haze)
    int32_t skyGradient = 0; ///< as stored (below 1 no gradient)

    static Settings Read(const ParameterMap& parameters);
};

} // namespace didora::clouds
