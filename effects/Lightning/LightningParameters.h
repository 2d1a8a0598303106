#pragma once
// The parameters of Lightning: their codes, the declaration table (one row per
// parameter: type, default, ranges), the settings one render reads, the ends
// of the main arc and its thickness.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size or a blur width to the
// hard range of its row; the points are kept near the image by
// LightningPointToPixels. Pure functions, safe on any thread.

#include "effects/Lightning/LightningEndpoints.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::lightning {

// Parameters, in the order of their declaration.
constexpr int32_t kEndpoints = FourCC("LIip");        ///< text, LightningEndpoints
constexpr int32_t kTaper = FourCC("LItm");            ///< bool
constexpr int32_t kArcThickness = FourCC("LIth");     ///< int
constexpr int32_t kJaggedness = FourCC("LIja");       ///< int
constexpr int32_t kBranching = FourCC("LIbr");        ///< int
constexpr int32_t kBranchSpread = FourCC("LIbs");     ///< int
constexpr int32_t kRandomSeed = FourCC("LIrs");       ///< int
constexpr int32_t kFlashSize = FourCC("LIfs");        ///< int
constexpr int32_t kFlashPerspective = FourCC("LIfp"); ///< int, percent
constexpr int32_t kGlowWidth = FourCC("LIgw");        ///< int, tenths of the arc thickness
constexpr int32_t kGlowOpacity = FourCC("LIop");      ///< int, percent
constexpr int32_t kInnerColor = FourCC("LIic");       ///< KWColor text
constexpr int32_t kOuterColor = FourCC("LIoc");       ///< KWColor text

/// The previous version's generic seed, which UpgradeParameters copies.
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The thirteen parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Lightning setting. Absent or unconvertible
/// values read 0, false or empty text (the points then (0, 0) to (100, 100)
/// percent); an empty or unreadable colour text keeps the KWColor default
/// (RGB 192, 192, 192).
struct Settings {
    LightningEndpoints points;
    bool taper = false;
    int32_t thickness = 0;    ///< kept to 0..100 (0 still draws the 2-pixel minimum)
    int32_t jaggedness = 0;   ///< kept to 0..100, the bolt engine's range
    int32_t branching = 0;    ///< kept to 0..100
    int32_t branchSpread = 0; ///< as stored: the branches' angle
    int32_t seed = 0;
    int32_t flashSize = 0;        ///< as stored: the flashes' radius (none below 0)
    int32_t flashPerspective = 0; ///< as stored: above 133 the flash height is negative (no flash)
    int32_t glowWidth = 0;        ///< at least 0: the glow's blur sigma
    int32_t glowOpacity = 0;      ///< as stored: the bolt's levels keep to the sample range
    KWColor inner;
    KWColor outer;

    static Settings Read(const ParameterMap& parameters);
};

/// The start and end of the main arc in full-resolution pixels
/// (LightningPointToPixels at scale 1), before any nudge of equal points.
void ArcEnds(const Settings& s, const Rect& reference, DoublePoint& start, DoublePoint& end);

/// The arc thickness in pixels: the larger of 2 and the distance between the
/// two points of 'LIip' (measured against `reference`) x 0.0004 x 'LIth'.
double ArcThickness(const Settings& s, const Rect& reference);

/// ArcThickness of the setting `parameters` holds.
double LightningArcThickness(const ParameterMap& parameters, const Rect& reference);

} // namespace didora::lightning
