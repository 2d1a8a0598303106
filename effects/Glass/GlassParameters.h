#pragma once
// The parameters of Glass: their codes, the declaration table (one row per
// parameter: type, default, ranges, in registration order) and the settings
// the filter and the render tasks read.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps the values that act as sizes or blur radii to the hard
// ranges of their rows. Pure functions, safe on any thread except the first
// call of Declarations, which builds the table (the UI thread does it when
// the parameters are declared).

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "surfaces/ReflectionMapSpec.h"

#include <QString>

#include <cstdint>

namespace didora::glass {

// Parameters, in the order of their declaration.
constexpr int32_t kWidth = FourCC("Wdth");              ///< size value, adaptive factor 0.1
constexpr int32_t kSmoothness = FourCC("Smth");         ///< double
constexpr int32_t kRoundCorners = FourCC("BErc");       ///< int, percent
constexpr int32_t kPlacement = FourCC("BEty");          ///< 'beT0' or 'beT1'
constexpr int32_t kGlassColor = FourCC("GSfc");         ///< KWColor text
constexpr int32_t kOpacity = FourCC("Opct");            ///< int, percent
constexpr int32_t kTinting = FourCC("GSta");            ///< int, percent
constexpr int32_t kRefraction = FourCC("GSre");         ///< int, percent
constexpr int32_t kInnerShadowOpacity = FourCC("Fcs "); ///< int, percent (the fourth character is a space)
constexpr int32_t kDropShadowOpacity = FourCC("GSso");  ///< int, percent; 0: no drop shadow
constexpr int32_t kShadowOffset = FourCC("GSsf");       ///< size value, adaptive factor 0.1
constexpr int32_t kShadowGlow = FourCC("GLsg");         ///< int, percent
constexpr int32_t kLighting = FourCC("GLli");           ///< lighting text
constexpr int32_t kReflectionMap = FourCC("GLrm");      ///< reflection-map text
constexpr int32_t kProfile = FourCC("BEpr");            ///< bevel profile text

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
constexpr int32_t kLegacyMapName = FourCC("BErf");
constexpr int32_t kLegacyReflectionStrength = FourCC("BEra");
constexpr int32_t kLegacyReflectionBlur = FourCC("CHrb");
constexpr int32_t kLegacyFactoryMap = FourCC("GLfm");

/// The fifteen parameters of Glass in registration order. The lighting
/// default is a LightingModel after SetDefaults with direction 90,
/// inclination 50, brightness 75 and size 75; the map default is source 0,
/// a factory map, strength 47, blur 0, "Abstract - Penny.jpg"; the profile
/// default is the default BevelProfileCurve's.
const ParameterTable& Declarations();

/// How far the drop shadow reaches beyond the glass for a shadow offset o
/// (pixels): int(ceil(2 + o + (o / 5 + 1) x 3)) in double, within 0..2^30.
int32_t DropShadowReach(double offset);

/// The glass colour when the stored text does not parse.
const KWColor kFallbackGlassColor(128, 128, 255);

/// What one render reads of a Glass setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    /// Kept to 0..100 % or 0..1000 px (the panel's upper ends; widths below
    /// its lower ends are raised to 1.5 pixels where they are used).
    MultiModeValue width;
    double smoothness = 0.0;
    int32_t roundCorners = 0; ///< as stored: the percent of a blur radius
    int32_t placement = 0;
    KWColor glassColor; ///< the stored text read over kFallbackGlassColor
    int32_t opacity = 0;
    int32_t tinting = 0;
    int32_t refraction = 0;
    int32_t innerShadowOpacity = 0;
    int32_t dropShadowOpacity = 0;
    MultiModeValue shadowOffset; ///< kept to 0..100 % or 0..100 px: an offset and a blur radius
    int32_t shadowGlow = 0;
    QString lighting;
    ReflectionMapSpec reflectionMap;
    QString profile;

    static Settings Read(const ParameterMap& parameters);
};

} // namespace didora::glass
