#pragma once
// The parameters of Reptile Skin: their codes, the declaration table (one row
// per parameter: type, default, ranges) and the settings one render reads,
// with the growths of the render and source areas that the scales' size asks
// for.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, an exponent, a divisor
// or a warp distance to the hard range of its row: the feature size (the
// lattice period; 0 made the period 0 and the lattice walk endless), the
// aspect ratio (a divisor of the hexagon's slope and the profile; an absent
// value divided by 0), shrink, flatten and pointedness (exponents and
// factors of the profile), and the distortion (a warp amplitude and the reach
// of a scale); roughness and edge bumps, noise amplitudes of the heights, are
// read as stored. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::reptileskin {

// Parameters, in the order of their declaration.
constexpr int32_t kReptileType = FourCC("RSol");   ///< a type code
constexpr int32_t kSkinColor = FourCC("RSco");     ///< LayerFillValue text (two colours)
constexpr int32_t kFeatureSize = FourCC("RScs");   ///< size value text
constexpr int32_t kSurfaceHeight = FourCC("RSht"); ///< int, percent of the spacing
constexpr int32_t kAspectRatio = FourCC("RSas");   ///< double
constexpr int32_t kOrientation = FourCC("RSro");   ///< int, degrees
constexpr int32_t kShrinkBumps = FourCC("RSds");   ///< int, lizard only
constexpr int32_t kFlattenBumps = FourCC("RSpo");  ///< int
constexpr int32_t kMakePointed = FourCC("RSsh");   ///< int
constexpr int32_t kEdgeShading = FourCC("RSde");   ///< double, -10 lightens .. 10 darkens
constexpr int32_t kDrawOutside = FourCC("RSdu");   ///< bool: whole scales across the selection's border
constexpr int32_t kSeamless = FourCC("RSst");      ///< bool
constexpr int32_t kRandomSeed = FourCC("RSrs");    ///< int
constexpr int32_t kDistortion = FourCC("RSda");    ///< int
constexpr int32_t kRoughness = FourCC("RSls");     ///< int
constexpr int32_t kEdgeBumps = FourCC("RSba");     ///< int, lizard only
constexpr int32_t kLighting = FourCC("RSlt");      ///< LightingModel text
constexpr int32_t kLightBoost = FourCC("RSlb");    ///< int

// Values of "Reptile Type"; any value but kTypeLizard draws the snake style.
constexpr int32_t kTypeLizard = FourCC("RSli"); ///< separate hexagonal bumps with rough gaps
constexpr int32_t kTypeSnake = FourCC("RSsn");  ///< dense overlapping scales (1381200750)

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS");
constexpr int32_t kLegacyTile = FourCC("TIle");
constexpr int32_t kLegacyFill = FourCC("Fl  ");
constexpr int32_t kLegacyFillColor = FourCC("FlCl");

/// The eighteen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Reptile Skin setting. Absent or unconvertible
/// values read 0, false or empty text, a ranged value then the low end of its
/// range.
struct Settings {
    int32_t reptileType = 0;
    QString skinColor;          ///< LayerFillValue text
    MultiModeValue featureSize; ///< kept to the panel's 3..100 % / 5..250 px
    int32_t surfaceHeight = 0;  ///< as stored
    double aspectRatio = 0.5;   ///< kept to 0.5..2
    int32_t orientation = 0;    ///< degrees, as stored
    int32_t shrinkBumps = 0;    ///< kept to 0..100
    int32_t flattenBumps = 0;   ///< kept to 0..100
    int32_t makePointed = 0;    ///< kept to 0..100
    double edgeShading = 0.0;   ///< as stored
    bool drawOutside = false;
    bool seamless = false;
    int32_t seed = 0;
    int32_t distortion = 0; ///< kept to 0..100
    int32_t roughness = 0;  ///< as stored
    int32_t edgeBumps = 0;  ///< as stored
    QString lighting;       ///< LightingModel text
    int32_t lightBoost = 0; ///< as stored

    bool IsSnake() const { return reptileType != kTypeLizard; }
    /// Whole scales are drawn across the selection's border (never with a
    /// seamless tile).
    bool DrawWhole() const { return drawOutside && !seamless; }

    static Settings Read(const ParameterMap& parameters);
};

/// The scale spacing: the feature size against `referenceRect` at `scale`
/// (full-resolution pixels per render pixel; 1 gives full-resolution pixels)
/// with the adaptive factor of 'RScs' (0.05), in single precision.
double ScaleSpacingPixels(const Settings& settings, const Rect& referenceRect, double scale);

/// The render area of a selection rectangle at render scale: `rect` itself,
/// or, when whole scales are drawn outside the selection, `rect` grown left
/// and right by (int)ceil(2 s a) + 1 and up and down by (int)ceil(2 s) + 1
/// (s the full-resolution spacing, a the aspect ratio).
Rect ExpandForWholeScales(const Rect& rect, const Settings& settings, const Rect& referenceRect);

/// Where a scale drawn inside `rect` can reach: with a seamless tile
/// `scaledSelectionRect`; otherwise `rect` grown left and right by
/// (int)ceil(4 s a) + 1 and up and down by (int)ceil(4 s) + 1.
Rect ExpandForScaleReach(const Rect& rect, const Rect& scaledSelectionRect, const Settings& settings,
                         const Rect& referenceRect);

} // namespace didora::reptileskin
