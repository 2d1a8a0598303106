#include "effects/BrushedMetal/BrushedMetalParameters.h"

namespace didora::brushedmetal {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        ChoiceParameter(kStyle, "Brush Style", kStyleLinear, {kStyleLinear, kStyleCircular, kStyleHandBrushed}),
        AngleParameter(kDirection, "Direction", 30),
        ColorParameter(kColor, "Metal Color", KWColor(226, 226, 226)),
        IntParameter(kHighlightSharpness, "Highlight Sharpness", 70).Slider(1, 100),
        IntParameter(kGrainContrast, "Grain Contrast", 60).Slider(0, 100),
        // The grain length sets noise cells, which the noise field keeps above
        // 0 itself.
        SizeParameter(kGrainLength, "Grain Length", 80.0)
            .Percent(1, 100)
            .Pixels(2, 1000, 0.8, 200)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000)),
        // A brush stroke's stamp is at least 5 pixels wide whatever is stored;
        // its upper end bounds the stamp's size.
        SizeParameter(kBrushSize, "Brush Size", 56.0)
            .Percent(5, 100)
            .Pixels(5, 1000, 0.8, 200)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000)),
        // The spacing of the strokes falls with the density: kept to 0..100.
        IntParameter(kBrushDensity, "Brush Density", 80).Slider(1, 100).Clamped(0, 100),
        // The variation jitters the strokes' places, angles and highlights:
        // the strokes stay clipped to the work area, the highlight's width is
        // at least 5 pixels and its brightness is clamped.
        IntParameter(kBrushVariation, "Brush Variation", 55).Slider(0, 100),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.style = in.Int(kStyle);
    s.direction = in.Int(kDirection);
    s.color = in.Color(kColor);
    s.highlightSharpness = in.Int(kHighlightSharpness);
    s.grainContrast = in.Int(kGrainContrast);
    s.grainLength = in.Size(kGrainLength);
    s.brushSize = in.Size(kBrushSize);
    s.brushDensity = in.Int(kBrushDensity);
    s.brushVariation = in.Int(kBrushVariation);
    s.seed = in.Int(kRandomSeed);
    return s;
}

} // namespace didora::brushedmetal
