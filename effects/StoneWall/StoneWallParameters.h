#pragma once
// The parameters of Stone Wall: their codes, the declaration table (one row
// per parameter: type, default, ranges) and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values
// for any map and keeps the values that act as sizes to the hard ranges of
// their rows. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::stonewall {

// Parameters, in the order of their declaration.
constexpr int32_t kStoneSize = FourCC("SWsi");      ///< size value
constexpr int32_t kSurfaceHeight = FourCC("SWro");  ///< int, percent
constexpr int32_t kStoneColor = FourCC("SWsc");     ///< KWColor text
constexpr int32_t kMortarWidth = FourCC("SWmw");    ///< int, percent
constexpr int32_t kMortarColor = FourCC("SWmc");    ///< KWColor text
constexpr int32_t kColorVariation = FourCC("SWbv"); ///< int, percent
constexpr int32_t kEdgeRoughness = FourCC("SWsr");  ///< int, percent
constexpr int32_t kGrain = FourCC("SWrg");          ///< int, percent
constexpr int32_t kFlatMortar = FourCC("SWmf");     ///< bool
constexpr int32_t kSeamless = FourCC("SWse");       ///< bool
constexpr int32_t kRandomSeed = FourCC("SWrd");     ///< int
constexpr int32_t kLighting = FourCC("SWli");       ///< LightingModel text
constexpr int32_t kLightBoost = FourCC("SWlb");     ///< int, percent

// Keys of the previous version's presets.
constexpr int32_t kLegacyFlatMortar = FourCC("MOfl");
constexpr int32_t kLegacyTile = FourCC("TIle");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The thirteen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Stone Wall setting. Absent or unconvertible
/// values read 0, false or empty text; an empty or unreadable colour text
/// keeps the KWColor default (RGB 192, 192, 192).
struct Settings {
    MultiModeValue stoneSize; ///< kept to 0..100 % / 0..600 px (at least a render pixel where used)
    int32_t surfaceHeight = 0;
    KWColor stoneColor;
    int32_t mortarWidth = 0; ///< kept to 0..100: it sets the stones' inset
    KWColor mortarColor;
    int32_t colorVariation = 0;
    int32_t edgeRoughness = 0; ///< as stored: the warp field keeps its cells above 0
    int32_t grain = 0;
    bool flatMortar = false;
    bool seamless = false;
    int32_t seed = 0;
    QString lighting; ///< LightingModel text
    int32_t lightBoost = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The stone size s in full-resolution pixels: MultiModeValueToPixels of the
/// size against `referenceRect` at scale 1 with the adaptive factor of
/// 'SWsi' (single precision), but never less than one render pixel
/// (`pixelScale` full-resolution pixels): a smaller stone would make the
/// cellular field's cell vanish.
double StoneSizePixels(const Settings& settings, const Rect& referenceRect, double pixelScale);

} // namespace didora::stonewall
