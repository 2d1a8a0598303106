#pragma once
// The parameters of Marble: their codes, the declaration table (one row per
// parameter: type, default, ranges) and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, a count or a loop bound
// to the hard range of its row: the feature size (noise cells, band widths,
// crack lengths; 0 would make zero noise cells and tiny values millions of
// bands), the vein thickness (the vein exponent and the crack width), the
// coverage (the crack count) and the roughness (the band displacement's
// amplitude). Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::marble {

// Parameters, in the order of their declaration.
constexpr int32_t kStyle = FourCC("MMmo");         ///< a style code
constexpr int32_t kBedrockColor = FourCC("MAbc");  ///< KWColor text
constexpr int32_t kVeinColor = FourCC("MAvc");     ///< KWColor text
constexpr int32_t kFeatureSize = FourCC("MAfs");   ///< size value text
constexpr int32_t kVeinThickness = FourCC("MAth"); ///< int
constexpr int32_t kCoverage = FourCC("MAco");      ///< int, percent
constexpr int32_t kRoughness = FourCC("MAro");     ///< int
constexpr int32_t kGrain = FourCC("MAga");         ///< int
constexpr int32_t kLayerRotation = FourCC("MArt"); ///< int, degrees
constexpr int32_t kSeamless = FourCC("MAst");      ///< bool
constexpr int32_t kRandomSeed = FourCC("MArs");    ///< int

// Values of "Style".
constexpr int32_t kStyleVeiny = FourCC("MMst");     ///< veins along the zero crossings of fractal noise
constexpr int32_t kStyleLayered = FourCC("MMla");   ///< bands of random width, bent by noise
constexpr int32_t kStyleFractured = FourCC("MMfr"); ///< thin branching cracks with a soft halo

/// The previous version's generic seed and seamless-tile keys, which
/// UpgradeParameters copies.
constexpr int32_t kLegacySeed = FourCC("RndS");
constexpr int32_t kLegacySeamless = FourCC("TIle");

/// The eleven parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Marble setting. Absent or unconvertible values
/// read 0, false or empty text (a ranged value then reads as the low end of
/// its range); an empty or unreadable colour text keeps the KWColor default
/// (RGB 192, 192, 192).
struct Settings {
    int32_t style = 0; ///< any value; only the three styles draw a pattern
    KWColor bedrockColor;
    KWColor veinColor;
    MultiModeValue featureSize; ///< kept to the panel's 1..100 % / 1..600 px
    int32_t veinThickness = 1;  ///< kept to 0..100
    int32_t coverage = 0;       ///< kept to 0..100: the crack count grows with it
    int32_t roughness = 0;      ///< kept to 0..100
    int32_t grain = 0;          ///< as stored; 0 adds no grain
    int32_t layerRotation = 0;  ///< degrees, as stored
    bool seamless = false;
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// E, the feature size in full-resolution pixels: the size value against the
/// image rectangle `imageRect` at scale 1 with the adaptive factor of 'MAfs'
/// (0.15: at 100 % a feature is 0.15 times the image's diagonal), computed in
/// single precision.
double FeatureSizePixels(const Settings& s, const Rect& imageRect);

/// a + b with the wrap of 32-bit unsigned arithmetic (seed sums).
inline int32_t SeedPlus(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace didora::marble
