#include "effects/Wood/WoodParameters.h"

#include <limits>

namespace didora::wood {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The rings are at least a pixel apart and a knot of size 0 adds
        // nothing, whatever is stored; the noise fields keep their cells above
        // 0. The variation amount must stay above -100: 1 + amount / 100
        // divides the variation's roughness.
        SizeParameter(kRingThickness, "Ring Thickness", 31.0)
            .Percent(5, 100)
            .Pixels(5, 300, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 300)),
        IntParameter(kCutOffset, "Cut Offset", 100).Slider(0, 100),
        ColorParameter(kPulpColor, "Pulp Color", KWColor(247, 214, 156)),
        ColorParameter(kBarkColor, "Bark Color", KWColor(233, 147, 77)),
        IntParameter(kVariationAmount, "Variation Amount", 30)
            .Slider(0, 100)
            .Clamped(-99, std::numeric_limits<int32_t>::max()),
        IntParameter(kVariationRoughness, "Variation Roughness", 10).Slider(0, 100),
        IntParameter(kContrast, "Contrast", 25).Slider(0, 100),
        AngleParameter(kOrientation, "Wood Orientation", 90),
        BoolParameter(kSeamless, "Check this box to create a smoothly repeating pattern", false),
        SeedParameter(kRandomSeed),
        IntParameter(kKnotCount, "Number of Knots", 0).Slider(0, 10).Clamped(0, kKnotTableSize),
        SizeParameter(kKnotSize, "Knot Size", 14.0)
            .Percent(5, 100)
            .Pixels(10, 300, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 300)),
        IntParameter(kGrainSize, "Grain Size", 40).Slider(1, 100),
        DoubleParameter(kGrainAspect, "Grain Aspect Ratio", 5.0)
            .Slider(0.5, 20, 0, 0, 1)
            .Clamped(0, std::numeric_limits<double>::infinity()),
        IntParameter(kGrainDensity, "Grain Density", 32).Slider(0, 100),
        IntParameter(kGrainOpacity, "Grain Opacity", 55).Slider(0, 100),
        BoolParameter(kBoards, "Divide Into Panels", false),
        // The panel has no control for the boards' sizes: these ranges only
        // keep a stored value away from boards of no size and boards far
        // beyond any image.
        SizeParameter(kBoardLength, "Board Length", 50.0).Percent(1, 1000).Pixels(1, 100000).Clamped(),
        SizeParameter(kBoardWidth, "Board Width", 50.0).Percent(1, 1000).Pixels(1, 100000).Clamped(),
        IntParameter(kDarkenSeams, "Darken Seams", 25).Clamped(0, 100),
        IntParameter(kBoardVariation, "Board Color Variation", 55),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.ringThickness = in.Size(kRingThickness);
    s.cutOffset = in.Int(kCutOffset);
    s.pulpColor = in.Color(kPulpColor);
    s.barkColor = in.Color(kBarkColor);
    s.variationAmount = in.Int(kVariationAmount);
    s.variationRoughness = in.Int(kVariationRoughness);
    s.contrast = in.Int(kContrast);
    s.orientation = in.Int(kOrientation);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    s.knotCount = in.Int(kKnotCount);
    s.knotSize = in.Size(kKnotSize);
    s.grainSize = in.Int(kGrainSize);
    s.grainAspect = in.Double(kGrainAspect);
    s.grainDensity = in.Int(kGrainDensity);
    s.grainOpacity = in.Int(kGrainOpacity);
    s.boards = in.Bool(kBoards);
    s.boardLength = in.Size(kBoardLength);
    s.boardWidth = in.Size(kBoardWidth);
    s.darkenSeams = in.Int(kDarkenSeams);
    s.boardVariation = in.Int(kBoardVariation);
    return s;
}

} // namespace didora::wood
