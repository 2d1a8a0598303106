#pragma once
// The trail of the Motion Trail effect: its direction, its length and the
// middle point through which it bends. The effect owns the value's text form;
// the framework's legacy reader (ReadMotionTrailParameters) fills it from the
// keys of the previous major version.

#include "effects/framework/MultiModeValue.h"

namespace didora {

struct MotionTrailGeometry {
    /// Degrees from the selection's centre toward the trail's far end; 0
    /// points right, 90 up.
    double direction = 0.0;
    /// Centre to far end: percent of the reference diagonal or pixels.
    MultiModeValue length{kScalingModeAdaptive, 50.0};
    /// Position of the middle point along the trail, a fraction of the trail vector.
    double middleAlong = 0.5;
    /// Offset of the middle point to the side, a fraction of the trail length.
    double middleAcross = 0.0;
};

} // namespace didora
