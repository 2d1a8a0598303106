#pragma once
// The parameters of Squint: their codes, the declaration table (one row per
// parameter: type, default, ranges), the settings one render reads, and the
// sizes that follow from them: how far the render area and the source a
// render reads grow around the selection, and the blur's sigma.
//
// Of the twelve parameters only Ghost Radius and Streak Brightness change
// pixels; Draw Light Streaks and Streak Length change only how far the areas
// grow. The other eight are declared, defaulted and stored, and nothing reads
// them.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps both sizes (growths of the areas) to the hard ranges of
// their rows. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::squint {

// Parameters, in the order of their declaration.
constexpr int32_t kGhostRadius = FourCC("SQbr");      ///< size value: the blur's sigma
constexpr int32_t kGhostSegments = FourCC("SQgh");    ///< int, not read
constexpr int32_t kGhostRotation = FourCC("SQgr");    ///< int, not read
constexpr int32_t kDrawStreaks = FourCC("SQus");      ///< bool: the streak length grows the areas
constexpr int32_t kStreakBrightness = FourCC("SQsb"); ///< int: gain of the input field
constexpr int32_t kStreakOpacity = FourCC("SQop");    ///< int, not read
constexpr int32_t kStreakThreshold = FourCC("SQlt");  ///< int, not read
constexpr int32_t kStreakLength = FourCC("SQsl");     ///< size value: growth of the areas
constexpr int32_t kStreakCount = FourCC("SQns");      ///< int, not read
constexpr int32_t kStreakVariation = FourCC("SQsg");  ///< int, not read
constexpr int32_t kStreakRotation = FourCC("SQsr");   ///< int, not read
constexpr int32_t kRandomSeed = FourCC("SQrs");       ///< int, not read

// The previous version's generic random seed.
constexpr int32_t kLegacySeed = FourCC("SdnR");

/// The twelve parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Squint setting. Absent or unconvertible values
/// read 0 or false; a missing or malformed size reads 50, adaptive.
struct Settings {
    MultiModeValue ghostRadius; ///< kept to the panel's 0..100 % / 0..2000 px
    bool drawStreaks = false;
    int32_t streakBrightness = 0; ///< as stored: it cancels out in the normalisation
    MultiModeValue streakLength;  ///< kept to 0..100 % / 0..2000 px (no panel shows it)

    static Settings Read(const ParameterMap& parameters);
};

/// The streaks' growth: when drawn, the float ceiling of the Streak Length in
/// pixels measured against `reference` at pixel scale `scale`; 0 otherwise.
/// Saturates instead of overflowing.
int32_t StreakGrowth(const Settings& settings, const Rect& reference, float scale);

/// The ghost's growth of the render area: ceil(G + 2.0) with G the Ghost
/// Radius in pixels measured against `rect` itself at scale 1.
int32_t GhostGrowth(const Settings& settings, const Rect& rect);

/// The render area around the selection rectangle `rect` (render pixels):
/// `rect` grown by StreakGrowth(reference, scale) plus GhostGrowth(rect), as
/// Filter::ExpandRenderRect answers. Saturates instead of overflowing.
Rect SquintRenderArea(const Settings& settings, const Rect& rect, const Rect& reference, double scale);

/// How far the source read around the rendered area reaches: the larger of
/// MultirateGaussianRadius of the Ghost Radius measured against `bounds` (the
/// selection rectangle at render scale) at scale 1 and, when streaks are
/// drawn, the float ceiling of the Streak Length measured against
/// `reference` at scale 1.
int32_t SourceMargin(const Settings& settings, const Rect& bounds, const Rect& reference);

/// The blur's sigma in render pixels: the Ghost Radius measured against
/// `reference` at pixel scale `scale`.
float GhostSigma(const Settings& settings, const Rect& reference, float scale);

} // namespace didora::squint
