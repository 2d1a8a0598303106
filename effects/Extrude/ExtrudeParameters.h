#pragma once
// The parameters of Extrude: their codes, the declaration table (one row per
// parameter: type, default, ranges), the previous version's keys, the settings
// one render reads, and the lengths the render area, the working rectangles
// and the side faces derive from them.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map, with the taper, the smoothness, the extrusion distance and the
// highlight brightness kept to their panels' ranges. Pure functions, safe on
// any thread.

#include "effects/framework/parameters/DirectionDistanceValue.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"
#include "image/core/Vector2.h"

#include <cstdint>

namespace didora::extrude {

// Parameters, in the order of their declaration.
constexpr int32_t kInPreview = FourCC("EXip");           ///< text: direction | distance (size value)
constexpr int32_t kTaper = FourCC("EXta");               ///< int, percent
constexpr int32_t kSmoothness = FourCC("EXsm");          ///< size value (adaptive factor 0.003); <= 0: off
constexpr int32_t kSideColor = FourCC("EXlf");           ///< LayerFillValue text, two colours
constexpr int32_t kLightDirection = FourCC("EXld");      ///< int, degrees
constexpr int32_t kHighlightBrightness = FourCC("EXhb"); ///< int, percent
constexpr int32_t kHighlightColor = FourCC("EXhc");      ///< KWColor text
constexpr int32_t kShadowing = FourCC("EXsh");           ///< int: side colour times 1 - value / 200

/// The key whose adaptive factor converts the extrusion distance.
constexpr int32_t kDistanceFactorKey = FourCC("EXdk");

// Keys of the previous version, read only when its settings are translated.
constexpr int32_t kLegacyLightDirection = FourCC("Drct");
constexpr int32_t kLegacyBrightness = FourCC("Brgh");
constexpr int32_t kLegacyHighlightColor = FourCC("hglC");
constexpr int32_t kLegacyFillMode = FourCC("Fl  ");
constexpr int32_t kLegacyFillColor = FourCC("FlCl");
constexpr int32_t kLegacyDirection = FourCC("EXdr");
constexpr int32_t kLegacyDistance = FourCC("EXdk");

/// What the extrusion distance is kept to, per scaling mode.
constexpr ValueRange kDistancePercent{0.0, 100.0};
constexpr ValueRange kDistancePixels{0.0, 5000.0};

/// The eight parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of an Extrude setting. Absent or unconvertible
/// values read 0 or empty text; an 'EXip' text without "|" gives direction 0
/// and distance 'FSad' 1; an empty or unreadable colour keeps the KWColor
/// default (RGB 192, 192, 192).
struct Settings {
    DirectionDistanceValue extrusion; ///< the distance kept to 0..100 % / 0..5000 px
    int32_t taper = 0;                ///< kept to 0..100: above it 1 + k f could reach 0
    MultiModeValue smoothness;        ///< kept to 0..100 % / 0..5 px (0 switches smoothing off)
    LayerFillValue sideFill;          ///< mode and colour 0 are used
    int32_t lightDirection = 0;
    int32_t highlightBrightness = 0; ///< as stored (the shading keeps it to 0..100)
    KWColor highlightColor;
    int32_t shadowing = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The smoothing length in pixels: MultiModeValueToPixels(reference, scale,
/// the adaptive factor of 'EXsm', smoothness).
float SmoothingLength(const Settings& s, const Rect& reference, double scale);

/// The extrusion distance D in pixels: for 'FSad' AdaptiveToPixels with the
/// adaptive factor of 'EXdk' (not of 'EXip'), otherwise the value / scale.
float ExtrusionDistance(const Settings& s, const Rect& reference, double scale);

/// The extrusion vector for a distance: (cos a D, -sin a D) with a = direction
/// x 0.017453292 (a positive angle points up).
Vector2<double> ExtrusionVector(const Settings& s, double distance);

/// The vector rounded half up per axis: (floor(dx + 0.5), floor(dy + 0.5)).
IntPoint ExtrusionOffset(const Vector2<double>& vector);

/// The taper margins of `r`: (ceil(w x 0.5 x taper / 100), ceil(h x 0.5 x
/// taper / 100)).
IntPoint TaperMargins(const Rect& r, int32_t taper);

/// `r` grown by its taper margins (left and right by the first, top and
/// bottom by the second). Saturates.
Rect GrownByTaper(const Rect& r, int32_t taper);

/// `r` moved by `offset`, saturating.
Rect Moved(const Rect& r, const IntPoint& offset);

/// The rectangle the effect can change around `selection`: the union of the
/// selection and the front rectangle grown by ceil(3 x smoothing length),
/// lengths at `scale` against `reference`.
Rect ExtrudeReach(const Settings& s, const Rect& selection, const Rect& reference, double scale);

} // namespace didora::extrude
