#pragma once
// The parameters of Brushed Metal: their codes, the declaration table (one
// row per parameter: type, default, ranges) and the settings one render
// reads.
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

namespace didora::brushedmetal {

// Parameters, in the order of their declaration.
constexpr int32_t kStyle = FourCC("BMmo");              ///< a style code
constexpr int32_t kDirection = FourCC("BMdi");          ///< int, degrees
constexpr int32_t kColor = FourCC("BMco");              ///< KWColor text
constexpr int32_t kHighlightSharpness = FourCC("BMgw"); ///< int
constexpr int32_t kGrainContrast = FourCC("BMde");      ///< int
constexpr int32_t kGrainLength = FourCC("BMsm");        ///< size value
constexpr int32_t kBrushSize = FourCC("BMbs");          ///< size value
constexpr int32_t kBrushDensity = FourCC("BMgd");       ///< int
constexpr int32_t kBrushVariation = FourCC("BMbv");     ///< int
constexpr int32_t kRandomSeed = FourCC("BMrs");         ///< int

// Values of "Brush Style". Any other value renders hand-brushed strokes
// without a highlight.
constexpr int32_t kStyleLinear = FourCC("BMml");
constexpr int32_t kStyleCircular = FourCC("BMmc");
constexpr int32_t kStyleHandBrushed = FourCC("BMmh");

// Keys of the previous version's presets.
constexpr int32_t kLegacyColor = FourCC("FlCl");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The ten parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Brushed Metal setting. Absent or unconvertible
/// integers read 0 and texts empty; an empty or unreadable colour text keeps
/// the KWColor default (RGB 192, 192, 192).
struct Settings {
    int32_t style = 0;
    int32_t direction = 0; ///< degrees, unbounded
    KWColor color;
    int32_t highlightSharpness = 0; ///< as stored (every use is bounded)
    int32_t grainContrast = 0;      ///< as stored
    MultiModeValue grainLength;     ///< kept to 0..100 % / 0..1000 px
    MultiModeValue brushSize;       ///< kept to 0..100 % / 0..1000 px (the stamp is at least 5 px)
    int32_t brushDensity = 0;       ///< kept to 0..100 (the stroke spacing stays positive)
    int32_t brushVariation = 0;     ///< as stored
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

} // namespace didora::brushedmetal
