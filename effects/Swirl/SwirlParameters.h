#pragma once
// The parameters of Swirl: their codes, the declaration table and the
// settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map; the feature size and the smear length are kept to their sliders'
// ranges (1..100 percent, 5..999 and 2..600 pixels). Pure functions, safe on
// any thread.

#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::swirl {

// Parameters, in the order of their declaration.
constexpr int32_t kColorSource = FourCC("SWcs");  ///< LayerFillValue text (two colours)
constexpr int32_t kPattern = FourCC("SWmo");      ///< kPatternRandom or any other code
constexpr int32_t kFeatureSize = FourCC("SWws");  ///< size value, adaptive factor 0.2
constexpr int32_t kSmearLength = FourCC("SWsl");  ///< size value, adaptive factor 0.05
constexpr int32_t kTwist = FourCC("SWtw");        ///< int; x 0.0157079628 radians
constexpr int32_t kStreakDetail = FourCC("SWde"); ///< int
constexpr int32_t kSeamless = FourCC("SWst");     ///< bool
constexpr int32_t kRandomSeed = FourCC("SWrs");   ///< int

/// Flow from random lattice noise; every other code takes the image's
/// brightness gradients.
constexpr int32_t kPatternRandom = FourCC("SWra");
/// The panel's code for the image's gradients; it alone also turns seamless
/// tiling off.
constexpr int32_t kPatternImage = FourCC("SWig");

// Keys of the previous version's presets.
constexpr int32_t kLegacyTile = FourCC("TIle");      ///< bool
constexpr int32_t kLegacyFillMode = FourCC("Fl  ");  ///< int, a fill mode
constexpr int32_t kLegacyFillColor = FourCC("FlCl"); ///< colour text
constexpr int32_t kLegacySeed = FourCC("RndS");      ///< int

/// The default colour source: a solid colour, RGB 198, 233, 118 (second
/// colour RGB 192, 192, 192, never used).
LayerFillValue DefaultColorSource();

/// The eight parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Swirl setting.
struct Settings {
    LayerFillValue colorSource; ///< mode and first colour (one-colour value)
    int32_t pattern = kPatternRandom;
    MultiModeValue featureSize; ///< kept to 0..100 % / 0..999 px
    MultiModeValue smearLength; ///< kept to 0..100 % / 0..600 px (at least one step where used)
    int32_t twist = 0;
    int32_t detail = 0;
    bool tile = false; ///< 'SWst', false with the image-features pattern
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The twist angle in radians: 'SWtw' x 0.0157079628.
double TwistAngle(const Settings& s);

/// The streak amplitude d of the colour layer: 'SWde' / 100 x 90 + 10 with a
/// solid colour ('fiB0'), else 'SWde'.
double StreakAmplitude(const Settings& s);

/// How many noise samples per side a pixel of the colour layer averages at
/// pixel scale `scale`: 1 on the full picture (and below 1.5), else the
/// scale rounded, at most kMaxNoiseSamplesPerSide. A pixel of a scaled copy
/// stands for about scale x scale pixels of the full picture, so its streak
/// noise is the mean of as many clipped samples: as bright on average as
/// the full picture's, and as much finer as the copy is smaller.
int32_t StreakSamplesPerSide(double scale);

/// The smear length in steps: max(1, floor(L + 0.5)) of L =
/// MultiModeValueToPixels(reference, scale, 0.05, 'SWsl') in render pixels,
/// kept to kSmearMaxLength.
int32_t SmearSteps(const Settings& s, const Rect& reference, double scale);

} // namespace didora::swirl
