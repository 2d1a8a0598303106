#pragma once
// The parameters of Backlight: their codes, the one declaration table (code,
// value type, default, display name, in registration order), the readers the
// filter and the render task share, and the geometry of the projection that
// both the input margin and the kernel derive from them.
//
// Parameter maps are outside input. Every reader returns a defined value for
// any map; values that serve as sizes, counts or divisors are kept to the
// ranges the effect's panel offers. All functions are safe on any thread
// except the first call of BacklightParameterTable, which builds the table
// (the UI thread does it when the parameters are declared).

#include "effects/framework/DirectionDistanceValue.h"
#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace didora {

constexpr int32_t kBacklightEffectCode = FourCC("lmbL");

// Parameters, in the order of their declaration.
constexpr int32_t kBacklightInPreview = FourCC("BLip");   ///< direction|distance text
constexpr int32_t kBacklightExpand = FourCC("BLdc");      ///< int, percent
constexpr int32_t kBacklightMode = FourCC("BLmo");        ///< 'BLol' outline, else fill
constexpr int32_t kBacklightSlices = FourCC("BLri");      ///< int; 100 or more: continuous
constexpr int32_t kBacklightBlur = FourCC("BLbl");        ///< size value
constexpr int32_t kBacklightStreaks = FourCC("BLda");     ///< int
constexpr int32_t kBacklightStreakSize = FourCC("BLds");  ///< size value
constexpr int32_t kBacklightRandomSeed = FourCC("BLrs");  ///< int
constexpr int32_t kBacklightGradient = FourCC("BLge");    ///< gradient text
constexpr int32_t kBacklightOpacity = FourCC("BLop");     ///< int, percent

/// Values of "Drawing Mode".
constexpr int32_t kBacklightModeOutline = FourCC("BLol");
constexpr int32_t kBacklightModeFill = FourCC("BLso");

// Keys of the previous major version's presets.
constexpr int32_t kBacklightLegacyDirection = FourCC("EXdr");
constexpr int32_t kBacklightLegacyDistance = FourCC("EXdk");
constexpr int32_t kBacklightLegacyColorStops = FourCC("GRcs");
constexpr int32_t kBacklightLegacyOpacityStops = FourCC("GRos");
constexpr int32_t kBacklightLegacySmoothness = FourCC("GRsm");
constexpr int32_t kBacklightLegacySeed = FourCC("RndS");

/// The ten parameters of Backlight in registration order.
const std::vector<EffectParameterDeclaration>& BacklightParameterTable();

/// The default of "Gradient Editor": red at 0, orange at 1/3, yellow at 2/3,
/// opaque at 0 fading to transparent at 1 (opacity midpoint 0.625).
QString BacklightDefaultGradientText();

/// "Expand" within the panel's 0..200 percent (0 when absent): it scales the
/// last slice, whose inverse is a divisor of the projection.
int32_t BacklightExpandPercent(const ParameterMap& parameters);

/// "Slices" within the panel's 2..100 (2 when absent or not a number): the
/// slice count divides the per-slice opacity; 100 selects continuous
/// projection.
int32_t BacklightSliceCount(const ParameterMap& parameters);

/// "Blur" as parsed, kept within 0..100 percent or 0..10 pixels.
MultiModeValue BacklightBlurValue(const ParameterMap& parameters);

/// "Streak Size" as parsed, kept within 3..100 percent or 2..50 pixels: the
/// noise cell size.
MultiModeValue BacklightStreakSizeValue(const ParameterMap& parameters);

/// The drift of "Backlight In-Preview" (DirectionDistanceValue::FromString)
/// with its distance kept within the in-preview control's 0..100 percent or
/// 0..5000 pixels; the direction as read.
DirectionDistanceValue BacklightDrift(const ParameterMap& parameters);

/// The rectangles and lengths of one projection over the output bounds
/// rectangle R0 (render pixels; `pixelScale` full-resolution pixels per
/// render pixel; adaptive sizes refer to `reference`).
struct BacklightGeometry {
    BacklightGeometry(const ParameterMap& parameters, const Rect& reference, double pixelScale, const Rect& R0);

    double b = 0.0;        ///< 0.0025 x diagonal(reference) / pixelScale
    double d = 1.5;        ///< max(1.5, b): edge width of the outline band
    double blur = 0.0;     ///< "Blur" in render pixels
    double f = 0.0;        ///< blur; with 100 slices or more max(2.1 d, blur)
    double u = 0.0;        ///< "Expand" / 100
    double theta = 0.0;    ///< drift direction, radians (degrees x 0.017453292)
    double D = 0.0;        ///< drift distance, render pixels
    Rect A;                ///< the light image: R0 grown by ceil(3 + 8 f)
    Rect B;                ///< the last slice: R0 grown by u / 2 of its size, moved by the drift
    Rect C;                ///< B grown by ceil(3 + 8 f u)
    int64_t reach = 0;     ///< the largest distance between the sides of B and R0
};

} // namespace didora
