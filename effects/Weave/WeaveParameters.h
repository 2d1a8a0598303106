#pragma once
// The parameters of Weave: their codes, the declaration table (one row per
// parameter: type, default, ranges, in registration order) and the settings
// one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps the values that act as sizes (ribbon and gap width, smear
// length) to their rows' hard ranges. Pure
// functions, safe on any thread except the first call of Declarations, which
// builds the table (the UI thread does it when the parameters are declared).

#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::weave {

// Parameters, in the order of their declaration.
constexpr int32_t kPattern = FourCC("WMmo");        ///< one of the pattern codes below
constexpr int32_t kOrientation = FourCC("WEor");    ///< int, degrees
constexpr int32_t kRibbonWidth = FourCC("WErw");    ///< size value, adaptive factor 0.05
constexpr int32_t kRibbonColor = FourCC("WErc");    ///< LayerFillValue text (two colours)
constexpr int32_t kGapWidth = FourCC("WEgw");       ///< int, percent of twice the ribbon width
constexpr int32_t kGapFill = FourCC("WEgf");        ///< LayerFillValue text
constexpr int32_t kShadowStrength = FourCC("WEst"); ///< int, percent
constexpr int32_t kSeamless = FourCC("WEsl");       ///< bool
constexpr int32_t kRandomSeed = FourCC("WErs");     ///< int
constexpr int32_t kThreadDetail = FourCC("WEtd");   ///< int
constexpr int32_t kSmearLength = FourCC("WEtl");    ///< size value, adaptive factor 0.04, at render scale
constexpr int32_t kSmearOriginal = FourCC("WEsm");  ///< bool
constexpr int32_t kDistortion = FourCC("WEla");     ///< int, percent
constexpr int32_t kRoughness = FourCC("WEfr");      ///< int, percent

// Pattern codes; any other code draws both strands flat.
constexpr int32_t kPatternPlain = FourCC("WMpl");
constexpr int32_t kPatternBasket = FourCC("WMba");
constexpr int32_t kPatternTwill = FourCC("WMtw");
constexpr int32_t kPatternSatin = FourCC("WMsa");

// Keys of the previous version's presets.
constexpr int32_t kLegacyTile = FourCC("TIle");        ///< bool
constexpr int32_t kLegacyOrientation = FourCC("MEdr"); ///< int
constexpr int32_t kLegacyFromImage = FourCC("WEko");   ///< int: 1 takes the ribbons from the image
constexpr int32_t kLegacyRibbon1 = FourCC("WEfb");     ///< colour text
constexpr int32_t kLegacyRibbon2 = FourCC("WEfc");     ///< colour text
constexpr int32_t kLegacyFillMode = FourCC("Fl  ");    ///< int, a fill mode
constexpr int32_t kLegacyFillColor = FourCC("FlCl");   ///< colour text
constexpr int32_t kLegacySeed = FourCC("RndS");        ///< int

/// Solid ribbons: horizontal RGB 249, 253, 137, vertical RGB 133, 221, 152.
LayerFillValue DefaultRibbonColor();
/// The original image in the gaps (first colour RGB 0, 0, 0, second RGB 192,
/// 192, 192, never used).
LayerFillValue DefaultGapFill();

/// The fourteen parameters in registration order.
const ParameterTable& Declarations();

/// What one render reads of a Weave setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    int32_t pattern = kPatternPlain;
    int32_t orientation = 0;    ///< degrees
    MultiModeValue ribbonWidth; ///< kept to 0..100 % / 0..600 px (ribbons are at least 2 px)
    LayerFillValue ribbonColor; ///< two colours: [0] horizontal, [1] vertical ribbons
    int32_t gapWidth = 0;       ///< at least 0: the pitch must stay positive
    LayerFillValue gapFill;     ///< one colour; only the mode and the first colour are used
    int32_t shadowStrength = 0; ///< percent
    bool seamless = false;
    int32_t seed = 0;
    int32_t threadDetail = 0;
    MultiModeValue smearLength; ///< kept to 0..100 % / 0..100 px (no smear below a render pixel)
    bool smearOriginal = false; ///< 'WEsm' as stored (read only with colours from the image)
    int32_t distortion = 0;     ///< as stored
    int32_t roughness = 0;      ///< as stored

    static Settings Read(const ParameterMap& parameters);

    /// The ribbons take their colours from the image ('fiB2').
    bool RibbonsFromImage() const { return ribbonColor.mode == kLayerFillMode2; }
};

/// The thread smear length in render pixels (MultiModeValueToPixels of
/// 'WEtl' with the adaptive factor 0.04 at pixel scale `scale`, full-resolution
/// pixels per render pixel).
float SmearPixels(const Settings& s, const Rect& reference, double scale);

} // namespace didora::weave
