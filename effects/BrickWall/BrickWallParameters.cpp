#include "effects/BrickWall/BrickWallParameters.h"

#include "effects/framework/ParameterRegistry.h"

#include <algorithm>

namespace didora {

namespace {

QString SizeText(double percent)
{
    return MultiModeValue(kScalingModeAdaptive, percent).ToString();
}

} // namespace

const std::vector<EffectParameterDeclaration>& BrickWallParameterTable()
{
    static const std::vector<EffectParameterDeclaration> table = {
        {kBKBrickHeight, kTypeString, SizeText(50.0), "Brick Height"},
        {kBKAspectRatio, kTypeDouble, 2.75, "Aspect Ratio"},
        {kBKPattern, kTypeInt, kBKPatternRunning, "Brick Pattern"},
        {kBKBrickColor, kTypeString, KWColor(200, 100, 25).ToString(), "Brick Color"},
        {kBKMortarThickness, kTypeInt, 20, "Mortar Thickness"},
        {kBKMortarDepth, kTypeInt, 20, "Mortar Depth"},
        {kBKMortarColor, kTypeString, KWColor(200, 200, 200).ToString(), "Mortar Color"},
        {kBKFlatMortar, kTypeBool, false, "Flat mortar"},
        {kBKColorVariation, kTypeInt, 60, "Color Variation"},
        {kBKSurfaceDetail, kTypeInt, 25, "Surface Detail"},
        {kBKEdgeRoughness, kTypeInt, 25, "Edge Roughness"},
        {kBKHighlight, kTypeInt, 0, "Highlight Brightness"},
        {kBKSeamless, kTypeBool, false, "Seamless tile"},
        {kBKOffsetX, kTypeString, SizeText(0.0), "Horizontal Offset"},
        {kBKOffsetY, kTypeString, SizeText(0.0), "Vertical Offset"},
        {kBKRandomSeed, kTypeInt, 1, "Random Seed"},
    };
    return table;
}

BrickWallSettings ReadBrickWallSettings(const ParameterMap& parameters)
{
    BrickWallSettings s;
    s.brickHeight = SizeValueInPanelRange(parameters, kBKBrickHeight, kBKBrickHeightRange);
    s.aspectRatio = std::clamp(ParameterValueAsDouble(parameters, kBKAspectRatio), 1.0, 8.0);
    s.pattern = ParameterValueAsInt(parameters, kBKPattern);
    s.brickColor.FromString(ParameterValueAsString(parameters, kBKBrickColor));
    s.mortarThickness = std::clamp(ParameterValueAsInt(parameters, kBKMortarThickness), 1, 100);
    s.mortarDepth = std::clamp(ParameterValueAsInt(parameters, kBKMortarDepth), 0, 100);
    s.mortarColor.FromString(ParameterValueAsString(parameters, kBKMortarColor));
    s.flatMortar = ParameterValueAsBool(parameters, kBKFlatMortar);
    s.colorVariation = ParameterValueAsInt(parameters, kBKColorVariation);
    s.surfaceDetail = ParameterValueAsInt(parameters, kBKSurfaceDetail);
    s.edgeRoughness = ParameterValueAsInt(parameters, kBKEdgeRoughness);
    s.highlight = ParameterValueAsInt(parameters, kBKHighlight);
    s.seamless = ParameterValueAsBool(parameters, kBKSeamless);
    s.offsetX = SizeValueInPanelRange(parameters, kBKOffsetX, kBKOffsetRange);
    s.offsetY = SizeValueInPanelRange(parameters, kBKOffsetY, kBKOffsetRange);
    s.seed = ParameterValueAsInt(parameters, kBKRandomSeed);
    return s;
}

int32_t BrickPatternFromLegacyIndex(int32_t index)
{
    switch (index) {
    case 1:
        return kBKPatternOneThird;
    case 2:
        return kBKPatternStack;
    case 3:
        return kBKPatternCommon;
    case 4:
        return kBKPatternEnglish;
    case 5:
        return kBKPatternDutch;
    default:
        return kBKPatternRunning;
    }
}

} // namespace didora
