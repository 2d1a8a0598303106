#include "effects/MotionTrail/MotionTrailParameters.h"

#include <algorithm>
#include <cmath>

namespace didora::motiontrail {

namespace {

/// v kept within [low, high]; NaN gives low.
double Kept(double v, double low, double high)
{
    if (!(v >= low))
        return low;
    return std::min(v, high);
}

} // namespace

MotionTrailGeometry DefaultGeometry()
{
    MotionTrailGeometry g;
    g.direction = 60.0;
    g.length = MultiModeValue(kScalingModeAdaptive, 20.0);
    g.middleAlong = 0.5;
    g.middleAcross = 0.0;
    return g;
}

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        TextParameter(kGeometry, "Motion Trail In Preview", DefaultGeometry().ToString()),
        // Below 0 the taper grows the copies (the render area and the path's
        // samples without bound); above 100 the far copies shrink through
        // nothing while the path is sampled ever more densely: the panel's ends.
        IntParameter(kTaper, "Taper", 61).Slider(0, 100).Clamped(),
        // The compression and the opacity bend curves whose values are kept
        // to 0..1 (beyond about -166 and 166 for the compression, -42 and 142
        // for the opacity a bend turns into a step): read as stored.
        IntParameter(kCompressSides, "Compress Sides", 50).Slider(0, 100),
        IntParameter(kOpacity, "Opacity", 35).Slider(1, 100).InUnit(ParameterUnit::Percent),
        IntParameter(kMaskSelection, "Mask Selection", 50).Slider(0, 100),
    };
    return table;
}

MotionTrailGeometry KeptGeometry(MotionTrailGeometry g)
{
    // The length slider's ranges (the in-preview control's, not a
    // declaration row: 'MTip' is one text for four values).
    const ValueRange& length = g.length.mode == kScalingModeFixed ? kLengthPixels : kLengthPercent;
    g.length.value = Kept(g.length.value, length.low, length.high);
    g.middleAlong = Kept(g.middleAlong, kMiddleAlongKept.low, kMiddleAlongKept.high);
    g.middleAcross = Kept(g.middleAcross, kMiddleAcrossKept.low, kMiddleAcrossKept.high);
    if (!std::isfinite(g.direction))
        g.direction = 0.0;
    return g;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.geometry = KeptGeometry(MotionTrailGeometry::FromString(in.Text(kGeometry)));
    s.taper = in.Int(kTaper);
    s.compressSides = in.Int(kCompressSides);
    s.opacity = in.Int(kOpacity);
    s.maskSelection = in.Int(kMaskSelection);
    return s;
}

} // namespace didora::motiontrail
