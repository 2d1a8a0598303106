// Per-pixel shading of height surfaces: shadow and highlight compositing,
// the sharp highlight ramp, the shaded ball and the refraction offset.

#include "surfaces/SurfaceShading.h"

#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "image/core/ColorConversion.h"
#include "image/core/PixelFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace didora {
namespace {

// Checks the surface shading functions on single pixels, with slopes and lights chosen so that the
// expected samples can be worked out by hand. The fixture swaps in the conversion below for the
// duration of each test and puts the former hook back afterwards. Its helpers build a light with
// chosen numbers and a grey pixel, which the tests pass to the shading calls before comparing
// samples. One test instead rebuilds the shading from single composites and demands identical
// bits, and several run float and double side by side. The conversion copies four samples when
// both models agree and otherwise leaves the target untouched.
void CopyConversion(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    if (sourceModel == targetModel) {
        for (int i = 0; i < 4; ++i)
            target[i] = source[i];
    }
}

class SurfaceShadingTest : public ::testing::Test {
protected:
    // The exchange installs the replacement and hands back the former hook in one step. That value
    // has to be kept for TearDown, or later tests in the same process would run with this
    // conversion.
    void SetUp() override { m_previous = ColorConversionHook.exchange(&CopyConversion); }
    void TearDown() override { ColorConversionHook.store(m_previous); }

    /// A light whose vector, exponent and brightness are set directly.
    static LightSource<double> Light(double lx, double ly, double lz, double exponent, double brightness)
    {
        LightingModel model;
        model.SetDefaults();
        // The constructor derives its values from the model. The assignments below must come after
        // it, so that the tests' numbers replace the derived ones.
        LightSource<double> light(model, PixelFormat(ColorModelRGB, 3, false));
        light.lightVector.x = lx;
        light.lightVector.y = ly;
        light.lightVector.z = lz;
        light.specularExponent = exponent;
        light.brightnessFactor = brightness;
        return light;
    }

    static Pixel<double> Grey(double v, bool alpha = false, double a = 1.0)
    {
        Pixel<double> p(PixelFormat(ColorModelRGB, 3, alpha));
        // Sets the colour only. Alpha is written separately, and only for a format that has an
        // alpha sample to point at.
        p.SetColorSamples(v);
        if (alpha)
            *p.AlphaSample() = a;
        return p;
    }

private:
    ColorConversionFunction m_previous = nullptr;
};

TEST_F(SurfaceShadingTest, FlatPixelUnderOverheadLightGetsOnlyTheHighlight)
{
    // b = 1, so the angle term is 0; r = 1, so s = 1 whatever the exponent.
    const LightSource<double> light = Light(0.0, 0.0, 1.0, 23.0, 0.6);
    // Ambient 1 makes the first shadow opacity (1 - 1) * strength = 0, so the highlight alone
    // changes the pixel. Strength 0.5 gives opacity 0.3 and 0.5 + 0.5 * 0.3 = 0.65; strength 3
    // gives 1.8, which is clamped to 1.
    struct Case {
        double strength;
        double expected; // 0.5 + (1 - 0.5) * clamp(0.6 * strength, 0, 1)
    } cases[] = {{1.0, 0.8}, {0.5, 0.65}, {3.0, 1.0}};
    for (const Case& c : cases) {
        Pixel<double> target = Grey(0.5);
        Pixel<double> shadow = Grey(0.0, true);
        Pixel<double> highlight = Grey(1.0, true);
        ShadeAndHighlightPixel(target, highlight, shadow, 1.0, Vector2<double>(0, 0), 0.0, light, c.strength);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(target.data[i], c.expected, 1e-12) << c.strength;
    }
}

TEST_F(SurfaceShadingTest, LightAtTheHorizonShadowsOnceWithoutHighlight)
{
    LightingModel model;
    model.SetDefaults();
    // Built from angles rather than through Light(), so the vector is the one the constructor
    // computes.
    model.inclination = 0.0;
    model.direction = 0.0;
    const LightSource<double> light(model, PixelFormat(ColorModelRGB, 3, false));
    // Exact equality matters: on a flat pixel b equals this z, and even a tiny positive value
    // would pass the b > 0 test and take the lit branch.
    ASSERT_EQ(light.lightVector.z, 0.0);

    Pixel<double> a = Grey(0.5), b = Grey(0.5);
    Pixel<double> shadow = Grey(0.0, true), highlight = Grey(1.0, true);
    ShadePixel(a, shadow, 0.5, Vector2<double>(0, 0), 0.0, light, 0.4);
    ShadeAndHighlightPixel(b, highlight, shadow, 0.5, Vector2<double>(0, 0), 0.0, light, 0.4);
    // One shadow at the full strength gives 0.5 * (1 - 0.4) = 0.3. Ambient plays no part here: a
    // first composite at (1 - 0.5) * 0.4 = 0.2 would have left 0.4 instead.
    EXPECT_NEAR(a.data[0], 0.3, 1e-12);
    EXPECT_NEAR(b.data[0], 0.3, 1e-12);
}

TEST_F(SurfaceShadingTest, ShadePixelExtrapolatesWhereTheHighlightVariantClamps)
{
    // A slope whose cosine to the light is 0.25: gx^2 = 15, light straight up.
    const LightSource<double> light = Light(0.0, 0.0, 1.0, 23.0, 1.0);
    // With b = 1 and sqrt(15 + 1) = 4 the cosine is 1 / 4, so the angle term is 2 * (1 - 0.25) =
    // 1.5. The mirror term is 2 / 16 - 1 = -0.875, which rules out a highlight.
    const Vector2<double> g(std::sqrt(15.0), 0.0);
    const double q = 15.0;

    Pixel<double> extrapolated = Grey(0.5), clamped = Grey(0.5);
    Pixel<double> shadow = Grey(0.0, true), highlight = Grey(1.0, true);
    ShadePixel(extrapolated, shadow, 1.0, g, q, light, 2.0);
    ShadeAndHighlightPixel(clamped, highlight, shadow, 1.0, g, q, light, 2.0);
    // An opacity above 1 overshoots black: the result is -0.25, not 0.
    EXPECT_NEAR(extrapolated.data[0], 0.5 - 0.5 * 1.5, 1e-12); // opacity 1.5
    EXPECT_NEAR(clamped.data[0], 0.0, 1e-12);                  // opacity 1, r < 0: no highlight
}

TEST_F(SurfaceShadingTest, TransparentTargetTakesTheColourAndOpacity)
{
    const LightSource<double> light = Light(0.0, 0.0, 1.0, 3.0, 0.4);
    // At alpha 0 the target's own 0.2 must not leak into the result. The highlight's three
    // different channels would also reveal swapped samples.
    Pixel<double> target = Grey(0.2, true, 0.0);
    Pixel<double> highlight(PixelFormat(ColorModelRGB, 3, true));
    highlight.data[0] = 0.9;
    highlight.data[1] = 0.6;
    highlight.data[2] = 0.3;
    AddSpecularHighlight(target, highlight, Vector2<double>(0, 0), 0.0, light);
    // Flat and lit from above, r = 1, so the opacity is the brightness factor 0.4 and becomes the
    // new alpha. The colour arrives undiluted.
    EXPECT_NEAR(*target.AlphaSample(), 0.4, 1e-12);
    EXPECT_NEAR(target.data[0], 0.9, 1e-12);
    EXPECT_NEAR(target.data[1], 0.6, 1e-12);
    EXPECT_NEAR(target.data[2], 0.3, 1e-12);
}

TEST_F(SurfaceShadingTest, DoubleShadingHasTheBitsOfPixelCompositeOver)
{
    // Each composite of the double-precision functions is Pixel::CompositeOver
    // of the colour at its opacity over the target, bit for bit: every
    // channel count, alpha first or last, opaque, partly and wholly
    // transparent targets (also those a zero opacity leaves at alpha 0), the
    // target without alpha, and slopes that take each branch.
    struct Format {
        int32_t model, channels;
        bool alpha;
        int32_t last;
    } formats[] = {{ColorModelGray, 1, true, 1},
                   {ColorModelRGB, 3, true, 1},
                   {ColorModelCMYK, 4, true, 1},
                   {ColorModelRGB, 3, true, 0},
                   {ColorModelRGB, 3, false, 1}};
    const double alphas[] = {1.0, 0.37, 0.0};
    const double strengths[] = {0.0, 0.7, 1.0, 2.5};
    // The components give 0.09 + 0.16 + 0.75 = 1, a unit vector tilted enough that some slopes of
    // the grid face away from it.
    const LightSource<double> light = Light(0.3, -0.4, std::sqrt(0.75), 7.0, 0.85);
    // Compares raw bytes, so even 0.0 and -0.0 count as different. The size covers the alpha
    // sample where the format has one.
    const auto same = [](const Pixel<double>& a, const Pixel<double>& b) {
        return std::memcmp(a.data, b.data, sizeof(double) * static_cast<size_t>(a.format.samplesPerPixel)) == 0;
    };
    for (const Format& f : formats) {
        const PixelFormat format(f.model, f.channels, f.alpha, 1, f.last);
        // The colours need an alpha sample even when the target has none, because the reference
        // passes its opacity through it.
        const PixelFormat colorFormat(f.model, f.channels, true, 1, f.last);
        for (double alpha : alphas) {
            for (double strength : strengths) {
                // Walks a 7 by 7 grid of slopes from -1.5 to 1.5 in steps of 0.5; step 24 is the
                // flat pixel (0, 0).
                for (int32_t step = 0; step < 49; ++step) {
                    const Vector2<double> g(-1.5 + 0.5 * (step % 7), -1.5 + 0.5 * (step / 7));
                    const double q = g.x * g.x + g.y * g.y;
                    const double ambient = 0.2 + 0.1 * (step % 5);
                    Pixel<double> target(format);
                    for (int32_t i = 0; i < format.colorChannels; ++i)
                        target.ColorSamples()[i] = 0.1 + 0.17 * i + 0.01 * step;
                    if (f.alpha)
                        *target.AlphaSample() = alpha;
                    Pixel<double> highlight(colorFormat), shadow(colorFormat);
                    for (int32_t i = 0; i < colorFormat.colorChannels; ++i)
                        highlight.ColorSamples()[i] = 0.95 - 0.1 * i;
                    // Starts from the same samples as the target, which stays unchanged so that
                    // the tested call can begin from it too.
                    Pixel<double> reference(target);
                    const auto over = [&](Pixel<double>& color, double opacity) {
                        *color.AlphaSample() = opacity;
                        // The reference is both backdrop and result, so successive calls stack up
                        // and their order counts.
                        reference.CompositeOver(color, reference);
                    };
                    const auto clamp = [](double v) { return v < 0.0 ? 0.0 : (v < 1.0 ? v : 1.0); };
                    // The dot product of the unnormalised normal (-gx, -gy, 1) with the light.
                    // Slope (1.5, -1.5) gives -0.45 - 0.6 + 0.866, about -0.18, and so faces away.
                    const double b = -g.x * light.lightVector.x - g.y * light.lightVector.y + light.lightVector.z;
                    // Zero belongs to the unlit branch as well.
                    if (!(b > 0.0)) {
                        over(shadow, strength);
                    } else {
                        // Left unclamped, unlike the two opacities that follow: ambient 0.2 and
                        // strength 2.5 give 2.0.
                        over(shadow, (1.0 - ambient) * strength);
                        // Dividing by sqrt(q + 1) normalises b to the cosine between normal and
                        // light. Since the bits are compared, regrouping this arithmetic could
                        // break the match.
                        over(shadow, clamp(strength * (1.0 - b / std::sqrt(q + 1.0))));
                        // The z component of the light mirrored about the normal. The test below
                        // keeps a negative base out of pow.
                        const double r = 2.0 * b / (q + 1.0) - light.lightVector.z;
                        if (r > 0.0)
                            over(highlight,
                                 clamp(light.brightnessFactor * strength * std::pow(r, light.specularExponent)));
                    }
                    Pixel<double> shaded(target);
                    ShadeAndHighlightPixel(shaded, highlight, shadow, ambient, g, q, light, strength);
                    // Stops at the first mismatch and names the combination that caused it.
                    ASSERT_TRUE(same(shaded, reference))
                        << "channels " << f.channels << " alpha " << f.alpha << " last " << f.last << " target alpha "
                        << alpha << " strength " << strength << " step " << step;
                }
            }
        }
    }
}

TEST_F(SurfaceShadingTest, SpecularHighlightNeedsBothFacingAndMirrorTerms)
{
    // Slope (1, 0) under this horizontal light gives b = -1.
    const LightSource<double> light = Light(1.0, 0.0, 0.0, 3.0, 1.0);
    Pixel<double> target = Grey(0.5);
    Pixel<double> highlight = Grey(1.0, true);
    // Facing away (b < 0): unchanged.
    AddSpecularHighlight(target, highlight, Vector2<double>(1.0, 0.0), 1.0, light);
    EXPECT_EQ(target.data[0], 0.5);

    // The float twin follows the same rule.
    LightSource<float> lightF(LightingModelFloat(LightingModel()), PixelFormat(ColorModelRGB, 3, false));
    lightF.lightVector = {0.0f, 0.0f, 1.0f};
    lightF.specularExponent = 3.0f;
    lightF.brightnessFactor = 0.5f;
    Pixel<float> targetF(PixelFormat(ColorModelRGB, 3, false));
    targetF.SetColorSamples(0.5f);
    Pixel<float> highlightF(PixelFormat(ColorModelRGB, 3, true));
    highlightF.SetColorSamples(1.0f);
    // Here r = 1, so the opacity is 0.5 and the sample becomes 0.5 + 0.5 * 0.5 = 0.75.
    AccumulateLitHalfPlane(targetF, highlightF, Vector2<float>(0, 0), 0.0f, lightF);
    EXPECT_NEAR(targetF.data[0], 0.75f, 1e-6f);
}

// Returns the opacity itself: white over a black target without alpha leaves exactly that value in
// the first sample.
template <typename T>
T SharpOpacity(T lz, T sharpness)
{
    // g = 0: b = r = Lz, and exponent 1 makes s = Lz.
    LightSource<T> light = [] {
        // The float light takes a LightingModelFloat, so the two constructions differ. The branch
        // is chosen at compile time, and the fields that matter are overwritten afterwards.
        if constexpr (std::is_same<T, float>::value)
            return LightSource<float>(LightingModelFloat(LightingModel()), PixelFormat(ColorModelRGB, 3, false));
        else
            return LightSource<double>(LightingModel(), PixelFormat(ColorModelRGB, 3, false));
    }();
    light.lightVector.x = 0;
    light.lightVector.y = 0;
    light.lightVector.z = lz;
    light.specularExponent = 1;
    light.brightnessFactor = 1;
    Pixel<T> target(PixelFormat(ColorModelRGB, 3, false));
    Pixel<T> highlight(PixelFormat(ColorModelRGB, 3, true));
    highlight.SetColorSamples(1);
    AddSharpHighlight<T>(target, highlight, Vector2<T>(0, 0), T(0), light, sharpness, T(1));
    return target.data[0]; // 0 + (1 - 0) * opacity
}

TEST_F(SurfaceShadingTest, SharpHighlightRamp)
{
    // Sharpness 1 collapses the ramp to a step at 0.72. The row that meets the edge relies on s
    // equalling it; 0.01 to either side already gives 0 or 1.
    struct Case {
        double s;
        double sharpness;
        double expected;
    } cases[] = {
        {0.72, 0.0, 0.5},  // middle of the soft ramp 0.54 .. 0.90
        {0.50, 0.0, 0.0},  // below the ramp
        {0.95, 0.0, 1.0},  // above it
        {0.72, 1.0, 0.5},  // hard edge met exactly
        {0.73, 1.0, 1.0},
        {0.71, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SharpOpacity<double>(c.s, c.sharpness), c.expected, 1e-9) << c.s << " " << c.sharpness;
        EXPECT_NEAR(SharpOpacity<float>(static_cast<float>(c.s), static_cast<float>(c.sharpness)),
                    static_cast<float>(c.expected), 1e-5f)
            << c.s << " " << c.sharpness;
    }
    // A quarter of the way up the soft ramp: u = 0.25, t = 0.15625.
    EXPECT_NEAR(SharpOpacity<double>(0.54 + 0.09, 0.0), 0.15625, 1e-9);
}

TEST_F(SurfaceShadingTest, LightPlaneShade)
{
    // Facing away: black colour, alpha kept.
    {
        // This light with slope (1, 0) gives b = -1.
        const LightSource<double> light = Light(1.0, 0.0, 0.0, 3.0, 1.0);
        Pixel<unsigned char> p(PixelFormat(ColorModelRGB, 3, true));
        p.data[0] = 100;
        p.data[1] = 150;
        p.data[2] = 200;
        p.data[3] = 77;
        LightPlaneShade(p, Vector2<double>(1.0, 0.0), light);
        EXPECT_EQ(p.data[0], 0);
        EXPECT_EQ(p.data[1], 0);
        EXPECT_EQ(p.data[2], 0);
        EXPECT_EQ(p.data[3], 77);
    }
    // Flat and lit from straight above: f = 1, s = 1, k = int(0.2 * 1 * 255) = 51.
    {
        LightSource<double> light = Light(0.0, 0.0, 1.0, 10.0, 0.2);
        // The highlight colour belongs to the light here instead of being a separate argument.
        // White adds the same k to each channel.
        light.highlightColor.SetColorSamples(1.0);
        Pixel<unsigned char> p(PixelFormat(ColorModelRGB, 3, false));
        p.data[0] = 10;
        p.data[1] = 100;
        p.data[2] = 250;
        LightPlaneShade(p, Vector2<double>(0.0, 0.0), light);
        EXPECT_EQ(p.data[0], 61);
        EXPECT_EQ(p.data[1], 151);
        // 250 + 51 = 301 must saturate at 255 rather than wrap round to 45.
        EXPECT_EQ(p.data[2], 255);
    }
}

TEST_F(SurfaceShadingTest, RefractionOffsetInBothPrecisions)
{
    // The rows fit k = (1 - a) * depth / (a * c + 1), with offset k * v. In the first, a * c + 1 =
    // 3.5; in the last, -0.2 * 5 + 1 = 0, where the expected result is a zero offset instead of a
    // division by zero.
    struct Case {
        double a, depth, vx, vy, c, ex, ey;
    } cases[] = {
        {0.5, 10.0, 1.0, 2.0, 5.0, 10.0 / 7.0, 20.0 / 7.0}, // k = 0.5 * 10 / 3.5
        {1.0, 10.0, 3.0, 4.0, 25.0, 0.0, 0.0},              // a = 1: no refraction
        {-0.2, 10.0, 1.0, 1.0, 5.0, 0.0, 0.0},              // vanishing denominator
    };
    for (const Case& c : cases) {
        Vector2<float> f;
        RefractionOffset(f, static_cast<float>(c.a), static_cast<float>(c.depth),
                         Vector2<float>(static_cast<float>(c.vx), static_cast<float>(c.vy)), static_cast<float>(c.c));
        Vector2<double> d;
        // Takes the same arguments as the float call and must give the same offset, held to a
        // tighter tolerance.
        ScaleByLightFalloff(d, c.a, c.depth, Vector2<double>(c.vx, c.vy), c.c);
        EXPECT_NEAR(f.x, c.ex, 1e-5);
        EXPECT_NEAR(f.y, c.ey, 1e-5);
        EXPECT_NEAR(d.x, c.ex, 1e-12);
        EXPECT_NEAR(d.y, c.ey, 1e-12);
    }
}

} // namespace
} // namespace didora
