#include "effects/ReptileSkin/ReptileSkinParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

#include <cmath>

namespace didora::reptileskin {

namespace {

QString DefaultSkinColor()
{
    LayerFillValue fill(QString(), true);
    fill.mode = kLayerFillMode0;
    fill.color0 = KWColor(141, 227, 71);
    return fill.ToString();
}

/// (int)ceil(v) + 1, saturated.
int32_t Growth(double v)
{
    return SaturatingToInt(std::ceil(v) + 1.0);
}

} // namespace

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        ChoiceParameter(kReptileType, "Reptile Type", kTypeSnake, {kTypeLizard, kTypeSnake}),
        TextParameter(kSkinColor, "Skin Color", DefaultSkinColor()),
        // The feature size and the aspect ratio grow the render area (4 scale
        // sizes reach) and set how many scales are laid out (as 1 / size^2):
        // the panel's ends.
        SizeParameter(kFeatureSize, "Feature Size", 80.0).Percent(3, 100).Pixels(5, 250, 0.8, 100).Clamped(),
        IntParameter(kSurfaceHeight, "Surface Height", 15).Slider(1, 100),
        DoubleParameter(kAspectRatio, "Aspect Ratio", 1.0).Slider(0.5, 2, 0, 0, 0.25).Clamped(),
        AngleParameter(kOrientation, "Orientation", 0),
        // Shrink, flatten and pointedness shape a scale as a power, whose base
        // must stay positive (pointedness above -33, flatten above -33) and
        // whose normaliser and exponent 10^shrink overflow far beyond the
        // panel; the scales' search limit is worked out for the panel's
        // shapes: the panel's ends.
        IntParameter(kShrinkBumps, "Shrink Bumps", 0).Slider(0, 100).Clamped(),
        IntParameter(kFlattenBumps, "Flatten Bumps", 100).Slider(0, 100).Clamped(),
        IntParameter(kMakePointed, "Make Pointed", 30).Slider(0, 100).Clamped(),
        DoubleParameter(kEdgeShading, "Lighten/Darken Edges", 7.0).Slider(-10, 10, 0, 0, 1),
        BoolParameter(kDrawOutside, "Draw outside selection", false),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
        // The distortion's warp grows the layout's reach: the panel's ends.
        IntParameter(kDistortion, "Distortion", 70).Slider(0, 100).Clamped(),
        // Roughness and edge bumps are noise amplitudes of the heights (and
        // the roughness a noise cell, kept above 0 by the field), as the
        // surface height: read as stored.
        IntParameter(kRoughness, "Surface Roughness", 80).Slider(0, 100),
        IntParameter(kEdgeBumps, "Edge Bumps", 0).Slider(0, 100),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(86.0, 67.0, 50.0, 10.0)).MinimumInclination(30),
        IntParameter(kLightBoost, "Light Boost", 22).Slider(0, 100),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.reptileType = in.Int(kReptileType);
    s.skinColor = in.Text(kSkinColor);
    s.featureSize = in.Size(kFeatureSize);
    s.surfaceHeight = in.Int(kSurfaceHeight);
    s.aspectRatio = in.Double(kAspectRatio);
    s.orientation = in.Int(kOrientation);
    s.shrinkBumps = in.Int(kShrinkBumps);
    s.flattenBumps = in.Int(kFlattenBumps);
    s.makePointed = in.Int(kMakePointed);
    s.edgeShading = in.Double(kEdgeShading);
    s.drawOutside = in.Bool(kDrawOutside);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    s.distortion = in.Int(kDistortion);
    s.roughness = in.Int(kRoughness);
    s.edgeBumps = in.Int(kEdgeBumps);
    s.lighting = in.Text(kLighting);
    s.lightBoost = in.Int(kLightBoost);
    return s;
}

double ScaleSpacingPixels(const Settings& settings, const Rect& referenceRect, double scale)
{
    return MultiModeValueToPixels(referenceRect, static_cast<float>(scale), AdaptiveScaleFactor(kFeatureSize),
                                  settings.featureSize);
}

Rect ExpandForWholeScales(const Rect& rect, const Settings& settings, const Rect& referenceRect)
{
    if (!settings.DrawWhole())
        return rect;
    const double s = ScaleSpacingPixels(settings, referenceRect, 1.0);
    return rect.InflatedXY(Growth(2.0 * s * settings.aspectRatio), Growth(2.0 * s));
}

Rect ExpandForScaleReach(const Rect& rect, const Rect& scaledSelectionRect, const Settings& settings,
                         const Rect& referenceRect)
{
    if (settings.seamless)
        return scaledSelectionRect;
    const double s = ScaleSpacingPixels(settings, referenceRect, 1.0);
    return rect.InflatedXY(Growth(4.0 * s * settings.aspectRatio), Growth(4.0 * s));
}

} // namespace didora::reptileskin
