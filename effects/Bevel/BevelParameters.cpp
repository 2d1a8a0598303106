#include "effects/Bevel/BevelParameters.h"

#include "effects/framework/ParameterRegistry.h"
#include "engines/LightingModel.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelProfileCurve.h"
#include "surfaces/BevelSettings.h"

#include <algorithm>

namespace didora {

namespace {

QString DefaultLightingText()
{
    LightingModel model;
    model.SetDefaults();
    return model.ToString();
}

QString DefaultProfileText()
{
    BevelProfile profile;
    BevelProfileCurve().ToProfile(profile);
    return profile.ToString();
}

} // namespace

const std::vector<EffectParameterDeclaration>& BevelParameterTable()
{
    static const std::vector<EffectParameterDeclaration> table = {
        {kBevelWidth, kTypeString, MultiModeValue(kScalingModeAdaptive, 50.0).ToString(), "Bevel Width"},
        {kBevelHeight, kTypeInt, 50, "Bevel Height"},
        {kBevelSmoothness, kTypeDouble, 10.0, "Smoothness"},
        {kBevelRoundCorners, kTypeInt, 0, "Round Corners"},
        {kBevelPlacement, kTypeInt, BevelPlacementInside, "Bevel Placement"},
        {kBevelDarkenDeep, kTypeInt, 0, "Darken Deep Areas"},
        {kBevelShadeInterior, kTypeBool, true, "Shade interior"},
        {kBevelSurface, kTypeInt, BevelSurfaceNone, "Surface"},
        {kBevelBumpDepth, kTypeInt, 25, "Bump Depth"},
        {kBevelBumpSpacing, kTypeString, MultiModeValue(kScalingModeAdaptive, 40.0).ToString(), "Bump Spacing"},
        {kBevelLighting, kTypeString, DefaultLightingText(), "Lighting"},
        {kBevelShadowColor, kTypeString, KWColor(0, 0, 0).ToString(), "Shadow Color"},
        {kBevelProfile, kTypeString, DefaultProfileText(), "Bevel Profile"},
        {kBevelRandomSeed, kTypeInt, 1, "Random Seed"},
    };
    return table;
}

MultiModeValue BevelWidthValue(const ParameterMap& parameters)
{
    return BoundedSizeValue(parameters, kBevelWidth, 0.0, 100.0, 0.0, 1000.0);
}

MultiModeValue BevelBumpSpacingValue(const ParameterMap& parameters)
{
    return BoundedSizeValue(parameters, kBevelBumpSpacing, 1.0, 100.0, 3.0, 1000.0);
}

int32_t BevelHeightPercent(const ParameterMap& parameters)
{
    return std::clamp(ParameterValueAsInt(parameters, kBevelHeight), 1, 100);
}

int32_t BevelRoundCornersPercent(const ParameterMap& parameters)
{
    return std::clamp(ParameterValueAsInt(parameters, kBevelRoundCorners), 0, 100);
}

} // namespace didora
