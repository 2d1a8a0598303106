#include "effects/Lightning/LightningParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace didora::lightning {

namespace {

QString DefaultEndpointsText()
{
    LightningEndpoints points;
    points.startX = MultiModeValue(kScalingModeAdaptive, 10.0);
    points.startY = MultiModeValue(kScalingModeAdaptive, 10.0);
    points.endX = MultiModeValue(kScalingModeAdaptive, 90.0);
    points.endY = MultiModeValue(kScalingModeAdaptive, 90.0);
    return points.ToString();
}

} // namespace

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        TextParameter(kEndpoints, "Start/End Points", DefaultEndpointsText()),
        BoolParameter(kTaper, "Taper main arc", true),
        // 0 is below the panel but still gives the thickness's 2-pixel floor.
        IntParameter(kArcThickness, "Arc Thickness", 16).Slider(1, 100, 0.8, 50).Clamped(0, 100),
        // The panel starts at 40; the bolt engine takes 0..100.
        IntParameter(kJaggedness, "Jaggedness", 92).Slider(40, 100).Clamped(0, 100),
        // The branching is the bolt engine's range too: beyond 100 the branch
        // schedule's spacing would turn negative (branches without end).
        IntParameter(kBranching, "Branching", 90).Slider(0, 100).Clamped(),
        // The branches' angle and the flashes' shape are read as stored: the
        // flashes are drawn clipped to the picture, and a flash without
        // positive radii or level draws nothing.
        IntParameter(kBranchSpread, "Branch Spread", 36).Slider(0, 100),
        SeedParameter(kRandomSeed),
        IntParameter(kFlashSize, "Flash Size", 50).Slider(0, 100),
        IntParameter(kFlashPerspective, "Flash Perspective", 20).Slider(0, 100).InUnit(ParameterUnit::Percent),
        // The glow's blur is capped and its area cut to the picture; below 0
        // the glow's area would shrink inside the bolt's.
        IntParameter(kGlowWidth, "Glow Width", 25).Slider(0, 100).Clamped(0, std::numeric_limits<double>::infinity()),
        // The bolt engine keeps its levels to the sample range.
        IntParameter(kGlowOpacity, "Glow Opacity", 73).Slider(0, 100).InUnit(ParameterUnit::Percent),
        ColorParameter(kInnerColor, "Inner Color", KWColor(255, 255, 255)),
        ColorParameter(kOuterColor, "Outer Color", KWColor(211, 251, 255)),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.points.FromString(in.Text(kEndpoints));
    s.taper = in.Bool(kTaper);
    s.thickness = in.Int(kArcThickness);
    s.jaggedness = in.Int(kJaggedness);
    s.branching = in.Int(kBranching);
    s.branchSpread = in.Int(kBranchSpread);
    s.seed = in.Int(kRandomSeed);
    s.flashSize = in.Int(kFlashSize);
    s.flashPerspective = in.Int(kFlashPerspective);
    s.glowWidth = in.Int(kGlowWidth);
    s.glowOpacity = in.Int(kGlowOpacity);
    s.inner = in.Color(kInnerColor);
    s.outer = in.Color(kOuterColor);
    return s;
}

void ArcEnds(const Settings& s, const Rect& reference, DoublePoint& start, DoublePoint& end)
{
    const LightningEndpoints& p = s.points;
    start = LightningPointToPixels(p.startX, p.startY, reference, 1.0);
    end = LightningPointToPixels(p.endX, p.endY, reference, 1.0);
}

double ArcThickness(const Settings& s, const Rect& reference)
{
    DoublePoint start;
    DoublePoint end;
    ArcEnds(s, reference, start, end);
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    return std::max(2.0, std::sqrt(dx * dx + dy * dy) * 0.0004 * s.thickness);
}

double LightningArcThickness(const ParameterMap& parameters, const Rect& reference)
{
    return ArcThickness(Settings::Read(parameters), reference);
}

} // namespace didora::lightning
