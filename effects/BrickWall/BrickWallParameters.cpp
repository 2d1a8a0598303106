#include "effects/BrickWall/BrickWallParameters.h"

#include <limits>

namespace didora::brickwall {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The brick field keeps its cells above 0 itself. The aspect ratio
        // only stays finite (an infinite one makes the joints' distances NaN);
        // at 0 and below every brick is mortar alike. The mortar thickness squared divides
        // the joint's curve: at least 1; above the panel the joints widen until
        // they fill the courses.
        SizeParameter(kBrickHeight, "Brick Height", 50.0)
            .Percent(3, 100)
            .Pixels(4, 600, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 600)),
        DoubleParameter(kAspectRatio, "Aspect Ratio", 2.75).Slider(1, 8, 0, 0, 0.01).Clamped(0, 1e6),
        ChoiceParameter(
            kPattern, "Brick Pattern", kPatternRunning,
            {kPatternRunning, kPatternOneThird, kPatternStack, kPatternCommon, kPatternEnglish, kPatternDutch}),
        ColorParameter(kBrickColor, "Brick Color", KWColor(200, 100, 25)),
        IntParameter(kMortarThickness, "Mortar Thickness", 20)
            .Slider(1, 100)
            .Clamped(1, std::numeric_limits<double>::infinity()),
        IntParameter(kMortarDepth, "Mortar Depth", 20).Slider(1, 100).Clamped(0, 100),
        ColorParameter(kMortarColor, "Mortar Color", KWColor(200, 200, 200)),
        BoolParameter(kFlatMortar, "Flat mortar", false),
        IntParameter(kColorVariation, "Color Variation", 60).Slider(0, 100),
        IntParameter(kSurfaceDetail, "Surface Detail", 25).Slider(0, 100),
        IntParameter(kEdgeRoughness, "Edge Roughness", 25).Slider(0, 100),
        IntParameter(kHighlight, "Highlight Brightness", 0).Slider(0, 100),
        BoolParameter(kSeamless, "Seamless tile", false),
        // The offsets only move the wall; they stay finite, 100 times the
        // panel's ends at most, so the brick field's coordinates do too.
        SizeParameter(kOffsetX, "Horizontal Offset", 0.0)
            .Percent(-100, 100)
            .Pixels(-100, 100)
            .ClampedSize(ValueRange(-10000, 10000), ValueRange(-10000, 10000)),
        SizeParameter(kOffsetY, "Vertical Offset", 0.0)
            .Percent(-100, 100)
            .Pixels(-100, 100)
            .ClampedSize(ValueRange(-10000, 10000), ValueRange(-10000, 10000)),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.brickHeight = in.Size(kBrickHeight);
    s.aspectRatio = in.Double(kAspectRatio);
    s.pattern = in.Int(kPattern);
    s.brickColor = in.Color(kBrickColor);
    s.mortarThickness = in.Int(kMortarThickness);
    s.mortarDepth = in.Int(kMortarDepth);
    s.mortarColor = in.Color(kMortarColor);
    s.flatMortar = in.Bool(kFlatMortar);
    s.colorVariation = in.Int(kColorVariation);
    s.surfaceDetail = in.Int(kSurfaceDetail);
    s.edgeRoughness = in.Int(kEdgeRoughness);
    s.highlight = in.Int(kHighlight);
    s.seamless = in.Bool(kSeamless);
    s.offsetX = in.Size(kOffsetX);
    s.offsetY = in.Size(kOffsetY);
    s.seed = in.Int(kRandomSeed);
    return s;
}

int32_t BrickPatternFromLegacyIndex(int32_t index)
{
    switch (index) {
    case 1:
        return kPatternOneThird;
    case 2:
        return kPatternStack;
    case 3:
        return kPatternCommon;
    case 4:
        return kPatternEnglish;
    case 5:
        return kPatternDutch;
    default:
        return kPatternRunning;
    }
}

} // namespace didora::brickwall
