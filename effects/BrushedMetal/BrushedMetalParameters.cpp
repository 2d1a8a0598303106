#include "effects/BrushedMetal/BrushedMetalParameters.h"

#include "effects/framework/ParameterRegistry.h"

#include <algorithm>

namespace didora {

namespace {

QString SizeText(double percent)
{
    return MultiModeValue(kScalingModeAdaptive, percent).ToString();
}

} // namespace

const std::vector<EffectParameterDeclaration>& BrushedMetalParameterTable()
{
    static const std::vector<EffectParameterDeclaration> table = {
        {kBMStyle, kTypeInt, kBMStyleLinear, "Brush Style"},
        {kBMDirection, kTypeInt, 30, "Direction"},
        {kBMColor, kTypeString, KWColor(226, 226, 226).ToString(), "Metal Color"},
        {kBMHighlightSharpness, kTypeInt, 70, "Highlight Sharpness"},
        {kBMGrainContrast, kTypeInt, 60, "Grain Contrast"},
        {kBMGrainLength, kTypeString, SizeText(80.0), "Grain Length"},
        {kBMBrushSize, kTypeString, SizeText(56.0), "Brush Size"},
        {kBMBrushDensity, kTypeInt, 80, "Brush Density"},
        {kBMBrushVariation, kTypeInt, 55, "Brush Variation"},
        {kBMRandomSeed, kTypeInt, 1, "Random Seed"},
    };
    return table;
}

BrushedMetalSettings ReadBrushedMetalSettings(const ParameterMap& parameters)
{
    BrushedMetalSettings s;
    s.style = ParameterValueAsInt(parameters, kBMStyle);
    s.direction = ParameterValueAsInt(parameters, kBMDirection);
    s.color.FromString(VariantToString(ParameterValue(parameters, kBMColor)));
    s.highlightSharpness = ParameterValueAsInt(parameters, kBMHighlightSharpness);
    s.grainContrast = ParameterValueAsInt(parameters, kBMGrainContrast);
    s.grainLength = SizeValueInPanelRange(parameters, kBMGrainLength, kBMGrainLengthRange);
    s.brushSize = SizeValueInPanelRange(parameters, kBMBrushSize, kBMBrushSizeRange);
    s.brushDensity = std::clamp(ParameterValueAsInt(parameters, kBMBrushDensity), 0, 100);
    s.brushVariation = std::clamp(ParameterValueAsInt(parameters, kBMBrushVariation), 0, 100);
    s.seed = ParameterValueAsInt(parameters, kBMRandomSeed);
    return s;
}

} // namespace didora
