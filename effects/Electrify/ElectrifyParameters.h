#pragma once
// The parameters of Electrify: their codes, the declaration table (one row per
// parameter: type, default, ranges), the settings one render reads, and the
// two lengths the filter and the renderer share.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, a blur width or a loop
// bound to the hard range of its row. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::electrify {

// Parameters, in the order of their declaration.
constexpr int32_t kArcSpacing = FourCC("ELas");   ///< size value (adaptive factor 0.3)
constexpr int32_t kArcLength = FourCC("ELal");    ///< size value (adaptive factor 0.8)
constexpr int32_t kArcThickness = FourCC("ELth"); ///< int, per mille of the arc length
constexpr int32_t kJaggedness = FourCC("ELja");   ///< int
constexpr int32_t kBranching = FourCC("ELbr");    ///< int
constexpr int32_t kBranchSpread = FourCC("ELbs"); ///< int
constexpr int32_t kRadiate = FourCC("ELrf");      ///< bool
constexpr int32_t kRandomSeed = FourCC("ELrs");   ///< int
constexpr int32_t kGlowWidth = FourCC("ELgw");    ///< int, tenths of the arc thickness
constexpr int32_t kGlowOpacity = FourCC("ELop");  ///< int, percent
constexpr int32_t kInnerColor = FourCC("ELic");   ///< KWColor text
constexpr int32_t kOuterColor = FourCC("ELoc");   ///< KWColor text

/// The previous version's generic seed, which UpgradeParameters copies.
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The twelve parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of an Electrify setting. Absent or unconvertible
/// values read 0, false or empty text; an empty or unreadable colour text
/// keeps the KWColor default (RGB 192, 192, 192).
struct Settings {
    MultiModeValue spacing;   ///< kept to 0..100 % / 0..600 px: the seeding cell edge (at least 1 px)
    MultiModeValue length;    ///< kept to the panel's 1..100 % / 10..2000 px: the render area's growth
    int32_t thickness = 0;    ///< kept to 0..100 (0 still draws the 2-pixel minimum)
    int32_t jaggedness = 0;   ///< kept to 0..100
    int32_t branching = 0;    ///< kept to 0..100
    int32_t branchSpread = 0; ///< as stored: the branches' angle
    bool radiate = false;
    int32_t seed = 0;
    int32_t glowWidth = 0;   ///< kept to 0..100: the blur's sigma and the input margin
    int32_t glowOpacity = 0; ///< as stored: the bolt's levels keep to the sample range
    KWColor inner;
    KWColor outer;

    static Settings Read(const ParameterMap& parameters);
};

/// The arc length L in pixels: MultiModeValueToPixels(reference, scale,
/// AdaptiveScaleFactor('ELal'), 'ELal'), single precision.
float ArcLength(const Settings& s, const Rect& reference, float scale);

/// The arc thickness T in full-resolution pixels: the larger of 2 and
/// L(reference, 1) x 0.001 x 'ELth'. Never depends on the render scale.
double ArcThickness(const Settings& s, const Rect& reference);

/// ArcThickness of the setting `parameters` holds.
double ElectrifyArcThickness(const ParameterMap& parameters, const Rect& reference);

/// The glow's blur sigma in full-resolution pixels: 0.1 x T x 'ELgw'.
double GlowSigma(const Settings& s, const Rect& reference);

} // namespace didora::electrify
