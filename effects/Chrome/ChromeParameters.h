#pragma once
// The parameters of Chrome: their codes, the declaration table (one row per
// parameter: type, default, ranges, in registration order) and the settings
// the filter and the render tasks read.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps the values that act as sizes, blur radii or height scales
// to the hard ranges of their rows. Pure functions, safe on any thread except
// the first call of Declarations, which builds the table (the UI thread does
// it when the parameters are declared).

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "surfaces/ReflectionMapSpec.h"

#include <QString>

#include <cstdint>

namespace didora::chrome {

// Parameters, in the order of their declaration.
constexpr int32_t kWidth = FourCC("Wdth");         ///< size value, adaptive factor 0.1
constexpr int32_t kHeight = FourCC("Cntr");        ///< int, percent
constexpr int32_t kSmoothness = FourCC("Smth");    ///< double
constexpr int32_t kRoundCorners = FourCC("BErc");  ///< int, percent
constexpr int32_t kPlacement = FourCC("BEty");     ///< 'beT0' or 'beT1'
constexpr int32_t kSurface = FourCC("BEbs");       ///< 'suR0' .. 'suR3'
constexpr int32_t kBumpDepth = FourCC("BmpA");     ///< int
constexpr int32_t kBumpSpacing = FourCC("Spcn");   ///< size value, adaptive factor 0.1
constexpr int32_t kLighting = FourCC("BEli");      ///< lighting text
constexpr int32_t kTintAmount = FourCC("CHta");    ///< int, percent
constexpr int32_t kTintColor = FourCC("CHtc");     ///< KWColor text
constexpr int32_t kReflectionMap = FourCC("CHrm"); ///< reflection-map text
constexpr int32_t kProfile = FourCC("BEpr");       ///< bevel profile text
constexpr int32_t kRandomSeed = FourCC("CHrs");    ///< int

// Keys of the previous version's presets.
constexpr int32_t kLegacyBrightness = FourCC("Brgh");
constexpr int32_t kLegacySharpness = FourCC("Shrp");
constexpr int32_t kLegacyDirection = FourCC("Drct");
constexpr int32_t kLegacyInclination = FourCC("INcl");
constexpr int32_t kLegacyColor = FourCC("Clr ");
constexpr int32_t kLegacyCurveText = FourCC("BEcc");
constexpr int32_t kLegacyCurveType = FourCC("BEct");
constexpr int32_t kLegacyBuiltinCurve = FourCC("BEbt");
constexpr int32_t kLegacyReflectionOn = FourCC("BErs");
constexpr int32_t kLegacyMapName = FourCC("CHrf");
constexpr int32_t kLegacyReflectionStrength = FourCC("BEra");
constexpr int32_t kLegacyReflectionBlur = FourCC("CHrb");
constexpr int32_t kLegacyFactoryMap = FourCC("CHfm");
constexpr int32_t kLegacySmoothness = FourCC("EXfg");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The fourteen parameters of Chrome in registration order. The lighting
/// default is a LightingModel after SetDefaults, the map default a factory
/// map "Indoor - Office Space.jpg" at strength 50 and blur 50, the profile
/// default the default BevelProfileCurve's.
const ParameterTable& Declarations();

/// What one render reads of a Chrome setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    /// Kept to 0..100 % or 0..1000 px (the panel's upper ends; widths below
    /// its lower ends are raised to 1.5 pixels where they are used).
    MultiModeValue width;
    int32_t height = 1; ///< at least -9: it sets the height scale (and the map's flatness)
    double smoothness = 0.0;
    int32_t roundCorners = 0; ///< as stored: the percent of a blur radius
    int32_t placement = 0;
    int32_t surface = 0;
    int32_t bumpDepth = 0;      ///< kept to 0..100: it scales the texture's heights
    MultiModeValue bumpSpacing; ///< kept to 0..100 % or 0..1000 px: the texture's noise cells and depth
    QString lighting;
    int32_t tintAmount = 0;
    KWColor tintColor; ///< an unreadable text keeps RGB 192, 192, 192
    ReflectionMapSpec reflectionMap;
    QString profile;
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

} // namespace didora::chrome
