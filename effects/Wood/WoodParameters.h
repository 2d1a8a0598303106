#pragma once
// The parameters of Wood: their codes, the declaration table (one row per
// parameter: type, default, ranges) and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values
// for any map and keeps the values that act as sizes, counts or divisors to
// the hard ranges of their rows. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <cstdint>

namespace didora::wood {

// Parameters, in the order of their declaration.
constexpr int32_t kRingThickness = FourCC("WOrt");      ///< size value: the ring spacing
constexpr int32_t kCutOffset = FourCC("WOco");          ///< int
constexpr int32_t kPulpColor = FourCC("WOcl");          ///< KWColor text
constexpr int32_t kBarkColor = FourCC("WObc");          ///< KWColor text
constexpr int32_t kVariationAmount = FourCC("WOvs");    ///< int
constexpr int32_t kVariationRoughness = FourCC("WOvr"); ///< int
constexpr int32_t kContrast = FourCC("WOls");           ///< int
constexpr int32_t kOrientation = FourCC("WOdi");        ///< int, degrees
constexpr int32_t kSeamless = FourCC("WOst");           ///< bool
constexpr int32_t kRandomSeed = FourCC("WOrs");         ///< int
constexpr int32_t kKnotCount = FourCC("WOkn");          ///< int
constexpr int32_t kKnotSize = FourCC("WOks");           ///< size value: the average knot diameter
constexpr int32_t kGrainSize = FourCC("WOgs");          ///< int
constexpr int32_t kGrainAspect = FourCC("WOga");        ///< double
constexpr int32_t kGrainDensity = FourCC("WOgd");       ///< int
constexpr int32_t kGrainOpacity = FourCC("WOgo");       ///< int
constexpr int32_t kBoards = FourCC("WObo");             ///< bool: divide into boards
/// Registered as "Board Length"; the boards' extent across the grain.
constexpr int32_t kBoardLength = FourCC("WObw");
/// Registered as "Board Width"; the boards' extent along the grain.
constexpr int32_t kBoardWidth = FourCC("WObl");
constexpr int32_t kDarkenSeams = FourCC("WObd");    ///< int, percent
constexpr int32_t kBoardVariation = FourCC("WObv"); ///< int, percent

// Keys of the previous version's presets.
constexpr int32_t kLegacyTile = FourCC("TIle");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// Entries of the knot table: the most knots a render draws.
constexpr int32_t kKnotTableSize = 15;

/// The twenty-one parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Wood setting. Absent or unconvertible values
/// read 0, false or empty text; an empty or unreadable colour text keeps the
/// KWColor default (RGB 192, 192, 192).
struct Settings {
    MultiModeValue ringThickness; ///< kept to 0..100 % / 0..300 px (rings stay a pixel apart)
    int32_t cutOffset = 0;
    KWColor pulpColor;
    KWColor barkColor;
    int32_t variationAmount = 0;    ///< at least -99: 1 + amount / 100 divides the persistence
    int32_t variationRoughness = 0; ///< as stored
    int32_t contrast = 0;
    int32_t orientation = 0; ///< degrees
    bool seamless = false;
    int32_t seed = 0;
    int32_t knotCount = 0;    ///< kept to the knot table, 0..15
    MultiModeValue knotSize;  ///< kept to 0..100 % / 0..300 px (0 adds nothing)
    int32_t grainSize = 0;    ///< as stored: the grain field keeps its cells above 0
    double grainAspect = 0.5; ///< at least 0 (NaN reads 0); the field keeps its cells above 0
    int32_t grainDensity = 0; ///< as stored: the threshold's divisor 0.3 + 0.014 density is never 0 for an integer
    int32_t grainOpacity = 0;
    bool boards = false;
    MultiModeValue boardLength; ///< 'WObw', kept to 1..1000 % / 1..100000 px
    MultiModeValue boardWidth;  ///< 'WObl', kept likewise
    int32_t darkenSeams = 0;    ///< kept to 0..100: it sets a divisor of the seam ramp
    int32_t boardVariation = 0;

    static Settings Read(const ParameterMap& parameters);
};

} // namespace didora::wood
