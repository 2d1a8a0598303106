#pragma once
// The parameters of Backlight: their codes, the declaration table (one row
// per parameter: type, default, ranges, in registration order), the settings
// the filter and the render task read, and the geometry of the projection
// that both the input margin and the kernel derive from them.
//
// Parameter maps are outside input. Settings::Read returns defined values
// for any map; values that serve as sizes, counts or divisors are kept to
// the hard ranges of their rows. All functions are safe on any thread except
// the first call of Declarations, which builds the table (the UI thread does
// it when the parameters are declared).

#include "effects/framework/parameters/DirectionDistanceValue.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::backlight {

// Parameters, in the order of their declaration.
constexpr int32_t kInPreview = FourCC("BLip");  ///< direction|distance text
constexpr int32_t kExpand = FourCC("BLdc");     ///< int, percent
constexpr int32_t kMode = FourCC("BLmo");       ///< 'BLol' outline, else fill
constexpr int32_t kSlices = FourCC("BLri");     ///< int; 100 or more: continuous
constexpr int32_t kBlur = FourCC("BLbl");       ///< size value
constexpr int32_t kStreaks = FourCC("BLda");    ///< int
constexpr int32_t kStreakSize = FourCC("BLds"); ///< size value
constexpr int32_t kRandomSeed = FourCC("BLrs"); ///< int
constexpr int32_t kGradient = FourCC("BLge");   ///< gradient text
constexpr int32_t kOpacity = FourCC("BLop");    ///< int, percent

/// Values of "Drawing Mode".
constexpr int32_t kModeOutline = FourCC("BLol");
constexpr int32_t kModeFill = FourCC("BLso");

// Keys of the previous major version's presets.
constexpr int32_t kLegacyDirection = FourCC("EXdr");
constexpr int32_t kLegacyDistance = FourCC("EXdk");
constexpr int32_t kLegacyColorStops = FourCC("GRcs");
constexpr int32_t kLegacyOpacityStops = FourCC("GRos");
constexpr int32_t kLegacySmoothness = FourCC("GRsm");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The ten parameters of Backlight in registration order.
const ParameterTable& Declarations();

/// The default of "Gradient Editor": red at 0, orange at 1/3, yellow at 2/3,
/// opaque at 0 fading to transparent at 1 (opacity midpoint 0.625).
QString BacklightDefaultGradientText();

/// The range of the drift's distance that the in-preview control offers.
constexpr ValueRange kDriftPercent{0.0, 100.0};
constexpr ValueRange kDriftPixels{0.0, 5000.0};

/// What one render reads of a Backlight setting. Absent or unconvertible
/// values read 0 or empty text.
struct Settings {
    /// "Backlight In-Preview" (DirectionDistanceValue::FromString), its
    /// distance kept to kDriftPercent or kDriftPixels; the direction as read.
    DirectionDistanceValue drift;
    int32_t expand = 0;  ///< kept to 0..200 %: it scales the last slice, whose inverse is a divisor
    int32_t mode = 0;    ///< 'BLol' outline, anything else fill
    int32_t slices = 2;  ///< kept to 2..100: divides the per-slice opacity; 100 is continuous
    MultiModeValue blur; ///< kept to 0..100 % / 0..10 px
    int32_t streaks = 0;
    MultiModeValue streakSize; ///< kept to 0..100 % / 0..50 px: the noise cell size
    int32_t seed = 0;
    QString gradient;
    int32_t opacity = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The rectangles and lengths of one projection over the output bounds
/// rectangle R0 (render pixels; `pixelScale` full-resolution pixels per
/// render pixel; adaptive sizes refer to `reference`).
struct BacklightGeometry {
    BacklightGeometry(const Settings& settings, const Rect& reference, double pixelScale, const Rect& R0);

    double b = 0.0;     ///< 0.0025 x diagonal(reference) / pixelScale
    double d = 1.5;     ///< max(1.5, b): edge width of the outline band
    double blur = 0.0;  ///< "Blur" in render pixels
    double f = 0.0;     ///< blur; with 100 slices or more max(2.1 d, blur)
    double u = 0.0;     ///< "Expand" / 100
    double theta = 0.0; ///< drift direction, radians (degrees x 0.017453292)
    double D = 0.0;     ///< drift distance, render pixels
    Rect A;             ///< the light image: R0 grown by ceil(3 + 8 f)
    Rect B;             ///< the last slice: R0 grown by u / 2 of its size, moved by the drift
    Rect C;             ///< B grown by ceil(3 + 8 f u)
    int64_t reach = 0;  ///< the largest distance between the sides of B and R0
};

} // namespace didora::backlight
