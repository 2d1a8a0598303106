#include "effects/DiamondPlate/DiamondPlateParameters.h"

#include "engines/LightingModel.h"

namespace didora::diamondplate {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The pattern's period is at least a pixel and the lozenges' slopes
        // at least 0.75 pixels whatever is stored. The smoothness's blur
        // grows the height field: the panel's ends.
        SizeParameter(kFeatureSize, "Feature Size", 50.0)
            .Percent(5, 100)
            .Pixels(16, 1000, 0.8, 300)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000)),
        // The panel's slider starts at its minimum (its default 0 lies below the
        // range). The lozenges take an aspect below 1 as 1; above the panel
        // they grow longer and thinner, and the ratio only stays finite (an
        // infinite one makes their length NaN).
        DoubleParameter(kAspectRatio, "Aspect Ratio", 3.0).Slider(1, 6, 0, 0, 0.25).Clamped(1, 1e6),
        IntParameter(kDiamondHeight, "Diamond Height", 80).Slider(1, 100),
        IntParameter(kBevel, "Bevel", 30).Slider(0, 100),
        IntParameter(kTaper, "Taper", 9).Slider(0, 100),
        IntParameter(kSmoothness, "Smoothness", 50).Slider(0, 100).Clamped(),
        IntParameter(kRoughness, "Surface Roughness", 20).Slider(0, 100),
        AngleParameter(kOrientation, "Texture Orientation", 45),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
        ColorParameter(kMetalColor, "Metal Color", KWColor(219, 219, 219)),
        TextParameter(kReflectionMap, "Reflection Map",
                      ReflectionMapSpec::Of(1, true, 100.0, 0.0, QStringLiteral("Nature - Outdoor.jpg")).ToString()),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(90.0, 60.0, 80.0, 80.0)),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.featureSize = in.Size(kFeatureSize);
    s.aspectRatio = in.Double(kAspectRatio);
    s.diamondHeight = in.Int(kDiamondHeight);
    s.bevel = in.Int(kBevel);
    s.taper = in.Int(kTaper);
    s.smoothness = in.Int(kSmoothness);
    s.roughness = in.Int(kRoughness);
    s.orientation = in.Int(kOrientation);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    s.metalColor = in.Color(kMetalColor);
    s.reflectionMap = ReflectionMapSpec(in.Text(kReflectionMap));
    s.lighting = in.Text(kLighting);
    return s;
}

} // namespace didora::diamondplate
