#include "effects/Marble/MarbleParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

namespace didora::marble {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        ChoiceParameter(kStyle, "Style", kStyleVeiny, {kStyleVeiny, kStyleLayered, kStyleFractured}),
        ColorParameter(kBedrockColor, "Bedrock Color", KWColor(249, 241, 231)),
        ColorParameter(kVeinColor, "Vein Color", KWColor(212, 153, 85)),
        // Layers and cracks are laid out in steps of the feature size, which
        // must stay a pixel or more; the vein thickness sets the width the
        // cracks are drawn with (0 still draws half a pixel, more costs time).
        SizeParameter(kFeatureSize, "Feature Size", 100.0).Percent(1, 100).Pixels(1, 600, 0.8, 100).Clamped(),
        IntParameter(kVeinThickness, "Vein Thickness", 30).Slider(1, 100).Clamped(0, 100),
        IntParameter(kCoverage, "Coverage", 40).Slider(1, 100).Clamped(0, 100).InUnit(ParameterUnit::Percent),
        // The roughness sets the layered bands' displacement, which the
        // profile's margin (3 feature sizes at 100) must hold, the veins'
        // fractal gain (above 1 the sum grows) and the cracks' jaggedness, for
        // which the bolt engine is built to 100: the panel's ends.
        IntParameter(kRoughness, "Roughness", 70).Slider(0, 100).Clamped(),
        IntParameter(kGrain, "Grain", 15).Slider(0, 100),
        AngleParameter(kLayerRotation, "Layer Rotation", 0),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.style = in.Int(kStyle);
    s.bedrockColor = in.Color(kBedrockColor);
    s.veinColor = in.Color(kVeinColor);
    s.featureSize = in.Size(kFeatureSize);
    s.veinThickness = in.Int(kVeinThickness);
    s.coverage = in.Int(kCoverage);
    s.roughness = in.Int(kRoughness);
    s.grain = in.Int(kGrain);
    s.layerRotation = in.Int(kLayerRotation);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    return s;
}

double FeatureSizePixels(const Settings& s, const Rect& imageRect)
{
    return MultiModeValueToPixels(imageRect, 1.0f, AdaptiveScaleFactor(kFeatureSize), s.featureSize);
}

} // namespace didora::marble
