#pragma once
// The parameters of Clouds: their codes, the one declaration table (code,
// type, default, display name) that the registry, the defaults and the tests
// read, and the reader that turns a parameter map into the values one render
// uses.
//
// Parameter maps are outside input: the reader returns defined values for any
// map and keeps every ranged value to the range the effect's panel offers
// (the puff size is a cell size, the edge sharpness and the field of view
// reach divisors). Pure functions, safe on any thread.

#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <cstdint>
#include <vector>

namespace didora {

constexpr int32_t kCloudsEffectCode = FourCC("lmcL");

// Parameters, in the order of their declaration.
constexpr int32_t kCLPuffSize = FourCC("CLps");      ///< int, full-resolution pixels, 10..1000 on the panel
constexpr int32_t kCLCoverage = FourCC("CLco");      ///< int, 0..100 on the panel
constexpr int32_t kCLEdgeSharpness = FourCC("CLes"); ///< int, 0..100 on the panel
constexpr int32_t kCLBaseColor = FourCC("CLbc");     ///< text, KWColor text
constexpr int32_t kCLEdgeColor = FourCC("CLsc");     ///< text, KWColor text
constexpr int32_t kCLMode = FourCC("CLty");          ///< int, a mode code
constexpr int32_t kCLRandomSeed = FourCC("CLrs");    ///< int
constexpr int32_t kCLSeamless = FourCC("CLst");      ///< bool
constexpr int32_t kCLPerspective = FourCC("CLpe");   ///< bool
constexpr int32_t kCLElevation = FourCC("CLel");     ///< int, degrees, 0..90 on the panel
constexpr int32_t kCLFieldOfView = FourCC("CLfv");   ///< int, degrees, 5..90 on the panel
constexpr int32_t kCLCloudHeight = FourCC("CLhe");   ///< int, 1..100 on the panel
constexpr int32_t kCLDrawSky = FourCC("CLsk");       ///< bool
constexpr int32_t kCLZenithColor = FourCC("CLzc");   ///< text, KWColor text
constexpr int32_t kCLHorizonColor = FourCC("CLhc");  ///< text, KWColor text
constexpr int32_t kCLHaze = FourCC("CLhp");          ///< int, 0..100 on the panel
constexpr int32_t kCLSkyGradient = FourCC("CLgp");   ///< int, 0..100 on the panel

// Values of "Cloud Mode".
constexpr int32_t kCLModeFluffy = FourCC("CLfb"); ///< fractal noise
constexpr int32_t kCLModeWispy = FourCC("CLvl");  ///< fractal noise sampled at a displaced point
constexpr int32_t kCLModePuffy = FourCC("CLtu");  ///< turbulence

/// The seventeen parameters in declaration order, owner 'lmcL', all saved.
const std::vector<EffectParameterDeclaration>& CloudsParameterTable();

/// What one render reads of a Clouds setting. Absent or unconvertible values
/// read 0, false or empty text (kept to the ranges below, so a missing value
/// may read as the low end of its range); an empty or unreadable colour text
/// keeps the KWColor default (RGB 192, 192, 192).
struct CloudsSettings {
    int32_t puffSize = 10;      ///< 10..1000
    int32_t coverage = 0;       ///< 0..100
    int32_t edgeSharpness = 0;  ///< 0..100
    KWColor baseColor;
    KWColor edgeColor;
    int32_t mode = 0;           ///< any value; only the three modes draw clouds
    int32_t seed = 0;
    bool seamless = false;
    bool perspective = false;   ///< 'CLpe' as stored (the render's perspective also needs seamless off)
    int32_t elevation = 0;      ///< 0..90
    int32_t fieldOfView = 5;    ///< 5..90
    int32_t cloudHeight = 1;    ///< 1..100
    bool drawSky = false;
    KWColor zenithColor;
    KWColor horizonColor;
    int32_t haze = 0;           ///< 0..100
    int32_t skyGradient = 0;    ///< 0..100
};

CloudsSettings ReadCloudsSettings(const ParameterMap& parameters);

} // namespace didora
