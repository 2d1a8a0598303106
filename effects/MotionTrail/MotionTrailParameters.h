#pragma once
// The parameters of Motion Trail: their codes, the declaration table and the
// settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map. The trail's length is kept to its slider's range (0..100 percent,
// 0..5000 pixels), the middle point to the range of the previous version's
// keys (along -1..2, across -2..2) and a direction that is no finite number
// reads 0; the taper is kept to 0..100 (a negative taper would grow the copies
// and the path would never end); the side compression and the opacity are
// read as stored. Pure functions, safe on any thread.

#include "effects/framework/parameters/MotionTrailGeometry.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"

#include <cstdint>

namespace didora::motiontrail {

// Parameters, in the order of their declaration.
constexpr int32_t kGeometry = FourCC("MTip");      ///< MotionTrailGeometry text
constexpr int32_t kTaper = FourCC("MTta");         ///< int, 0..100
constexpr int32_t kCompressSides = FourCC("MTco"); ///< int, 0..100
constexpr int32_t kOpacity = FourCC("MTop");       ///< int, 1..100
constexpr int32_t kMaskSelection = FourCC("MTma"); ///< int, 0..100 on the panel

// Keys of the previous version's presets.
constexpr int32_t kLegacyDirection = FourCC("MTdr");    ///< double, degrees
constexpr int32_t kLegacyLength = FourCC("MTds");       ///< size-value text
constexpr int32_t kLegacyMiddleAlong = FourCC("MTmo");  ///< double
constexpr int32_t kLegacyMiddleAcross = FourCC("MTmc"); ///< double

/// The default trail: direction 60, length 20 percent, a straight trail.
MotionTrailGeometry DefaultGeometry();

/// The five parameters in declaration order.
const ParameterTable& Declarations();

/// What a render keeps the trail to: the length to 0..100 percent or
/// 0..5000 pixels (its slider's ranges), the middle point to along -1..2 and
/// across -2..2, a direction that is no finite number to 0. The in-preview
/// control draws the trail from the same kept values.
constexpr ValueRange kLengthPercent{0.0, 100.0};
constexpr ValueRange kLengthPixels{0.0, 5000.0};
constexpr ValueRange kMiddleAlongKept{-1.0, 2.0};
constexpr ValueRange kMiddleAcrossKept{-2.0, 2.0};
MotionTrailGeometry KeptGeometry(MotionTrailGeometry g);

/// What one render reads of a Motion Trail setting.
struct Settings {
    MotionTrailGeometry geometry; ///< parsed, then kept as the top of this header says
    int32_t taper = 0;            ///< 0..100
    int32_t compressSides = 0;    ///< as stored (the panel's 0..100)
    int32_t opacity = 1;          ///< as stored (the panel's 1..100)
    int32_t maskSelection = 0;    ///< as stored

    static Settings Read(const ParameterMap& parameters);
};

} // namespace didora::motiontrail
