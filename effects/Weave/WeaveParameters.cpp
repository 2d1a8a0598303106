/*
 * Declares the effect's parameters and turns a stored map into the typed settings a render uses.
 * Settings::Read looks up values through the same table that declares them, so defaults, ranges
 * and reading stay in step. The smear length is kept in its stored unit and becomes pixels in
 * SmearPixels, once the reference rectangle and scale are known.
 */
#include "effects/Weave/WeaveParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

#include <limits>

namespace didora::weave {

LayerFillValue DefaultRibbonColor()
{
    LayerFillValue v;
    v.mode = kLayerFillMode0;
    v.twoColors = true;
    v.color0 = KWColor(249, 253, 137);
    v.color1 = KWColor(133, 221, 152);
    return v;
}

LayerFillValue DefaultGapFill()
{
    LayerFillValue v;
    v.mode = kLayerFillMode2;
    v.twoColors = true;
    v.color0 = KWColor(0, 0, 0);
    v.color1 = KWColor(192, 192, 192);
    return v;
}

// Ribbon width, gap width and smear length have hard limits. Shadow strength, thread detail,
// distortion and roughness have just a slider range, so code using them must cope with stored
// values outside it.
const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        ChoiceParameter(kPattern, "Pattern", kPatternPlain,
                        {kPatternPlain, kPatternBasket, kPatternTwill, kPatternSatin}),
        AngleParameter(kOrientation, "Texture Orientation", 0),
        // Ribbons are at least 2 pixels wide whatever is stored; a negative
        // gap would make the pitch 0 or negative. Distortion and roughness
        // are noise amplitudes.
        SizeParameter(kRibbonWidth, "Ribbon Width", 51.0)
            .Percent(1, 100)
            .Pixels(2, 600, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 600)),
        TextParameter(kRibbonColor, "Ribbon Color", DefaultRibbonColor().ToString()),
        IntParameter(kGapWidth, "Gap Width", 20).Slider(0, 100).Clamped(0, std::numeric_limits<int32_t>::max()),
        TextParameter(kGapFill, "Gap Fill", DefaultGapFill().ToString()),
        IntParameter(kShadowStrength, "Shadow Strength", 60).Slider(0, 100),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
        IntParameter(kThreadDetail, "Thread Detail", 25).Slider(0, 100),
        // Below one render pixel there is no smear; the upper end bounds the
        // smear's reach.
        SizeParameter(kSmearLength, "Thread Smear Length", 8.0)
            .Percent(1, 100)
            .Pixels(2, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 100)),
        BoolParameter(kSmearOriginal, "Smear original image", false),
        IntParameter(kDistortion, "Distortion Amount", 0).Slider(0, 100),
        IntParameter(kRoughness, "Edge Roughness", 0).Slider(0, 100),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    // An absent key reads 0, not the plain code the member starts with, and 0 matches no pattern,
    // so both strands come out flat.
    s.pattern = in.Int(kPattern);
    s.orientation = in.Int(kOrientation);
    s.ribbonWidth = in.Size(kRibbonWidth);
    s.ribbonColor.twoColors = true;
    s.ribbonColor.SetFromString(in.Text(kRibbonColor));
    s.gapWidth = in.Int(kGapWidth);
    // The default text is written with two colours, but one is enough here because rendering takes
    // just the mode and color0.
    s.gapFill.twoColors = false;
    s.gapFill.SetFromString(in.Text(kGapFill));
    s.shadowStrength = in.Int(kShadowStrength);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    s.threadDetail = in.Int(kThreadDetail);
    s.smearLength = in.Size(kSmearLength);
    s.smearOriginal = in.Bool(kSmearOriginal);
    s.distortion = in.Int(kDistortion);
    s.roughness = in.Int(kRoughness);
    return s;
}

float SmearPixels(const Settings& s, const Rect& reference, double scale)
{
    // The result depends on the render scale, unlike the ribbon geometry, which stays in
    // full-resolution pixels. Callers must pass the scale of the image being smeared.
    return MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(kSmearLength),
                                  s.smearLength);
}

} // namespace didora::weave
