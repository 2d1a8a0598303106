#pragma once
// The parameters of Corona: their codes, the declaration table (one row per
// parameter: type, default, ranges), the built-in corona gradient, the
// settings one render reads, and the pixel sizes both renderers derive from
// them (radius, flare width, blur, offsets) with the corona's reach.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, divisor or loop bound to
// the hard range of its row. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "engines/ColorGradientData.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::corona {

// Parameters, in the order of their declaration.
constexpr int32_t kCoronaType = FourCC("CObn");       ///< Streaky or Turbulent
constexpr int32_t kRadius = FourCC("COgr");           ///< size value, adaptive factor 0.5
constexpr int32_t kFlareWidth = FourCC("COls");       ///< size value, adaptive factor 0.02
constexpr int32_t kStretch = FourCC("COst");          ///< int
constexpr int32_t kWaver = FourCC("COwa");            ///< int
constexpr int32_t kBlur = FourCC("CObl");             ///< int 0..100
constexpr int32_t kOpacity = FourCC("COop");          ///< int, percent
constexpr int32_t kGradient = FourCC("COge");         ///< gradient text
constexpr int32_t kFromSelection = FourCC("COfs");    ///< bool: radiate from the selection's edge
constexpr int32_t kMaskSelection = FourCC("COfo");    ///< bool: keep the light off the selection
constexpr int32_t kRandomSeed = FourCC("COrs");       ///< int
constexpr int32_t kOffsetCenter = FourCC("COeo");     ///< bool
constexpr int32_t kHorizontalOffset = FourCC("COho"); ///< size value, adaptive factor 0.4
constexpr int32_t kVerticalOffset = FourCC("COvo");   ///< size value, adaptive factor 0.4

// The corona types.
constexpr int32_t kStreaky = FourCC("COsm");   ///< long, pointed streaks
constexpr int32_t kTurbulent = FourCC("COtm"); ///< wisps shaped by turbulence

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS"); ///< int

/// The fourteen parameters in declaration order.
const ParameterTable& Declarations();

/// The built-in corona gradient: red at 0, orange at 22784, yellow at 40192;
/// opaque from 0 to 40192 (midpoint 35234 after it), transparent at 65536;
/// smoothness 0.
ColorGradientData BuiltInCoronaGradient();

/// What one render reads of a Corona setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    int32_t coronaType = 0;    ///< as stored: anything but Streaky is Turbulent
    MultiModeValue radius;     ///< kept to 0..100 % / 0..3000 px (0 draws no light without blur)
    MultiModeValue flareWidth; ///< kept to 0..100 % / 0..500 px
    int32_t stretch = 0;       ///< as stored
    int32_t waver = 0;         ///< as stored
    int32_t blur = 0;          ///< kept to 0..100
    int32_t opacity = 0;       ///< as stored (the light's alpha is clamped)
    QString gradient;          ///< the text of 'COge'
    bool fromSelection = false;
    bool maskSelection = false;
    int32_t seed = 0;
    bool offsetCenter = false;
    MultiModeValue horizontalOffset; ///< kept to -10000..10000 % / -20000..20000 px
    MultiModeValue verticalOffset;   ///< the same

    bool Streaky() const { return coronaType == kStreaky; }

    static Settings Read(const ParameterMap& parameters);
};

/// The pixel sizes of one render (see CoronaSizes).
struct CoronaSizes {
    float radius = 0.0f;           ///< render pixels
    float flareWidth = 0.0f;       ///< full-resolution pixels (the noise fields divide by the scale)
    float blur = 0.0f;             ///< CoronaBlurRadius, render pixels
    int32_t maximumDistance = 0;   ///< ceil(radius + blur)
    float horizontalOffset = 0.0f; ///< render pixels
    float verticalOffset = 0.0f;   ///< render pixels
};

/// The blur radius in render pixels: 'CObl' x 0.01 x 0.005 x the reference
/// diagonal / scale (AdaptiveToPixels with the fixed factor 0.005).
float CoronaBlurRadius(const Settings& s, const Rect& reference, float scale);

/// The sizes of a render with the reference rectangle and the pixel scale.
CoronaSizes MeasureCorona(const Settings& s, const Rect& reference, float scale);

/// How far the corona reaches beyond the area rendered: ceil(r + 3 x ceil(b))
/// + 6 with r the radius and b the blur at `scale`, capped to stay within a
/// rectangle's range.
int64_t CoronaReach(const Settings& s, const Rect& reference, double scale);

} // namespace didora::corona
