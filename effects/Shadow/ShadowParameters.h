#pragma once
// The parameters of Shadow: their codes, the declaration table (one row per
// parameter: type, default, ranges), the previous version's keys, the settings
// one render reads, and the blur reach that the render area and the kernel
// share.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map, with the opacity and both blurs kept to their panels' ranges. Pure
// functions, safe on any thread.

#include "effects/Shadow/ShadowGeometry.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora::shadow {

// Parameters, in the order of their declaration.
constexpr int32_t kInPreview = FourCC("SHip");       ///< text: the ShadowGeometry
constexpr int32_t kOpacity = FourCC("sdwO");         ///< int, percent
constexpr int32_t kOverallBlur = FourCC("PSob");     ///< size value (adaptive factor 0.1)
constexpr int32_t kPerspectiveBlur = FourCC("PSpb"); ///< size value (adaptive factor 0.1)
constexpr int32_t kFadeOut = FourCC("PSfo");         ///< int, percent
constexpr int32_t kShadowColor = FourCC("PSsc");     ///< KWColor text
constexpr int32_t kReflect = FourCC("PSrs");         ///< bool: the selection's colours

// Keys of the previous version, read only when its settings are translated.
constexpr int32_t kLegacyColor = FourCC("sdwC");   ///< colour text
constexpr int32_t kLegacyMode = FourCC("PSmo");    ///< int, non-zero: drop shadow
constexpr int32_t kLegacyOffset0 = FourCC("SHpa"); ///< 'SHpa' .. 'SHph': the drop offsets
constexpr int32_t kLegacyFactor0 = FourCC("Sppa"); ///< 'Sppa' .. 'Spph': the perspective factors

/// The seven parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Shadow setting. Absent or unconvertible values
/// read 0, false or empty text (so an unreadable geometry is the default one);
/// an empty or unreadable colour text keeps the KWColor default (RGB 192,
/// 192, 192).
struct Settings {
    ShadowGeometry geometry;
    int32_t opacity = 0;            ///< kept to 0..100
    MultiModeValue overallBlur;     ///< kept to the panel's 0..100 % / 0..750 px
    MultiModeValue perspectiveBlur; ///< kept to the panel's 0..100 % / 0..750 px
    int32_t fadeOut = 0;            ///< as stored: the fade factor clamps itself
    KWColor color;
    bool reflect = false;

    static Settings Read(const ParameterMap& parameters);
};

/// A blur size in pixels: MultiModeValueToPixels(reference, scale as float,
/// the adaptive factor of `code`, value), single precision.
float BlurPixels(int32_t code, const MultiModeValue& value, const Rect& reference, double scale);

/// The blur reach in pixels: the overall blur, plus the perspective blur for
/// a perspective shadow.
double ShadowBlurRadius(const Settings& settings, const Rect& reference, double scale);

} // namespace didora::shadow
