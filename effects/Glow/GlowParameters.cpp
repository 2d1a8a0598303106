/*
 * Declares the glow's parameters, reads a stored map into Settings and derives the pixel sizes
 * that drawing uses. The sizes build on each other: the radius gives the corner blur and the lump
 * size, the lump size gives the noise's displacement, and GlowReach adds up radius, blur margin
 * and displacement. A changed formula therefore moves both the drawn glow and the area reserved
 * for it.
 */
#include "effects/Glow/GlowParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/ColorGradient.h"
#include "engines/MultirateGaussianBlur.h"

#include <algorithm>
#include <cmath>

namespace didora::glow {

ColorGradientData DefaultGlowGradient()
{
    ColorGradient gradient;
    gradient.smoothness = 48497;
    gradient.SetColorStop(0, ColorStop{KWColor(255, 255, 255), 34614});
    gradient.SetColorStop(32888, ColorStop{KWColor(255, 230, 0), 32768});
    gradient.SetColorStop(64095, ColorStop{KWColor(255, 190, 50), 32768});
    gradient.SetOpacityStop(0, OpacityStop{65536, 35528});
    ColorGradientData data;
    gradient.ToData(data);
    return data;
}

const ParameterTable& Declarations()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ParameterTable table = {
        ChoiceParameter(kGlowType, "Glow Type", kOutsideGlow, {kInsideGlow, kOutsideGlow, kBothGlow}),
        // A radius below one render pixel draws no glow.
        SizeParameter(kGlowRadius, "Glow Radius", 10.0)
            .Percent(1, 100)
            .Pixels(5, 4000, 0.8, 300)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 4000)),
        // Corner softening, distortion and lump size grow the render area by
        // the blur and the noise's reach: kept to the panel's ends (below 0 they
        // would shrink it).
        IntParameter(kSoftenCorners, "Soften Corners", 40).Slider(0, 100).Clamped(),
        IntParameter(kOpacity, "Overall Opacity", 90).Slider(0, 100),
        IntParameter(kDistortion, "Distortion Amount", 0).Slider(0, 100).Clamped(),
        IntParameter(kLumpSize, "Distortion Lump Size", 0).Slider(0, 100).Clamped(),
        TextParameter(kGradient, "Gradient Editor", DefaultGlowGradient().ToString()),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    // The reader gets the table so that the declared limits apply. Opacity's row has no Clamped,
    // which is why BuildColorTable limits its own product.
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.glowType = in.Int(kGlowType);
    s.radius = in.Size(kGlowRadius);
    s.softenCorners = in.Int(kSoftenCorners);
    s.opacity = in.Int(kOpacity);
    s.distortion = in.Int(kDistortion);
    s.lumpSize = in.Int(kLumpSize);
    s.gradient = in.Text(kGradient);
    s.seed = in.Int(kRandomSeed);
    return s;
}

float GlowRadius(const Settings& s, const Rect& reference, float scale)
{
    return MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kGlowRadius), s.radius);
}

double GlowLumpSize(const Settings& s, const Rect& reference, float scale)
{
    // Radius 200 with lump size 50 gives 200 x 0.55 = 110 pixels.
    return GlowRadius(s, reference, scale) * (0.1 + 0.009 * s.lumpSize);
}

double CornerSigma(const Settings& s, double radius)
{
    // Radius 100 with the default 40 gives a sigma of 12.
    return s.softenCorners != 0 ? 0.003 * radius * s.softenCorners : 0.0;
}

double DistortionAmplitude(const Settings& s, double lumpSize)
{
    // At distortion 100 this is a quarter of the lump size: 27.5 for lumps of 110 pixels.
    return s.distortion * 0.0025 * lumpSize;
}

int64_t GlowReach(const Settings& s, const Rect& reference, double scale)
{
    const float sf = static_cast<float>(scale);
    const double R = GlowRadius(s, reference, sf);
    const double B = MultirateGaussianRadius(static_cast<float>(CornerSigma(s, R)));
    // Rounded up so that a partly covered last pixel stays inside the area. The >= test below is
    // false for NaN, which therefore gives 0, and the cap comes before the cast because converting
    // a double beyond the integer's range is undefined.
    const double reach = std::ceil(R + B + DistortionAmplitude(s, GlowLumpSize(s, reference, sf)));
    // Finite for every stored setting (the reach's sizes are clamped); the cap keeps a
    // degenerate reference or scale from overflowing the rectangle.
    return reach >= 0.0 ? static_cast<int64_t>(std::min(reach, 1073741824.0)) : 0;
}

} // namespace didora::glow
