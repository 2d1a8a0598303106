#include "effects/Clouds/CloudsParameters.h"

#include "effects/framework/ParameterRegistry.h"

#include <algorithm>

namespace didora {

namespace {

KWColor ColorOf(const ParameterMap& parameters, int32_t code)
{
    KWColor color;
    color.FromString(ParameterValueAsString(parameters, code));
    return color;
}

} // namespace

const std::vector<EffectParameterDeclaration>& CloudsParameterTable()
{
    static const std::vector<EffectParameterDeclaration> table = {
        {kCLPuffSize, kTypeInt, 100, "Puff Size"},
        {kCLCoverage, kTypeInt, 30, "Coverage"},
        {kCLEdgeSharpness, kTypeInt, 50, "Edge Sharpness"},
        {kCLBaseColor, kTypeString, KWColor(210, 210, 210).ToString(), "Base Color"},
        {kCLEdgeColor, kTypeString, KWColor(255, 255, 255).ToString(), "Edge Color"},
        {kCLMode, kTypeInt, kCLModeWispy, "Cloud Mode"},
        {kCLRandomSeed, kTypeInt, 1, "Random Seed"},
        {kCLSeamless, kTypeBool, false, "Seamless tile"},
        {kCLPerspective, kTypeBool, true, "Perspective"},
        {kCLElevation, kTypeInt, 4, "View Elevation"},
        {kCLFieldOfView, kTypeInt, 45, "Field of View"},
        {kCLCloudHeight, kTypeInt, 65, "Cloud Height"},
        {kCLDrawSky, kTypeBool, true, "Draw sky background"},
        {kCLZenithColor, kTypeString, KWColor(0, 108, 250).ToString(), "Zenith Color"},
        {kCLHorizonColor, kTypeString, KWColor(130, 170, 200).ToString(), "Horizon Color"},
        {kCLHaze, kTypeInt, 55, "Haze"},
        {kCLSkyGradient, kTypeInt, 56, "Sky Gradient"},
    };
    return table;
}

CloudsSettings ReadCloudsSettings(const ParameterMap& parameters)
{
    CloudsSettings s;
    s.puffSize = std::clamp(ParameterValueAsInt(parameters, kCLPuffSize), 10, 1000);
    s.coverage = std::clamp(ParameterValueAsInt(parameters, kCLCoverage), 0, 100);
    s.edgeSharpness = std::clamp(ParameterValueAsInt(parameters, kCLEdgeSharpness), 0, 100);
    s.baseColor = ColorOf(parameters, kCLBaseColor);
    s.edgeColor = ColorOf(parameters, kCLEdgeColor);
    s.mode = ParameterValueAsInt(parameters, kCLMode);
    s.seed = ParameterValueAsInt(parameters, kCLRandomSeed);
    s.seamless = ParameterValueAsBool(parameters, kCLSeamless);
    s.perspective = ParameterValueAsBool(parameters, kCLPerspective);
    s.elevation = std::clamp(ParameterValueAsInt(parameters, kCLElevation), 0, 90);
    s.fieldOfView = std::clamp(ParameterValueAsInt(parameters, kCLFieldOfView), 5, 90);
    s.cloudHeight = std::clamp(ParameterValueAsInt(parameters, kCLCloudHeight), 1, 100);
    s.drawSky = ParameterValueAsBool(parameters, kCLDrawSky);
    s.zenithColor = ColorOf(parameters, kCLZenithColor);
    s.horizonColor = ColorOf(parameters, kCLHorizonColor);
    s.haze = std::clamp(ParameterValueAsInt(parameters, kCLHaze), 0, 100);
    s.skyGradient = std::clamp(ParameterValueAsInt(parameters, kCLSkyGradient), 0, 100);
    return s;
}

} // namespace didora
