#pragma once
// The parameters of Brushed Metal: their codes, the one declaration table
// (code, type, default, display name) that the registry, the defaults and the
// tests read, and the reader that turns a parameter map into the values one
// render uses.
//
// Parameter maps are outside input: the reader returns defined values for any
// map and keeps the values that act as sizes, counts or divisors to the
// ranges the effect's panel offers. Pure functions, safe on any thread.

#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <cstdint>
#include <vector>

namespace didora {

constexpr int32_t kBrushedMetalEffectCode = FourCC("lmbM");

// Parameters, in the order of their declaration.
constexpr int32_t kBMStyle = FourCC("BMmo");              ///< int, a style code
constexpr int32_t kBMDirection = FourCC("BMdi");          ///< int, degrees
constexpr int32_t kBMColor = FourCC("BMco");              ///< text, KWColor text
constexpr int32_t kBMHighlightSharpness = FourCC("BMgw"); ///< int, 1..100 on the panel
constexpr int32_t kBMGrainContrast = FourCC("BMde");      ///< int, 0..100 on the panel
constexpr int32_t kBMGrainLength = FourCC("BMsm");        ///< text, size value
constexpr int32_t kBMBrushSize = FourCC("BMbs");          ///< text, size value
constexpr int32_t kBMBrushDensity = FourCC("BMgd");       ///< int, 1..100 on the panel
constexpr int32_t kBMBrushVariation = FourCC("BMbv");     ///< int, 0..100 on the panel
constexpr int32_t kBMRandomSeed = FourCC("BMrs");         ///< int

// Values of "Brush Style". Any other value renders hand-brushed strokes
// without a highlight.
constexpr int32_t kBMStyleLinear = FourCC("BMml");
constexpr int32_t kBMStyleCircular = FourCC("BMmc");
constexpr int32_t kBMStyleHandBrushed = FourCC("BMmh");

// Keys of the previous version's presets.
constexpr int32_t kBMLegacyColor = FourCC("FlCl");
constexpr int32_t kBMLegacySeed = FourCC("RndS");

/// The ten parameters in declaration order, owner 'lmbM', all saved.
const std::vector<EffectParameterDeclaration>& BrushedMetalParameterTable();

/// The panel's ranges of the two size sliders.
constexpr PanelSizeRange kBMGrainLengthRange{1.0, 100.0, 2.0, 1000.0};
constexpr PanelSizeRange kBMBrushSizeRange{5.0, 100.0, 5.0, 1000.0};

/// What one render reads of a Brushed Metal setting. Absent or unconvertible
/// integers read 0 and texts empty; an empty or unreadable colour text keeps
/// the KWColor default (RGB 192, 192, 192).
struct BrushedMetalSettings {
    int32_t style = 0;
    int32_t direction = 0;        ///< degrees, unbounded
    KWColor color;
    int32_t highlightSharpness = 0; ///< as stored (every use is bounded)
    int32_t grainContrast = 0;      ///< as stored
    MultiModeValue grainLength;     ///< kept to kBMGrainLengthRange
    MultiModeValue brushSize;       ///< kept to kBMBrushSizeRange
    int32_t brushDensity = 0;       ///< kept to 0..100 (the stroke spacing stays positive)
    int32_t brushVariation = 0;     ///< kept to 0..100
    int32_t seed = 0;
};

BrushedMetalSettings ReadBrushedMetalSettings(const ParameterMap& parameters);

} // namespace didora
