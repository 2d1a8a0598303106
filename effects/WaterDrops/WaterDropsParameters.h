#pragma once
// The parameters of Water Drops: their codes, the declaration table (one row
// per parameter: type, default, ranges) and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, an amount of the target
// area or a divisor to the hard range of its row. Pure functions, safe on any
// thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::waterdrops {

// Parameters, in the order of their declaration.
constexpr int32_t kDropSize = FourCC("WDsi");    ///< size value: the largest drops' diameter
constexpr int32_t kCoverage = FourCC("WDco");    ///< int, percent of the selected area
constexpr int32_t kClumping = FourCC("WDcl");    ///< int, percent of the coverage given to pools
constexpr int32_t kFocus = FourCC("WDfc");       ///< int, percent
constexpr int32_t kRefraction = FourCC("WDre");  ///< int, percent
constexpr int32_t kOpacity = FourCC("WDop");     ///< int, percent
constexpr int32_t kTinting = FourCC("WDta");     ///< int, percent
constexpr int32_t kLiquidColor = FourCC("WDlc"); ///< KWColor text
constexpr int32_t kLighting = FourCC("WDli");    ///< LightingModel text
constexpr int32_t kRandomSeed = FourCC("WDrs");  ///< int

// Keys of the previous version's presets.
constexpr int32_t kLegacyFocus = FourCC("Fcs ");
constexpr int32_t kLegacyOpacity = FourCC("Opct");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The ten parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Water Drops setting. Absent or unconvertible
/// values read 0 or empty text; an empty or unreadable colour text keeps the
/// KWColor default (RGB 192, 192, 192).
struct Settings {
    MultiModeValue dropSize; ///< kept to 0..100 % / 0..999 px
    int32_t coverage = 0;    ///< kept to 0..100 (the panel starts at 1; 0 means dry)
    int32_t clumping = 0;    ///< at least 0: below, the drop target exceeds the selection
    int32_t focus = 0;       ///< as stored
    int32_t refraction = 0;  ///< as stored (the offset guards its divisor)
    int32_t opacity = 0;     ///< as stored
    int32_t tinting = 0;     ///< as stored
    KWColor liquidColor;
    QString lighting; ///< LightingModel text
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The drop size D in full-resolution pixels: MultiModeValueToPixels of the
/// size against `reference` at scale 1 with the factor of 'WDsi' (0.2).
/// Not a finite number: 0.
float DropSizePixels(const Settings& settings, const Rect& reference);

/// Drops smaller than this many full-resolution pixels are not drawn: the
/// render keeps the source (a drop size of 0 would divide).
constexpr float kSmallestDropSize = 1.0f;

} // namespace didora::waterdrops
