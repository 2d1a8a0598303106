#pragma once
// Small value operations that the effects' parameter declarations and render
// kernels share: the text of a direction-and-distance value and the
// normalisation of a 2-D direction. The size-value text is
// MultiModeValue::ToString (MultiModeValue.h); the reader of the offset text
// is DirectionDistanceValue::FromString. Declaration rows and the readers
// that clamp stored values are in ParameterDeclaration.h.
//
// Everything here is a pure function of its arguments, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/Vector2.h"

#include <QString>

namespace didora {

/// A direction and a distance, as the Backlight and Extrude position
/// parameters hold them.
struct OffsetValue {
    double direction = 0.0; ///< degrees
    MultiModeValue distance{kScalingModeAdaptive, 1.0};

    /// "<direction>|<distance text>": the direction in general format with six
    /// significant digits ("." as decimal point whatever the locale), then the
    /// size-value text of the distance ("135|10 1179869540").
    QString ToString() const;
};

/// Makes `v` a unit vector in place and returns it: each component divided by
/// sqrt(x*x + y*y), computed in T; a vector shorter than 1e-10 becomes (1, 0).
/// A vector with a NaN component is divided (and stays NaN). T = float or
/// double.
template <typename T>
Vector2<T>& Normalize(Vector2<T>& v)
{
    const T length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length < static_cast<T>(1e-10)) {
        v.x = T(1);
        v.y = T(0);
        return v;
    }
    v.x /= length;
    v.y /= length;
    return v;
}

} // namespace didora
