#pragma once
// The parameters of Bevel: their codes, the one declaration table (code,
// value type, default, display name, in registration order) and the readers
// the filter and the render task share.
//
// Parameter maps are outside input. Every reader returns a defined value for
// any map; values that serve as sizes or reach a division are kept to the
// ranges the effect's panel offers. All functions are safe on any thread
// except the first call of BevelParameterTable, which builds the table (the
// UI thread does it when the parameters are declared).

#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterMap.h"
#include "image/core/FourCC.h"

#include <cstdint>
#include <vector>

namespace didora {

constexpr int32_t kBevelEffectCode = FourCC("lmbV");

// Parameters, in the order of their declaration.
constexpr int32_t kBevelWidth = FourCC("Wdth");          ///< size value
constexpr int32_t kBevelHeight = FourCC("Cntr");         ///< int, percent
constexpr int32_t kBevelSmoothness = FourCC("Smth");     ///< double
constexpr int32_t kBevelRoundCorners = FourCC("BErc");   ///< int, percent
constexpr int32_t kBevelPlacement = FourCC("BEty");      ///< 'beT0' or 'beT1'
constexpr int32_t kBevelDarkenDeep = FourCC("Drkn");     ///< int, percent
constexpr int32_t kBevelShadeInterior = FourCC("BEfi");  ///< bool
constexpr int32_t kBevelSurface = FourCC("BEbs");        ///< 'suR0' .. 'suR3'
constexpr int32_t kBevelBumpDepth = FourCC("BmpA");      ///< int, percent
constexpr int32_t kBevelBumpSpacing = FourCC("Spcn");    ///< size value
constexpr int32_t kBevelLighting = FourCC("BEli");       ///< lighting text
constexpr int32_t kBevelShadowColor = FourCC("sdwC");    ///< KWColor text
constexpr int32_t kBevelProfile = FourCC("BEpr");        ///< bevel profile text
constexpr int32_t kBevelRandomSeed = FourCC("BErS");     ///< int

// Keys of the previous major version's presets.
constexpr int32_t kBevelLegacyBrightness = FourCC("Brgh");
constexpr int32_t kBevelLegacySharpness = FourCC("Shrp");
constexpr int32_t kBevelLegacyDirection = FourCC("Drct");
constexpr int32_t kBevelLegacyInclination = FourCC("INcl");
constexpr int32_t kBevelLegacyColor = FourCC("Clr ");
constexpr int32_t kBevelLegacyFill = FourCC("Fl  ");
constexpr int32_t kBevelLegacyCurveText = FourCC("BEcc");
constexpr int32_t kBevelLegacyCurveType = FourCC("BEct");
constexpr int32_t kBevelLegacyBuiltinCurve = FourCC("BEbt");
constexpr int32_t kBevelLegacySeed = FourCC("RndS");

/// The fourteen parameters of Bevel in registration order. The lighting,
/// shadow-colour and profile defaults are the texts of a LightingModel after
/// SetDefaults, of KWColor(0, 0, 0) and of the default BevelProfileCurve.
const std::vector<EffectParameterDeclaration>& BevelParameterTable();

/// "Bevel Width" as parsed (ParseMultiModeValue), its number kept within
/// 0..100 percent or 0..1000 pixels (the panel's upper ends; widths below
/// the panel's lower end are raised to 1.5 pixels where they are used).
MultiModeValue BevelWidthValue(const ParameterMap& parameters);

/// "Bump Spacing" as parsed, kept within the panel's 1..100 percent or
/// 3..1000 pixels: the spacing sets the texture's noise cell sizes.
MultiModeValue BevelBumpSpacingValue(const ParameterMap& parameters);

/// "Bevel Height" within the panel's 1..100: it sets the height scale that
/// the task divides by.
int32_t BevelHeightPercent(const ParameterMap& parameters);

/// "Round Corners" within the panel's 0..100: the percent of the corner
/// radius, a blur size.
int32_t BevelRoundCornersPercent(const ParameterMap& parameters);

} // namespace didora
