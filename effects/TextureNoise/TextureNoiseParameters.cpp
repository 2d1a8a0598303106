/*
 * Holds the declaration table and turns a stored map into the Settings of a render. Settings::Read
 * looks values up through a reader built on that table and then narrows the texture code, so later
 * code has just six values to handle. The remaining functions convert codes, old indices and
 * angles from their arguments alone.
 */
#include "effects/TextureNoise/TextureNoiseParameters.h"

#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

namespace didora::texturenoise {

QString DefaultColorSourceText()
{
    LayerFillValue value;
    value.mode = kLayerFillMode2;
    value.color0 = KWColor(180, 107, 52);
    value.twoColors = true;
    return value.ToString();
}

const ParameterTable& Declarations()
{
    // Built on the first call and then shared; C++ makes that first construction thread-safe, and
    // the returned reference stays valid.
    static const ParameterTable table = {
        TextParameter(kColorSource, "Color Source", DefaultColorSourceText()),
        IntParameter(kHueNoise, "Hue Noise", 3).Slider(0, 100),
        IntParameter(kSaturationNoise, "Saturation Noise", 6).Slider(0, 100),
        IntParameter(kBrightnessNoise, "Brightness Noise", 10).Slider(0, 100),
        IntParameter(kOpacityNoise, "Opacity Noise", 0).Slider(0, 100),
        AngleParameter(kRotation, "Rotate Texture", 0),
        ChoiceParameter(kTexture, "Texture", kSmoothFractal,
                        {kSmoothLumps, kSmoothFractal, kWrinkledFractal, kDots, kCrinkles, kDiamonds}),
        // Feature sizes are noise cells, which the fields keep above 0.
        SizeParameter(kFeatureWidth, "Texture Feature Width", 5.0)
            .Percent(1, 100)
            .Pixels(1, 1000, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000)),
        SizeParameter(kFeatureHeight, "Texture Feature Height", 5.0)
            .Percent(1, 100)
            .Pixels(1, 1000, 0.8, 100)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000)),
        IntParameter(kRoughness, "Fractal Roughness", 50).Slider(0, 100),
        BoolParameter(kInvert, "Invert texture", false),
        BoolParameter(kSeamless, "Seamless tile", false),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.colorSource = LayerFillValue::FromString(in.Text(kColorSource), false);
    s.hueNoise = in.Int(kHueNoise);
    s.saturationNoise = in.Int(kSaturationNoise);
    s.brightnessNoise = in.Int(kBrightnessNoise);
    s.opacityNoise = in.Int(kOpacityNoise);
    s.rotation = in.Int(kRotation);
    // An absent code reads as 0, which TextureFromStored turns into kSmoothFractal.
    s.texture = TextureFromStored(in.Int(kTexture));
    s.featureWidth = in.Size(kFeatureWidth);
    s.featureHeight = in.Size(kFeatureHeight);
    s.roughness = in.Int(kRoughness);
    s.invert = in.Bool(kInvert);
    s.seamless = in.Bool(kSeamless);
    s.seed = in.Int(kRandomSeed);
    return s;
}

int32_t TextureFromStored(int32_t value)
{
    switch (value) {
    case kSmoothLumps:
    case kSmoothFractal:
    case kWrinkledFractal:
    case kDots:
    case kCrinkles:
    case kDiamonds:
        return value;
    default:
        return kSmoothFractal;
    }
}

int32_t TextureFromLegacyIndex(int32_t index)
{
    // The position in this list is the meaning of an old index, so reordering it would change the
    // texture of old settings.
    static const int32_t codes[] = {kSmoothLumps, kSmoothFractal, kWrinkledFractal, kDots, kCrinkles, kDiamonds};
    // The range test guards the array access: -1 or 6 gives kSmoothFractal without a read.
    return index >= 0 && index < 6 ? codes[index] : kSmoothFractal;
}

double TextureRotationDegrees(int32_t degrees, bool seamless)
{
    if (!seamless)
        return degrees;
    // A half turn lays a rectangle back on itself, so the tile's edges still meet: 200 / 180.0 =
    // 1.11 rounds to 1 and gives 180. The divisor is a double because whole-number division would
    // drop the fraction before rounding.
    return RoundToInt(degrees / 180.0) * 180.0;
}

bool IsCellTexture(int32_t texture)
{
    return texture == kDots || texture == kCrinkles || texture == kDiamonds;
}

} // namespace didora::texturenoise
