/*
 * Declares the effect's parameters and derives from them the pixel measures used to draw hair and
 * patterns. Settings::Read turns a parameter map into plain values by way of the table; the
 * functions after it take those values with a reference rectangle and a pixel scale. Hair length,
 * strand width and softness feed the root density, and strand reach feeds the work margin, so a
 * change to one measure moves the ones built on it.
 */
#include "effects/AnimalFur/AnimalFurParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora::animalfur {

namespace {

constexpr double kReferenceDiagonal = 707.1067811865476; // 500 x 500
constexpr double kMarginLimit = 1048576.0;               // 2^20: no rectangle overflows

double ReferenceDiagonal(const Rect& r)
{
    // Held as doubles so that the squares cannot overflow: 50000 squared is already beyond 32-bit
    // int.
    const double w = r.Width();
    const double h = r.Height();
    return std::sqrt(w * w + h * h);
}

} // namespace

QString DefaultLightingText()
{
    LightingModel model;
    // Must come before the assignments below, or it would put the defaults back over them.
    model.SetDefaults();
    model.direction = 20.0;
    model.inclination = 45.0;
    model.SetHighlightBrightness(27.0);
    model.SetHighlightSize(3.0);
    Pixel<double> white(PixelFormat(ColorModelRGB, 3, false));
    white.Fill(255.0);
    model.SetHighlightColor(white);
    return model.ToString();
}

const ParameterTable& Declarations()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const ParameterTable table = {
        ChoiceParameter(kFurPatternType, "Pattern Type", kFurPatternLeopard,
                        {kFurPatternOriginal, kFurPatternCheetah, kFurPatternDalmatian, kFurPatternGiraffe,
                         kFurPatternLeopard, kFurPatternTiger, kFurPatternZebra}),
        ColorParameter(kFurBaseColor, "Base Color", KWColor(252, 208, 88)),
        ColorParameter(kFurSpotColor, "Spot Color", KWColor(33, 1, 1)),
        IntParameter(kFurSpeckle, "Speckle", 25).Slider(0, 100),
        // The patterns raise their spacing to the area's least (and draw none
        // below a pixel), and noise fields keep their cells above 0: the
        // spacings start at 0. The variation turns the zebra stripes' growth
        // (whose end is only known for the panel's range), sets the spot
        // outlines' displacement and a fractal gain (above 1 the sum grows):
        // the panel's ends.
        SizeParameter(kFurPatternSpacing, "Pattern Spacing", 28.0)
            .Percent(5, 100)
            .Pixels(10, 999, 0.8, 200)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 999)),
        IntParameter(kFurSpotSize, "Spot Size", 70).Slider(1, 100).Clamped(0, 100),
        IntParameter(kFurPatternVariation, "Pattern Variation", 50).Slider(0, 100).Clamped(),
        BoolParameter(kFurDrawsOutside, "Draws outside selection", true),
        BoolParameter(kFurSeamlessTile, "Seamless tile", false),
        SeedParameter(kFurRandomSeed),
        AngleParameter(kFurMainDirection, "Main Hair Direction", 283),
        // The hair length divides the root density (the strands per pixel
        // grow as 1 / length) and grows the strands' reach: the panel's ends.
        SizeParameter(kFurHairLength, "Hair Length", 17.0).Percent(1, 100).Pixels(6, 300, 0.8, 30).Clamped(),
        IntParameter(kFurWaveStrength, "Wave Strength", 50).Slider(0, 100),
        SizeParameter(kFurWaveSpacing, "Wave Spacing", 47.0)
            .Percent(5, 100)
            .Pixels(30, 999, 0.8, 300)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 999)),
        IntParameter(kFurStiffness, "Stiffness", 50).Slider(0, 100),
        IntParameter(kFurEdgeCover, "Edge Cover", 85).Slider(0, 100),
        TextParameter(kFurLighting, "Lighting", DefaultLightingText()),
        IntParameter(kFurShadowStrength, "Shadow Strength", 70).Slider(20, 100),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    // The reader gets the table along with the map, so each key read here needs its row there. A
    // new setting takes a key, a row, a field and a line here.
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.patternType = in.Int(kFurPatternType);
    s.baseColor = in.Text(kFurBaseColor);
    s.spotColor = in.Text(kFurSpotColor);
    s.speckle = in.Int(kFurSpeckle);
    s.patternSpacing = in.Size(kFurPatternSpacing);
    s.spotSize = in.Int(kFurSpotSize);
    s.patternVariation = in.Int(kFurPatternVariation);
    s.drawsOutside = in.Bool(kFurDrawsOutside);
    s.seamless = in.Bool(kFurSeamlessTile);
    s.seed = in.Int(kFurRandomSeed);
    s.mainDirection = in.Int(kFurMainDirection);
    s.hairLength = in.Size(kFurHairLength);
    s.waveStrength = in.Int(kFurWaveStrength);
    s.waveSpacing = in.Size(kFurWaveSpacing);
    s.stiffness = in.Int(kFurStiffness);
    s.edgeCover = in.Int(kFurEdgeCover);
    s.lighting = in.Text(kFurLighting);
    s.shadowStrength = in.Int(kFurShadowStrength);
    return s;
}

int32_t AnimalFurSeed(const Settings& settings, uint32_t offset)
{
    // Added as unsigned because signed overflow is undefined: seed 2147483647 with offset 23 wraps
    // to -2147483626.
    return static_cast<int32_t>(static_cast<uint32_t>(settings.seed) + offset);
}

double AnimalFurHairLengthPixels(const Settings& settings, const Rect& referenceRect, double pixelScale)
{
    const double length = MultiModeValueToPixels(referenceRect, static_cast<float>(pixelScale),
                                                 AdaptiveScaleFactor(kFurHairLength), settings.hairLength);
    // The floor applies after conversion, so it is 6 pixels of whichever resolution `pixelScale`
    // selects.
    if (settings.seamless)
        return std::max(6.0, length);
    return length;
}

double AnimalFurStrandWidthTenths(const Rect& referenceRect, double pixelScale)
{
    // A 2000 x 2000 reference has four times the diagonal of 500 x 500, so the root doubles the
    // width to 64 tenths at scale 1. At scale 4 that would be 16, and the floor of 32 holds.
    return std::max(32.0, 32.0 * std::sqrt(ReferenceDiagonal(referenceRect) / kReferenceDiagonal) / pixelScale);
}

double AnimalFurStrandSoftnessTenths(const Rect& referenceRect, double pixelScale)
{
    return std::max(14.0, 14.0 * std::sqrt(ReferenceDiagonal(referenceRect) / kReferenceDiagonal) / pixelScale);
}

double AnimalFurRootDensity(const Settings& settings, const Rect& referenceRect, double pixelScale)
{
    const double k = AnimalFurHairLengthPixels(settings, referenceRect, pixelScale);
    const double width = AnimalFurStrandWidthTenths(referenceRect, pixelScale);
    const double softness = AnimalFurStrandSoftnessTenths(referenceRect, pixelScale);
    // Width and softness share one scale factor and reach their floors together, so width - 1.5
    // softness is at least 32 - 21 = 11 tenths and the divisor stays positive for k > 0. With k =
    // 20 at the floors this is 2 / 22 x 4, about 0.36; with k = 6 it is about 1.21, so the result
    // is not capped at 1.
    return 2.0 / (k * 0.1 * (width - 1.5 * softness)) * 4.0;
}

double AnimalFurPatternSpacing(const Settings& settings, const Rect& referenceRect, double pixelScale)
{
    // No floor is applied here, and the setting's range starts at 0, so the result can be 0.
    return MultiModeValueToPixels(referenceRect, static_cast<float>(pixelScale),
                                  AdaptiveScaleFactor(kFurPatternSpacing), settings.patternSpacing);
}

double AnimalFurMinimumPatternSpacing(const Rect& area)
{
    constexpr double kMaxFeatures = 4194304.0; // 2^22
    // An area of 8192 x 8192 is 2^26 pixels, 16 per allowed feature, so the spacing is 4. An area
    // of 2000 x 2000 is below 2^22 and gives 1.
    return std::max(1.0, std::sqrt(static_cast<double>(area.Area()) / kMaxFeatures));
}

int32_t AnimalFurStrandReach(double hairLengthPixels, double strandWidthPixels)
{
    const double k = hairLengthPixels;
    // The negated form also catches NaN.
    if (!(k > 0.0))
        return 1;
    const double reach = std::ceil(k + 1.0 + 0.5 * std::max(0.0, strandWidthPixels)) + 1.0;
    // Limited while still a double, because converting a value too large for int32_t is undefined.
    // For k = 17 and width 3.2 the reach is ceil(19.6) + 1 = 21.
    return static_cast<int32_t>(std::min(reach, kMarginLimit));
}

int32_t AnimalFurWorkMargin(double hairLengthPixels, double strandWidthPixels)
{
    const double k = hairLengthPixels;
    if (!(k > 0.0))
        return 1;
    // For k = 17 and width 3.2 this is 69 against a reach of 21. The reach wins only for very
    // short hair: k = 0.5 gives 3 against 5.
    const double margin =
        std::max(std::ceil(k + 3.0 * k) + 1.0, static_cast<double>(AnimalFurStrandReach(k, strandWidthPixels)));
    return static_cast<int32_t>(std::min(margin, kMarginLimit));
}

} // namespace didora::animalfur
