#pragma once
// The trail of the Motion Trail effect: its direction, its length and the
// middle point through which it bends. Its text form is the value of the
// effect's parameter 'MTip', shared with the in-preview control that drags the
// trail's end and middle points; the framework's legacy reader
// (ReadMotionTrailParameters) fills it from the keys of the previous major
// version.
//
// Text form: "<direction>|<length>|<middle along>|<middle across>": the
// direction as a decimal integer (truncated toward zero), the length as a
// size-value text ("20 1179869540"), the two middle values in general format
// with six significant digits. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"

#include <QString>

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

    /// The text form (see the top of this header).
    QString ToString() const;

    /// Reads a text form. Starts from {0, 'FSad' 50, 0.5, 0}; with at least
    /// four "|"-separated parts (empty parts kept) the first four are read:
    /// direction, ParseMultiModeValue of the length ('FSad' 50 unless exactly
    /// "<number> <mode>"), middle along, middle across, a part that is no
    /// finite number reading as 0; further parts are ignored. Fewer than four
    /// parts keep the starting values. Nothing is clamped here.
    static MotionTrailGeometry FromString(const QString& text);
};

} // namespace didora
