#pragma once
// The parameters of Bevel: their codes, the declaration table (one row per
// parameter: type, default, ranges, in registration order) and the settings
// the filter and the render task read.
//
// Parameter maps are outside input. Settings::Read returns defined values
// for any map; values that serve as sizes or reach a division are kept to
// the hard ranges of their rows. All functions are safe on any thread except
// the first call of Declarations, which builds the table (the UI thread does
// it when the parameters are declared).

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::bevel {

// Parameters, in the order of their declaration.
constexpr int32_t kWidth = FourCC("Wdth");         ///< size value
constexpr int32_t kHeight = FourCC("Cntr");        ///< int, percent
constexpr int32_t kSmoothness = FourCC("Smth");    ///< double
constexpr int32_t kRoundCorners = FourCC("BErc");  ///< int, percent
constexpr int32_t kPlacement = FourCC("BEty");     ///< 'beT0' or 'beT1'
constexpr int32_t kDarkenDeep = FourCC("Drkn");    ///< int, percent
constexpr int32_t kShadeInterior = FourCC("BEfi"); ///< bool
constexpr int32_t kSurface = FourCC("BEbs");       ///< 'suR0' .. 'suR3'
constexpr int32_t kBumpDepth = FourCC("BmpA");     ///< int, percent
constexpr int32_t kBumpSpacing = FourCC("Spcn");   ///< size value
constexpr int32_t kLighting = FourCC("BEli");      ///< lighting text
constexpr int32_t kShadowColor = FourCC("sdwC");   ///< KWColor text
constexpr int32_t kProfile = FourCC("BEpr");       ///< bevel profile text
constexpr int32_t kRandomSeed = FourCC("BErS");    ///< int

// Keys of the previous major version's presets.
constexpr int32_t kLegacyBrightness = FourCC("Brgh");
constexpr int32_t kLegacySharpness = FourCC("Shrp");
constexpr int32_t kLegacyDirection = FourCC("Drct");
constexpr int32_t kLegacyInclination = FourCC("INcl");
constexpr int32_t kLegacyColor = FourCC("Clr ");
constexpr int32_t kLegacyFill = FourCC("Fl  ");
constexpr int32_t kLegacyCurveText = FourCC("BEcc");
constexpr int32_t kLegacyCurveType = FourCC("BEct");
constexpr int32_t kLegacyBuiltinCurve = FourCC("BEbt");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The fourteen parameters of Bevel in registration order. The lighting,
/// shadow-colour and profile defaults are the texts of a LightingModel after
/// SetDefaults, of KWColor(0, 0, 0) and of the default BevelProfileCurve.
const ParameterTable& Declarations();

/// What one render reads of a Bevel setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    /// Kept to 0..100 % or 0..1000 px (the panel's upper ends; widths below
    /// the panel's lower end are raised to 1.5 pixels where they are used).
    MultiModeValue width;
    int32_t height = 1;       ///< at least -9: it sets the height scale the task divides by
    double smoothness = 0.0;  ///< as stored
    int32_t roundCorners = 0; ///< as stored: the percent of the corner radius, a blur size
    int32_t placement = 0;
    int32_t darkenDeep = 0;
    bool shadeInterior = false;
    int32_t surface = 0;
    int32_t bumpDepth = 0;
    MultiModeValue bumpSpacing; ///< kept to 0..100 % or 0..1000 px: the texture's noise cells and depth
    QString lighting;
    KWColor shadowColor;
    QString profile;
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The rectangle a render of `outputRect` covers (BevelFilter::ExpandRenderRect).
Rect RenderArea(const Settings& settings, const Rect& outputRect, const Rect& referenceRect, double scale);

} // namespace didora::bevel
