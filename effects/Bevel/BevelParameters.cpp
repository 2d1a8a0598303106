#include "effects/Bevel/BevelParameters.h"

#include "engines/LightingModel.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelProfileCurve.h"
#include "surfaces/BevelSettings.h"

namespace didora::bevel {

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

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // Widths below the panel's lower end are raised to 1.5 pixels where
        // they are used, so only the upper ends clamp.
        SizeParameter(kWidth, "Bevel Width", 50.0)
            .Percent(1, 100)
            .Pixels(3, 1000, 0.8, 80)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000)),
        IntParameter(kHeight, "Bevel Height", 50).Slider(1, 100).Clamped(),
        DoubleParameter(kSmoothness, "Smoothness", 10.0).Slider(0, 100),
        IntParameter(kRoundCorners, "Round Corners", 0).Slider(0, 100).Clamped(),
        ChoiceParameter(kPlacement, "Bevel Placement", BevelPlacementInside,
                        {BevelPlacementInside, BevelPlacementOutside}),
        IntParameter(kDarkenDeep, "Darken Deep Areas", 0).Slider(0, 100),
        BoolParameter(kShadeInterior, "Shade interior", true),
        ChoiceParameter(kSurface, "Surface", BevelSurfaceNone,
                        {BevelSurfaceNone, BevelSurfacePits, BevelSurfaceLumps, BevelSurfaceRough}),
        IntParameter(kBumpDepth, "Bump Depth", 25).Slider(1, 100),
        SizeParameter(kBumpSpacing, "Bump Spacing", 40.0).Percent(1, 100).Pixels(3, 1000, 0.8, 80).Clamped(),
        TextParameter(kLighting, "Lighting", DefaultLightingText()),
        ColorParameter(kShadowColor, "Shadow Color", KWColor(0, 0, 0)),
        TextParameter(kProfile, "Bevel Profile", DefaultProfileText()),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.width = in.Size(kWidth);
    s.height = in.Int(kHeight);
    s.smoothness = in.Double(kSmoothness);
    s.roundCorners = in.Int(kRoundCorners);
    s.placement = in.Int(kPlacement);
    s.darkenDeep = in.Int(kDarkenDeep);
    s.shadeInterior = in.Bool(kShadeInterior);
    s.surface = in.Int(kSurface);
    s.bumpDepth = in.Int(kBumpDepth);
    s.bumpSpacing = in.Size(kBumpSpacing);
    s.lighting = in.Text(kLighting);
    s.shadowColor = in.Color(kShadowColor);
    s.profile = in.Text(kProfile);
    s.seed = in.Int(kRandomSeed);
    return s;
}

} // namespace didora::bevel
