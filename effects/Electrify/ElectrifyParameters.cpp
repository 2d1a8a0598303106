#include "effects/Electrify/ElectrifyParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

#include <algorithm>

namespace didora::electrify {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The seeding cells are at least a pixel wide whatever the spacing.
        SizeParameter(kArcSpacing, "Arc Spacing", 25.0)
            .Percent(1, 100)
            .Pixels(10, 600, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 600)),
        // The arc length and the glow width grow the render area.
        SizeParameter(kArcLength, "Arc Length", 35.0).Percent(1, 100).Pixels(10, 2000, 0.8, 300).Clamped(),
        // 0 is below the panel but still gives the thickness's 2-pixel floor.
        IntParameter(kArcThickness, "Arc Thickness", 40).Slider(1, 100, 0.8, 50).Clamped(0, 100),
        // The bolt engine's own ranges (it keeps them there too): beyond 100 a
        // jagged midpoint would make subdivided segments grow, and the branch
        // schedule's spacing would turn negative (branches without end).
        IntParameter(kJaggedness, "Jaggedness", 60).Slider(0, 100).Clamped(),
        IntParameter(kBranching, "Branching", 60).Slider(0, 100).Clamped(),
        // The branches' angle: read as stored.
        IntParameter(kBranchSpread, "Branch Spread", 60).Slider(0, 100),
        BoolParameter(kRadiate, "Radiate from center", true),
        SeedParameter(kRandomSeed),
        // Grows the render area (see the arc length).
        IntParameter(kGlowWidth, "Glow Width", 25).Slider(0, 100).Clamped(),
        // The bolt engine keeps its levels to the sample range.
        IntParameter(kGlowOpacity, "Glow Opacity", 50).Slider(0, 100).InUnit(ParameterUnit::Percent),
        ColorParameter(kInnerColor, "Inner Color", KWColor(255, 255, 255)),
        ColorParameter(kOuterColor, "Outer Color", KWColor(0, 0, 255)),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.spacing = in.Size(kArcSpacing);
    s.length = in.Size(kArcLength);
    s.thickness = in.Int(kArcThickness);
    s.jaggedness = in.Int(kJaggedness);
    s.branching = in.Int(kBranching);
    s.branchSpread = in.Int(kBranchSpread);
    s.radiate = in.Bool(kRadiate);
    s.seed = in.Int(kRandomSeed);
    s.glowWidth = in.Int(kGlowWidth);
    s.glowOpacity = in.Int(kGlowOpacity);
    s.inner = in.Color(kInnerColor);
    s.outer = in.Color(kOuterColor);
    return s;
}

float ArcLength(const Settings& s, const Rect& reference, float scale)
{
    return MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kArcLength), s.length);
}

double ArcThickness(const Settings& s, const Rect& reference)
{
    const double length = ArcLength(s, reference, 1.0f);
    return std::max(2.0, length * 0.001 * s.thickness);
}

double ElectrifyArcThickness(const ParameterMap& parameters, const Rect& reference)
{
    return ArcThickness(Settings::Read(parameters), reference);
}

double GlowSigma(const Settings& s, const Rect& reference)
{
    return 0.1 * ArcThickness(s, reference) * s.glowWidth;
}

} // namespace didora::electrify
