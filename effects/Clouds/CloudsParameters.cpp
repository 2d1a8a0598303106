/*
 * Declares the stored parameters of the clouds effect and turns a parameter map into typed
 * settings. The table holds each key's label, default and limits, and Settings::Read hands that
 * same table to its reader before fetching the values by key. A new setting therefore needs both a
 * row in the table and a line in Read.
 */
#include "effects/Clouds/CloudsParameters.h"

#include <limits>

namespace didora::clouds {

const ParameterTable& Declarations()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program ends.
    static const ParameterTable table = {
        // The noise fields keep their cells above 0. From 168.3 on the edge
        // slope's divisor 101 - 0.6 sharpness is no longer positive; the field
        // of view's half is a tangent's angle that divides. Haze and sky
        // gradient below 1 draw none, so they never divide by 0.
        IntParameter(kPuffSize, "Puff Size", 100).Slider(10, 1000, 0.8, 200),
        IntParameter(kCoverage, "Coverage", 30).Slider(0, 100).InUnit(ParameterUnit::Percent),
        IntParameter(kEdgeSharpness, "Edge Sharpness", 50)
            .Slider(0, 100)
            .Clamped(std::numeric_limits<int32_t>::min(), 168)
            .InUnit(ParameterUnit::Percent),
        ColorParameter(kBaseColor, "Base Color", KWColor(210, 210, 210)),
        ColorParameter(kEdgeColor, "Edge Color", KWColor(255, 255, 255)),
        ChoiceParameter(kMode, "Cloud Mode", kModeWispy, {kModeFluffy, kModeWispy, kModePuffy}),
        SeedParameter(kRandomSeed),
        BoolParameter(kSeamless, "Seamless tile", false),
        BoolParameter(kPerspective, "Perspective", true),
        IntParameter(kElevation, "View Elevation", 4).Slider(0, 90).InUnit(ParameterUnit::Degrees),
        IntParameter(kFieldOfView, "Field of View", 45).Slider(5, 90).Clamped(1, 179).InUnit(ParameterUnit::Degrees),
        IntParameter(kCloudHeight, "Cloud Height", 65).Slider(1, 100),
        BoolParameter(kDrawSky, "Draw sky background", true),
        ColorParameter(kZenithColor, "Zenith Color", KWColor(0, 108, 250)),
        ColorParameter(kHorizonColor, "Horizon Color", KWColor(130, 170, 200)),
        IntParameter(kHaze, "Haze", 55).Slider(0, 100).InUnit(ParameterUnit::Percent),
        IntParameter(kSkyGradient, "Sky Gradient", 56).Slider(0, 100).InUnit(ParameterUnit::Percent),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.puffSize = in.Int(kPuffSize);
    s.coverage = in.Int(kCoverage);
    // At the declared cap of 168 the divisor 101 - 0.6 x 168 is still 0.2; 169 would make it -0.4.
    s.edgeSharpness = in.Int(kEdgeSharpness);
    s.baseColor = in.Color(kBaseColor);
    s.edgeColor = in.Color(kEdgeColor);
    s.mode = in.Int(kMode);
    s.seed = in.Int(kRandomSeed);
    s.seamless = in.Bool(kSeamless);
    s.perspective = in.Bool(kPerspective);
    s.elevation = in.Int(kElevation);
    // The declared range of 1 to 179 degrees puts the half angle between 0.5 and 89.5, where the
    // tangent is finite and above 0.
    s.fieldOfView = in.Int(kFieldOfView);
    s.cloudHeight = in.Int(kCloudHeight);
    s.drawSky = in.Bool(kDrawSky);
    s.zenithColor = in.Color(kZenithColor);
    s.horizonColor = in.Color(kHorizonColor);
    s.haze = in.Int(kHaze);
    s.skyGradient = in.Int(kSkyGradient);
    return s;
}

} // namespace didora::clouds
