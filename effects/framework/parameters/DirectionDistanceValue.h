#pragma once
// A direction and a distance as one parameter-map text: the angle in degrees,
// "|", and the distance as a size-value text ("45|12.5 1179870840" is 45
// degrees and 12.5 pixels). Read by the effects that cast along a direction
// and by their in-preview control.

#include "effects/framework/parameters/MultiModeValue.h"

#include <QString>

namespace didora {

struct DirectionDistanceValue {
    double angle = 0.0; ///< degrees
    MultiModeValue distance{kScalingModeAdaptive, 1.0};

    /// Angle 0 and 'FSad' 1 to start; with at least two "|"-separated parts
    /// the angle is part 0 (0 when it is no finite number) and the distance
    /// ParseMultiModeValue of part 1. Fewer parts keep the defaults. Nothing
    /// is clamped: users of the value bound it where they use it.
    void FromString(const QString& text);
};

} // namespace didora
