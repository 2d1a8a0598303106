#pragma once
// The parameters of Brick Wall: their codes, the declaration table (one row
// per parameter: type, default, ranges) and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values
// for any map and keeps the values that act as sizes or divisors to the hard
// ranges of their rows. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <cstdint>

namespace didora::brickwall {

// Parameters, in the order of their declaration.
constexpr int32_t kBrickHeight = FourCC("BKys");     ///< size value
constexpr int32_t kAspectRatio = FourCC("BKas");     ///< double
constexpr int32_t kPattern = FourCC("BPmo");         ///< a pattern code
constexpr int32_t kBrickColor = FourCC("BKco");      ///< KWColor text
constexpr int32_t kMortarThickness = FourCC("BKgr"); ///< int
constexpr int32_t kMortarDepth = FourCC("BKde");     ///< int
constexpr int32_t kMortarColor = FourCC("BKgc");     ///< KWColor text
constexpr int32_t kFlatMortar = FourCC("MOfl");      ///< bool
constexpr int32_t kColorVariation = FourCC("BKcv");  ///< int
constexpr int32_t kSurfaceDetail = FourCC("BKst");   ///< int
constexpr int32_t kEdgeRoughness = FourCC("BKer");   ///< int
constexpr int32_t kHighlight = FourCC("BKhi");       ///< int
constexpr int32_t kSeamless = FourCC("BKST");        ///< bool
constexpr int32_t kOffsetX = FourCC("BKox");         ///< size value
constexpr int32_t kOffsetY = FourCC("BKoy");         ///< size value
constexpr int32_t kRandomSeed = FourCC("BKrs");      ///< int

// Values of "Brick Pattern" (the bonds of BrickField).
constexpr int32_t kPatternRunning = FourCC("BPru");
constexpr int32_t kPatternOneThird = FourCC("BPth");
constexpr int32_t kPatternStack = FourCC("BPst");
constexpr int32_t kPatternCommon = FourCC("BPco");
constexpr int32_t kPatternEnglish = FourCC("BPen");
constexpr int32_t kPatternDutch = FourCC("BPdu");

// Keys of the previous version's presets.
constexpr int32_t kLegacyColor = FourCC("FlCl");
constexpr int32_t kLegacyTile = FourCC("TIle");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The sixteen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Brick Wall setting. Absent or unconvertible
/// values read 0, false or empty text; an empty or unreadable colour text
/// keeps the KWColor default (RGB 192, 192, 192).
struct Settings {
    MultiModeValue brickHeight; ///< kept to 0..100 % / 0..600 px
    double aspectRatio = 1.0;   ///< kept to 0..1e6 (finite)
    int32_t pattern = 0;
    KWColor brickColor;
    int32_t mortarThickness = 1; ///< at least 1: half the joint is a divisor
    int32_t mortarDepth = 0;     ///< kept to 0..100: the depth must not turn the shading normaliser to 0
    KWColor mortarColor;
    bool flatMortar = false;
    int32_t colorVariation = 0;
    int32_t surfaceDetail = 0;
    int32_t edgeRoughness = 0;
    int32_t highlight = 0;
    bool seamless = false;
    MultiModeValue offsetX; ///< kept to -10000..10000 in both modes
    MultiModeValue offsetY;
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The previous version's pattern index as a pattern code: 1 'BPth',
/// 2 'BPst', 3 'BPco', 4 'BPen', 5 'BPdu', anything else 'BPru'.
int32_t BrickPatternFromLegacyIndex(int32_t index);

} // namespace didora::brickwall
