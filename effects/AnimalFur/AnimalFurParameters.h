#pragma once
// The parameters of Animal Fur: their codes, the declaration table (one row
// per parameter: type, default, ranges, in registration order), the settings
// one render reads and the numbers the renderer derives from them.
//
// Parameter maps are outside input: Settings::Read returns defined values
// for any map, and the values that serve as sizes, counts or divisors are
// kept to the hard ranges of their rows.
//
// Lengths: "full resolution" in host pixels, "output" in rendered pixels; the
// pixel scale is full-resolution pixels per output pixel. All functions are
// pure and safe on any thread, except the first call of Declarations, which
// builds the table (the UI thread does it when the parameters are declared).

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::animalfur {

// Parameters, in the order of their declaration.
constexpr int32_t kFurPatternType = FourCC("FUpa");
constexpr int32_t kFurBaseColor = FourCC("FUpb");
constexpr int32_t kFurSpotColor = FourCC("FUpf");
constexpr int32_t kFurSpeckle = FourCC("FUsp");
constexpr int32_t kFurPatternSpacing = FourCC("FUps");
constexpr int32_t kFurSpotSize = FourCC("FUss");
constexpr int32_t kFurPatternVariation = FourCC("FUsd");
constexpr int32_t kFurDrawsOutside = FourCC("FUdo");
constexpr int32_t kFurSeamlessTile = FourCC("FUST");
constexpr int32_t kFurRandomSeed = FourCC("FUrs");
constexpr int32_t kFurMainDirection = FourCC("FUdi");
constexpr int32_t kFurHairLength = FourCC("FUhl");
constexpr int32_t kFurWaveStrength = FourCC("FUwi");
constexpr int32_t kFurWaveSpacing = FourCC("FUws");
constexpr int32_t kFurStiffness = FourCC("FUst");
constexpr int32_t kFurEdgeCover = FourCC("FUec");
constexpr int32_t kFurLighting = FourCC("FULi");
constexpr int32_t kFurShadowStrength = FourCC("FUsh");

// Values of "Pattern Type".
constexpr int32_t kFurPatternOriginal = FourCC("FUpo");
constexpr int32_t kFurPatternCheetah = FourCC("FUpc");
constexpr int32_t kFurPatternDalmatian = FourCC("FUpd");
constexpr int32_t kFurPatternGiraffe = FourCC("FUpg");
constexpr int32_t kFurPatternLeopard = FourCC("FUpl");
constexpr int32_t kFurPatternTiger = FourCC("FUpt");
constexpr int32_t kFurPatternZebra = FourCC("FUpz");

// Keys of the previous version's presets.
constexpr int32_t kLegacyLength = FourCC("Lngt");
constexpr int32_t kLegacyTile = FourCC("TIle");
constexpr int32_t kLegacyBrightness = FourCC("Brgh");
constexpr int32_t kLegacySharpness = FourCC("Shrp");
constexpr int32_t kLegacyDirection = FourCC("Drct");
constexpr int32_t kLegacyInclination = FourCC("INcl");
constexpr int32_t kLegacyColor = FourCC("Clr ");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The effect's eighteen parameters in the order of their declaration.
const ParameterTable& Declarations();

/// The default of "Lighting": the lighting defaults with direction 20,
/// inclination 45, highlight brightness 27, size 3 and a white highlight.
QString DefaultLightingText();

/// What one render reads of an Animal Fur setting. Absent or unconvertible
/// values read 0, false or empty text.
struct Settings {
    int32_t patternType = 0;
    /// The colour texts as stored: the patterns read them into one colour
    /// value in turn (AnimalFurPatternColours).
    QString baseColor;
    QString spotColor;
    int32_t speckle = 0;
    MultiModeValue patternSpacing; ///< kept to 0..100 % / 0..999 px
    int32_t spotSize = 0;          ///< kept to 0..100
    int32_t patternVariation = 0;  ///< kept to 0..100
    bool drawsOutside = false;
    bool seamless = false;
    int32_t seed = 0;
    int32_t mainDirection = 0; ///< degrees
    MultiModeValue hairLength; ///< kept to 1..100 % / 6..300 px
    int32_t waveStrength = 0;
    MultiModeValue waveSpacing; ///< kept to 0..100 % / 0..999 px
    int32_t stiffness = 0;
    int32_t edgeCover = 0;
    QString lighting;
    int32_t shadowStrength = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// "Random Seed" plus a fixed offset, the sum wrapped in unsigned 32 bits.
int32_t AnimalFurSeed(const Settings& settings, uint32_t offset);

/// The hair length in pixels: the hair length size value converted with the
/// reference rectangle, the divisor `pixelScale` and the adaptive factor of
/// 'FUhl'; with "Seamless tile" at least 6. `pixelScale` 1 gives
/// full-resolution pixels, the render's pixel scale output pixels.
double AnimalFurHairLengthPixels(const Settings& settings, const Rect& referenceRect, double pixelScale);

/// Strand width in tenths of an output pixel: max(32, 32 sqrt(d / 707.1067811865476) / pixelScale),
/// d the diagonal of the reference rectangle (707.1... is that of 500 x 500).
double AnimalFurStrandWidthTenths(const Rect& referenceRect, double pixelScale);

/// Edge softness of a strand in tenths of an output pixel: as the width with 14 for 32.
double AnimalFurStrandSoftnessTenths(const Rect& referenceRect, double pixelScale);

/// The share of pixels that may hold a root: 2 / (K 0.1 (width - 1.5 softness)) x 4
/// with K the hair length in output pixels and width and softness in tenths.
/// Meaningful for K > 0 only (infinite otherwise); the render skips strands then.
double AnimalFurRootDensity(const Settings& settings, const Rect& referenceRect, double pixelScale);

/// "Pattern Spacing" in pixels for the divisor `pixelScale` (1: full
/// resolution), with the adaptive factor of 'FUps'.
double AnimalFurPatternSpacing(const Settings& settings, const Rect& referenceRect, double pixelScale);

/// The smallest pattern spacing, in full-resolution pixels, at which the
/// coat patterns place features over `area`: at least one pixel, and large
/// enough that the area holds no more than about 2^22 of them. Below it a
/// pattern paints only its base (sub-pixel features are invisible, and the
/// count of features stays bounded whatever the reference rectangle).
double AnimalFurMinimumPatternSpacing(const Rect& area);

/// How far from its root a strand of length K and the given width can paint
/// (its centre line ends at most one step beyond K, its sides half a width
/// beyond that): ceil(K + 1 + width / 2) + 1, at most 2^20; 1 for a hair
/// length that is not positive.
int32_t AnimalFurStrandReach(double hairLengthPixels, double strandWidthPixels);

/// How far beyond an output cell a task gathers strand roots: the larger of
/// ceil(4 K) + 1 and the strand reach, at most 2^20; 1 for a hair length
/// that is not positive.
int32_t AnimalFurWorkMargin(double hairLengthPixels, double strandWidthPixels);

/// Extra pixels around a task's pattern image, so that the softening blur of
/// the pattern (sigma 1.6) gives every pixel a task uses the value of a
/// render over the whole area, however the area is cut into cells and chunks.
constexpr int32_t kAnimalFurPatternBlurMargin = 48;

} // namespace didora::animalfur
