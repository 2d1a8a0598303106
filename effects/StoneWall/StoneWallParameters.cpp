/*
 * Holds the parameter table and turns a parameter map into the plain values a render uses.
 * Settings::Read looks up each key through a reader built on that same table, so a row and its
 * read must agree on key and type. The stone size stays a size value until StoneSizePixels
 * resolves it against a reference rectangle.
 */
#include "effects/StoneWall/StoneWallParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"

#include <algorithm>

namespace didora::stonewall {

// The table is built on the first call and shared by later ones; C++ makes that initialisation
// safe across threads. A slider range can be narrower than the clamp: mortar thickness slides from
// 1 but is clamped from 0.
const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // The stone size is kept to a render pixel where it is used (and the
        // cell field keeps its cells above 0): it starts at 0.
        SizeParameter(kStoneSize, "Stone Size", 65.0)
            .Percent(3, 100)
            .Pixels(5, 600, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 600)),
        IntParameter(kSurfaceHeight, "Surface Height", 50).Slider(0, 100),
        ColorParameter(kStoneColor, "Stone Color", KWColor(206, 164, 102)),
        IntParameter(kMortarWidth, "Mortar Thickness", 13).Slider(1, 100).Clamped(0, 100),
        ColorParameter(kMortarColor, "Mortar Color", KWColor(187, 187, 187)),
        IntParameter(kColorVariation, "Color Variation", 50).Slider(0, 100),
        IntParameter(kEdgeRoughness, "Edge Roughness", 18).Slider(0, 100),
        IntParameter(kGrain, "Add Grain", 40).Slider(0, 100),
        BoolParameter(kFlatMortar, "Flat mortar", true),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(60.0, 58.0, 0.0, 51.0)).MinimumInclination(45),
        IntParameter(kLightBoost, "Light Boost", 50).Slider(0, 100),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.stoneSize = in.Size(kStoneSize);
    s.surfaceHeight = in.Int(kSurfaceHeight);
    s.stoneColor = in.Color(kStoneColor);
    s.mortarWidth = in.Int(kMortarWidth);
    s.mortarColor = in.Color(kMortarColor);
    s.colorVariation = in.Int(kColorVariation);
    s.edgeRoughness = in.Int(kEdgeRoughness);
    s.grain = in.Int(kGrain);
    s.flatMortar = in.Bool(kFlatMortar);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    s.lighting = in.Text(kLighting);
    s.lightBoost = in.Int(kLightBoost);
    return s;
}

// Both sides of the maximum are full-resolution pixels, since the conversion runs at scale 1. If
// it gives 2.5 while a render pixel spans 4, the result is 4; a size of 0 likewise ends at
// pixelScale.
double StoneSizePixels(const Settings& settings, const Rect& referenceRect, double pixelScale)
{
    const double s = MultiModeValueToPixels(referenceRect, 1.0f, AdaptiveScaleFactor(kStoneSize), settings.stoneSize);
    return std::max(s, pixelScale);
}

} // namespace didora::stonewall
