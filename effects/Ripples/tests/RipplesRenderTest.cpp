// Ripples called piece by piece and rendered end to end: the wave packet and
// the gravity constant against their formulas, the raindrops, the edge
// ripples, the surface shader's blend and its identities (flat water,
// refraction 0), its check of what the fields cover, renders that must leave
// the source alone, map names through the resolver, maps that renders do not
// share, and the independence of threads, chunks and preview scale. The
// factory presets' pictures are the reference images under tests/data.

#include "effects/Ripples/RipplesFilter.h"
#include "effects/Ripples/RipplesKernel.h"
#include "effects/Ripples/RipplesSurfaceShader.h"
#include "effects/framework/core/RenderException.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"
#include "surfaces/ReflectionMapFiles.h"
#include "surfaces/ReflectionMapSpec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace didora::ripples {
namespace {

using effecttest::SizeValueText;

const auto MakeRipplesFilter = &effecttest::MakeDeclaredEffect<RipplesFilter>;
const auto DefaultRipplesParameters = &effecttest::EffectDefaults<RipplesFilter>;

class RipplesRenderTest : public effecttest::RenderTestSuite {};

// The constant grows with the diagonal of the rectangle, scaled so that 500 x 500 gives 5: its
// diagonal is sqrt(500000), about 707.1. A 300 x 400 rectangle has a diagonal of 500 and so gives
// 5 x 500 / 707.1, about 3.54.
TEST(RipplesKernelTest, GravityIsFivePixelsOfA500Square)
{
    EXPECT_NEAR(RippleGravity(Rect(0, 0, 500, 500)), 5.0f, 1e-5f);
    EXPECT_NEAR(RippleGravity(Rect(0, 0, 1000, 1000)), 10.0f, 1e-5f);
    EXPECT_NEAR(RippleGravity(Rect(0, 0, 300, 400)), 5.0f * 500.0f / std::sqrt(500000.0f), 1e-5f);
}

// Works the packet out again from its formula and holds At against it almost to the last digit.
// With a wavelength of 20 and gravity 5, k is about 0.314 and omega about 1.253; at time 3 without
// delay t is 4.95, which puts the front at about 9.9 pixels.
TEST(RipplesKernelTest, WavePacketFollowsItsFormula)
{
    WavePacket p;
    p.lambda = 20.0;
    p.envelope = 30.0;
    p.time = 3.0;
    p.gravity = 5.0;
    struct Case {
        double d;
        double delay;
    };
    for (const Case& c : {Case{0.0, 0.0}, Case{7.5, 0.0}, Case{40.0, 2.0}, Case{133.0, 11.0}, Case{500.0, 0.0}}) {
        SCOPED_TRACE(c.d);
        // The seven steps as written.
        const double k = 6.283185308 / 20.0;
        const double omega = std::sqrt(5.0 * k);
        const double t = (3.0 + c.delay) * 1.65;
        // The power 0.8 stretches the waves with distance: at d = 40 the phase counts 20 x 2^0.8,
        // about 34.8 pixels, instead of 40.
        const double phase = k * (20.0 * std::pow(c.d / 20.0, 0.8)) - omega * t;
        // The wide envelope fades everything with the distance from the centre (width 5 x 30 =
        // 150); e2 below confines the packet to a band of width 30 around the front.
        const double e1 = std::exp(-c.d * c.d / (5 * 30.0 * 2 * 5 * 30.0));
        const double f = c.d - (omega / k) * 0.5 * t;
        const double e2 = std::exp(-f * f / (2 * 30.0 * 30.0));
        EXPECT_NEAR(p.At(c.d, c.delay), std::cos(phase) * e1 * e2, 1e-14);
    }
    // No wavelength, or a time that is no number: flat water.
    WavePacket none = p;
    none.lambda = 0.0;
    EXPECT_EQ(none.At(10.0, 0.0), 0.0);
    WavePacket endless = p;
    // An infinite time makes the phase infinite, and its cosine would be NaN; the packet has to
    // answer 0 instead.
    endless.time = std::numeric_limits<double>::infinity();
    EXPECT_EQ(endless.At(10.0, 0.0), 0.0);
}

TEST(RipplesKernelTest, TheFrontMovesOutwardWithTime)
{
    // Far from the centre the packet's envelope peaks at the front,
    // d = (omega / k) 0.5 t: one more unit of time moves it by
    // (omega / k) 0.5 1.65.
    WavePacket p;
    p.lambda = 10.0;
    p.envelope = 15.0;
    p.gravity = 5.0;
    const double k = 6.283185308 / 10.0;
    const double step = std::sqrt(5.0 * k) / k * 0.5 * 1.65;
    auto envelopePeak = [&](double time) {
        p.time = time;
        double best = 0.0, at = 0.0;
        // Scans outward in steps of 0.01 and keeps the first largest value. Each peak is thus
        // found to within a step, which is why the difference of two is compared with a tolerance
        // of 0.02; at times 40 and 41 the fronts lie near 93 and 95, well inside the 400 scanned.
        for (double d = 0.0; d < 400.0; d += 0.01) {
            const double f = d - (std::sqrt(p.gravity * k) / k) * 0.5 * (time * 1.65);
            const double e = std::exp(-f * f / (2.0 * 15.0 * 15.0));
            if (e > best)
                best = e, at = d;
        }
        return at;
    };
    EXPECT_NEAR(envelopePeak(41.0) - envelopePeak(40.0), step, 0.02);
}

// A single drop ignores the seed and sits in the middle; more drops draw from a generator started
// with the seed. The settings give the count, `z` the wavelength and S the rectangle the centres
// fall in.
TEST(RipplesKernelTest, RaindropsFromTheSeedOrOneInTheMiddle)
{
    const Rect S(10, 20, 110, 81);
    Settings s = Settings::Read(DefaultRipplesParameters());
    const RippleSizes z = SizesOf(s, Rect(0, 0, 600, 800), 1.0);
    s.raindrops = 1;
    const std::vector<Raindrop> one = LayRaindrops(s, z, S, 5.0);
    ASSERT_EQ(one.size(), 1u);
    // The middle is that of the pixel positions, (width - 1) / 2 from the edge: 99 x 0.5 + 10 =
    // 59.5 and 60 x 0.5 + 20 = 50 for the 100 x 61 rectangle.
    EXPECT_DOUBLE_EQ(one[0].centre.x, 99 * 0.5 + 10);
    EXPECT_DOUBLE_EQ(one[0].centre.y, 60 * 0.5 + 20);
    EXPECT_DOUBLE_EQ(one[0].packet.lambda, z.lambda);
    EXPECT_DOUBLE_EQ(one[0].packet.envelope, 1.5 * z.lambda);
    EXPECT_EQ(one[0].delay, 0.0);

    s.raindrops = 4;
    s.seed = 17;
    const std::vector<Raindrop> drops = LayRaindrops(s, z, S, 5.0);
    ASSERT_EQ(drops.size(), 4u);
    // Replays the draws in the order x, y, wavelength, delay and compares without tolerance. An
    // added, dropped or reordered draw in LayRaindrops would shift the later values and so change
    // the picture that a saved seed gives.
    RandomGenerator g(17);
    for (size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(i);
        const double x = g.NextDoubleInRange(10, 110);
        const double y = g.NextDoubleInRange(20, 81);
        const double lambda = g.NextDoubleInRange(0.7, 1.3) * z.lambda;
        // The first drop has no delay and takes no draw for it, so the second drop's x follows
        // directly on the first drop's wavelength.
        const double delay = i == 0 ? 0.0 : g.NextDoubleInRange(0.0, 75.0);
        EXPECT_EQ(drops[i].centre.x, x);
        EXPECT_EQ(drops[i].centre.y, y);
        EXPECT_EQ(drops[i].packet.lambda, lambda);
        EXPECT_EQ(drops[i].packet.envelope, 1.5 * lambda);
        EXPECT_EQ(drops[i].delay, delay);
    }
    s.raindrops = 0;
    EXPECT_TRUE(LayRaindrops(s, z, S, 5.0).empty());
}

// Checks heights against (atan(wave) x 0.66 + 1) x B / 2. The arctangent bounds the swing: with B
// = 6 a wave of 1 gives 1.518 x 3, about 4.56, and a wave of -1 gives 0.482 x 3, about 1.44, so
// one drop cannot bring the water down to 0.
TEST(RipplesKernelTest, RaindropHeightsAtTheWavesPoints)
{
    RippleSizes z;
    z.B = 6.0;
    z.Q = 2;
    Raindrop drop;
    drop.centre = DoublePoint(31.5, 17.0);
    drop.packet.lambda = 9.0;
    drop.packet.envelope = 13.5;
    drop.packet.time = 2.0;
    drop.packet.gravity = 5.0;
    drop.delay = 1.0;
    SingleChannelImage<double> heights(Rect(-2, -2, 30, 20));
    DummyAbortTester abort;
    RaindropHeights(heights, {drop}, z, abort, nullptr, 0.0, 1.0);
    for (int32_t y = -2; y < 20; y += 3)
        for (int32_t x = -2; x < 30; x += 5) {
            // A render at a pixel scale of 2 evaluates the waves at (2x, 2y).
            const double d = std::hypot(2.0 * x - 31.5, 2.0 * y - 17.0);
            EXPECT_DOUBLE_EQ(*heights.SampleAddress(x, y),
                             (std::atan(drop.packet.At(d, 1.0)) * 0.66 + 1.0) * 6.0 * 0.5);
        }
    // Without drops the water is flat at half the base amplitude.
    RaindropHeights(heights, {}, z, abort, nullptr, 0.0, 1.0);
    // The field still holds the drop's waves from the call above, so exactly 6 x 0.5 = 3 shows
    // that heights are overwritten and not added up.
    EXPECT_EQ(*heights.SampleAddress(7, 7), 3.0);
}

// Builds a straight vertical selection edge, so that the distance of a pixel outside is simply
// 19.5 - x: 0.5 for column 19 and 16.5 for column 3. The heights cover just rows 10 to 19 of the
// mask's 30, as the field need not match the mask.
template <typename T>
void ExpectEdgeRipples()
{
    constexpr T kMax = SampleTraits<T>::kMax;
    // Selected from column 20 on: the edge lies at x = 19.5.
    SingleChannelImage<T> mask(Rect(0, 0, 60, 30));
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 60; ++x)
            *mask.SampleAddress(x, y) = x >= 20 ? kMax : 0;
    RippleSizes z;
    z.B = 4.0;
    z.Q = 1;
    WavePacket p;
    p.lambda = 3.0;
    p.envelope = 4.5;
    p.time = 1.0;
    p.gravity = 5.0;
    SingleChannelImage<double> heights(Rect(0, 10, 60, 20));
    DummyAbortTester abort;
    EdgeRippleHeights(heights, mask, p, z, abort, nullptr, 0.0, 1.0, 3);
    // At least a pixel inside the selection the water is flat.
    EXPECT_EQ(*heights.SampleAddress(21, 15), 2.0);
    EXPECT_EQ(*heights.SampleAddress(45, 15), 2.0);
    for (int32_t x : {19, 15, 10, 3}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(*heights.SampleAddress(x, 15), (std::atan(p.At(19.5 - x, 0.0)) * 0.66 + 1.0) * 0.5 * 4.0, 1e-9);
    }
}

TEST(RipplesKernelTest, EdgeRipplesSpreadOutsideTheSelection)
{
    ExpectEdgeRipples<unsigned char>();
    ExpectEdgeRipples<unsigned short>();
}

// The integer division drops the fraction on either side of 0. Going down from 200, 12800 / 255 =
// 50.2 takes off 50 and leaves 150, where rounding toward minus infinity would give 149.
TEST(RipplesShaderTest, BlendTowardTruncatesTowardZero)
{
    Pixel<unsigned char> a(PixelFormat(ColorModelRGB, 3, true));
    Pixel<unsigned char> b(PixelFormat(ColorModelRGB, 3, true));
    a.data[0] = 100, a.data[1] = 200, a.data[2] = 7, a.data[3] = 33;
    b.data[0] = 200, b.data[1] = 100, b.data[2] = 7, b.data[3] = 250;
    BlendToward(a, b, 128);
    EXPECT_EQ(a.data[0], 150); // 100 + 12800 / 255 = 100 + 50
    EXPECT_EQ(a.data[1], 150); // 200 - 12800 / 255, toward zero
    EXPECT_EQ(a.data[2], 7);
    EXPECT_EQ(a.data[3], 33); // alpha untouched
    Pixel<unsigned short> c(PixelFormat(ColorModelGray, 1, false));
    Pixel<unsigned short> d(PixelFormat(ColorModelGray, 1, false));
    c.data[0] = 1000, d.data[0] = 3001;
    // 2001 x 16384 / 32768 = 1000.5 is truncated to 1000, so 1000 becomes 2000. The result stays
    // in `c` for the next blend, where full opacity lands exactly on 3001.
    BlendToward(c, d, 16384);
    EXPECT_EQ(c.data[0], 2000);
    BlendToward(c, d, 32768);
    EXPECT_EQ(c.data[0], 3001);
    BlendToward(c, d, 0);
    EXPECT_EQ(c.data[0], 3001);
}

/// A shader over a ramp picture with its own fields; no reflection.
template <typename T>
struct ShaderFixture {
    // Sets up a picture whose shader can be run at once: the output already holds the source, the
    // mask is full, the water flat and refraction at 1. The height field is 2 pixels wider on
    // every side than the picture, which covers the one-pixel margin ShadeRect demands for a cell
    // of the whole picture.
    ShaderFixture(const PixelFormat& format, const Rect& bounds)
        : source(format, bounds), output(format, bounds), mask(bounds), heights(bounds.Inflated(2)),
          light(LightingModel(QStringLiteral("60 60 50 30 RGB: 255 255 255")), format)
    {
        InstallCopyingColorConversion();
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                T* p = source.PixelAddress(x, y);
                // Neighbouring columns differ by 41, so reading a wrong pixel shows. In 8 bit x =
                // 5, y = 2, c = 1 gives 205 + 26 + 70 = 301, which wraps to 45; the modulus of
                // maximum + 1 keeps the maximum itself a possible value.
                for (int32_t c = 0; c < format.colorChannels; ++c)
                    p[c] = static_cast<T>((x * 41 + y * 13 + c * 70) % (SampleTraits<T>::kMax + 1));
                // Opaque: a transparent sample has no colour to keep.
                if (format.hasAlpha)
                    p[format.AlphaIndex()] = static_cast<T>(SampleTraits<T>::kMax);
            }
        output.CopyRectFrom(source, bounds);
        mask.Fill(static_cast<T>(SampleTraits<T>::kMax));
        heights.Fill(0.0);
        shader.source = &source;
        shader.rippleMask = &mask;
        shader.heights = &heights;
        shader.light = &light;
        shader.output = &output;
        shader.maxHeight = 10.0;
        shader.refraction = 1.0;
    }
    /// Waves of height up to 2 over the whole field.
    void MakeWaves()
    {
        // The product of sine and cosine lies in -1..1, so the heights lie in 0..2, with a crest
        // about every 9 columns (2 pi / 0.7). The margin is filled as well, since the slopes at
        // the picture's border read it.
        const Rect r = heights.Bounds();
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                *heights.SampleAddress(x, y) = 1.0 + std::sin(x * 0.7) * std::cos(y * 0.45);
    }
    Image<T> source;
    Image<T> output;
    SingleChannelImage<T> mask;
    SingleChannelImage<double> heights;
    LightSource<double> light;
    // Holds the addresses of the members above, so a fixture must stay where it was built: the
    // shader of a copy would still read and write the first one's images.
    RipplesSurfaceShader<T> shader;
    DummyAbortTester abort;
};

// Runs three shaders over the same ramp, with and without the mask blend: flat water, waves
// without refraction, and waves with it. The first two must return the source exactly; the third
// guards against a shader that passes by never changing anything.
template <typename T>
void ExpectIdentities(const PixelFormat& format)
{
    const Rect bounds(0, 0, 32, 24);
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend);
        // Flat water: the source exactly.
        ShaderFixture<T> flat(format, bounds);
        flat.shader.blendWithMask = blend;
        // Cleared first, so that equality with the source proves that flat pixels are written and
        // not merely left as they were.
        flat.output.Fill(0);
        flat.shader.ShadeRect(bounds, flat.abort, nullptr, 0.0, 1.0);
        ImageComparison c = CompareImages(flat.output.buffer, flat.source.buffer);
        EXPECT_TRUE(c.Identical()) << c.Describe();

        // Refraction 0 reads the source at the pixel itself: without a
        // highlight the waves change nothing.
        ShaderFixture<T> still(format, bounds);
        still.MakeWaves();
        still.shader.blendWithMask = blend;
        still.shader.refraction = 0.0;
        const LightSource<double> dark(LightingModel(QStringLiteral("60 60 0 30 RGB: 255 255 255")), format);
        still.shader.light = &dark;
        still.shader.ShadeRect(bounds, still.abort, nullptr, 0.0, 1.0);
        c = CompareImages(still.output.buffer, still.source.buffer);
        EXPECT_TRUE(c.Identical()) << c.Describe();

        // With refraction the same waves move the picture.
        ShaderFixture<T> bent(format, bounds);
        bent.MakeWaves();
        bent.shader.blendWithMask = blend;
        bent.shader.light = &dark;
        bent.shader.ShadeRect(bounds, bent.abort, nullptr, 0.0, 1.0);
        // The threshold has to hold for the gray format too, where the 32 x 24 picture has no more
        // than 768 samples in all.
        EXPECT_GT(CompareImages(bent.output.buffer, bent.source.buffer).differingSamples, 500);
    }
}

TEST(RipplesShaderTest, FlatWaterAndNoRefractionKeepTheSource)
{
    ExpectIdentities<unsigned char>(PixelFormat(ColorModelRGB, 3, true));
    ExpectIdentities<unsigned short>(PixelFormat(ColorModelRGB, 3, true));
    ExpectIdentities<unsigned char>(PixelFormat(ColorModelRGB, 3, false));
    ExpectIdentities<unsigned short>(PixelFormat(ColorModelGray, 1, false));
}

TEST(RipplesShaderTest, TheMaskWeighsTheShadedPixel)
{
    // Mask 0 keeps the output; with alpha the shaded pixel's alpha is 0 and
    // the output's alpha stays. The maximum takes the shaded pixel whole.
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        const Rect bounds(0, 0, 20, 16);
        ShaderFixture<unsigned char> f(PixelFormat(ColorModelRGB, 3, alpha), bounds);
        f.MakeWaves();
        f.mask.Fill(0);
        f.shader.ShadeRect(bounds, f.abort, nullptr, 0.0, 1.0);
        const ImageComparison kept = CompareImages(f.output.buffer, f.source.buffer);
        EXPECT_TRUE(kept.Identical()) << kept.Describe();

        // The second half compares a blend under a full mask with a shader that skips the blend.
        // With alpha the full mask first takes the output's own alpha to 0, so nothing of the old
        // pixel remains under the shaded one.
        ShaderFixture<unsigned char> full(PixelFormat(ColorModelRGB, 3, alpha), bounds);
        full.MakeWaves();
        ShaderFixture<unsigned char> replaced(PixelFormat(ColorModelRGB, 3, alpha), bounds);
        replaced.MakeWaves();
        replaced.shader.blendWithMask = false;
        full.shader.ShadeRect(bounds, full.abort, nullptr, 0.0, 1.0);
        replaced.shader.ShadeRect(bounds, replaced.abort, nullptr, 0.0, 1.0);
        const ImageComparison same = CompareImages(full.output.buffer, replaced.output.buffer);
        EXPECT_TRUE(same.Identical()) << same.Describe();
    }
}

TEST(RipplesShaderTest, ACellTheFieldsDoNotCoverIsRefused)
{
    const Rect bounds(0, 0, 20, 16);
    struct Case {
        const char* name;
        Rect cell;
        Rect heights;
    };
    // The first case fails only by the heights' missing one-pixel margin. The other two have
    // heights that suffice and a cell that reaches past the 20 x 16 images, once beyond column 20
    // and once before column 0.
    const Case cases[] = {
        {"heights without their margin", bounds, bounds},
        {"cell beyond the images", Rect(5, 5, 25, 16), Rect(0, 0, 30, 30)},
        {"cell before the images", Rect(-3, 0, 10, 10), Rect(-10, -10, 30, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderFixture<unsigned char> f(PixelFormat(ColorModelRGB, 3, true), bounds);
        SingleChannelImage<double> heights(c.heights);
        heights.Fill(1.0);
        f.shader.heights = &heights;
        // A marker value: any 9 missing after the exception would mean that pixels were written
        // before the check.
        f.output.Fill(9);
        EXPECT_THROW(f.shader.ShadeRect(c.cell, f.abort, nullptr, 0.0, 1.0), RenderException);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(*f.output.PixelAddress(x, y), 9);
    }
    // An empty cell does nothing, whatever the fields.
    ShaderFixture<unsigned char> f(PixelFormat(ColorModelRGB, 3, true), bounds);
    f.shader.heights = nullptr;
    EXPECT_NO_THROW(f.shader.ShadeRect(Rect(), f.abort, nullptr, 0.0, 1.0));
}

// The default lighting, refraction and reflection map stay in force here, so the test also shows
// that flat pixels bypass them and are copied straight from the source.
TEST_F(RipplesRenderTest, WithoutWavesTheSourceIsRenderedByteForByte)
{
    // No ripple generator and no random waves: flat water everywhere.
    const ParameterMap map =
        effecttest::WithValues(DefaultRipplesParameters(), {{kGenerator, kNoGenerator}, {kWaveAmplitude, 0}});
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        for (const PixelFormat& format : {PixelFormat(ColorModelRGB, 3, true), PixelFormat(ColorModelRGB, 3, false)}) {
            SCOPED_TRACE(testing::Message() << bytes * 8 << " bit, alpha " << format.hasAlpha);
            const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(90, 70, bytes, format, 8);
            RenderTestOptions o;
            o.threads = 3;
            const RenderTestResult r = RenderForTest(MakeRipplesFilter(), image, format, map, o);
            ASSERT_EQ(r.result.Code(), KWResult::Done);
            const ImageComparison c = CompareImages(*r.output, *image);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST_F(RipplesRenderTest, AnOpaquePictureReflectsAlikeWithAndWithoutAlpha)
{
    // The same picture, once without alpha and once with every pixel opaque,
    // through a soft selection and with a strong reflection map: the
    // reflection, the highlight and the blend by the selection take their
    // own steps for each layout, and must give the same colours.
    ReflectionMapSpec spec;
    spec.source = 1;
    spec.factory = true;
    spec.strength = 80.0;
    spec.blur = 10.0;
    spec.SetName(QStringLiteral("Nature - Beach.jpg"));
    // A map that cannot be found renders as no reflection, and the two layouts could then agree
    // without a reflection ever being compared; the test stops here if the file is absent.
    ASSERT_TRUE(QFileInfo(ReflectionMapFolderPath(true) + QStringLiteral("/Nature - Beach.jpg")).isFile());
    const ParameterMap map =
        effecttest::WithValues(DefaultRipplesParameters(), {{kReflectionMap, spec.ToString()}, {kRaindrops, 4}});
    const PixelFormat rgba(ColorModelRGB, 3, true);
    const PixelFormat rgb(ColorModelRGB, 3, false);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        const boost::shared_ptr<KWImageBuffer> opaque = MakeTestImage(120, 90, bytes, rgba, 8);
        const boost::shared_ptr<KWImageBuffer> plain(new KWImageBuffer(opaque->bounds, bytes, 3));
        // Both buffers get the same colour bytes, and the alpha is forced to the maximum on the
        // one that has it. The 16-bit sample has to be written as a whole uint16_t, because
        // SampleAddress gives a byte pointer.
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                for (int32_t c = 0; c < 3; ++c)
                    std::memcpy(plain->SampleAddress(x, y, c), opaque->SampleAddress(x, y, c),
                                static_cast<size_t>(bytes));
                if (bytes == 1)
                    *opaque->SampleAddress(x, y, 3) = static_cast<uint8_t>(maximum);
                else
                    *reinterpret_cast<uint16_t*>(opaque->SampleAddress(x, y, 3)) = static_cast<uint16_t>(maximum);
            }
        RenderTestOptions o;
        o.threads = 2;
        o.selection = Rect(10, 8, 110, 82);
        o.mask = MakeEllipseMask(o.selection, bytes, 12.0);
        const RenderTestResult a = RenderForTest(MakeRipplesFilter(), opaque, rgba, map, o);
        const RenderTestResult b = RenderForTest(MakeRipplesFilter(), plain, rgb, map, o);
        ASSERT_EQ(a.result.Code(), KWResult::Done);
        ASSERT_EQ(b.result.Code(), KWResult::Done);
        int64_t largest = 0;
        int64_t changed = 0;
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int64_t va = effecttest::BufferSample(*a.output, x, y, c);
                    largest = std::max<int64_t>(largest, std::llabs(va - effecttest::BufferSample(*b.output, x, y, c)));
                    changed += va != effecttest::BufferSample(*plain, x, y, c);
                }
        // More than 5000 of the 32400 colour samples must differ from the source, so the agreement
        // cannot come from two untouched pictures. One step of difference is allowed because one
        // layout composites through the pixel's alpha and the other blends in integers.
        EXPECT_GT(changed, 5000);
        EXPECT_LE(largest, 1);
    }
}

TEST_F(RipplesRenderTest, RipplesRefractThePicture)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const boost::shared_ptr<KWImageBuffer> image =
            MakeTestImage(120, 90, bytes, PixelFormat(ColorModelRGB, 3, true), 8);
        // The two settings differ in refraction alone, with one drop, a fixed time and no random
        // waves, so the changed pixels come from the bent view and not from different water.
        const ParameterMap still = effecttest::WithValues(
            DefaultRipplesParameters(), {{kRaindrops, 1}, {kTime, 3.0}, {kRefraction, 0}, {kWaveAmplitude, 0}});
        ParameterMap bent = still;
        bent[kRefraction] = 100;
        RenderTestOptions o;
        o.threads = 2;
        const RenderTestResult a =
            RenderForTest(MakeRipplesFilter(), image, PixelFormat(ColorModelRGB, 3, true), still, o);
        const RenderTestResult b =
            RenderForTest(MakeRipplesFilter(), image, PixelFormat(ColorModelRGB, 3, true), bent, o);
        ASSERT_EQ(a.result.Code(), KWResult::Done);
        ASSERT_EQ(b.result.Code(), KWResult::Done);
        EXPECT_GT(effecttest::CountChangedPixels(*a.output, *b.output, image->bounds), 500);
    }
}

TEST_F(RipplesRenderTest, MapNamesAreResolvedInsideTheMapFolders)
{
    // A name that leaves the map folders is not found, like a missing one,
    // even where it names a real picture: both give the render without that
    // map. The same holds for the previous version's file name ('RIrf').
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(80, 60, 1, PixelFormat(ColorModelRGB, 3, true), 3);
    auto render = [&](const ParameterMap& map) {
        RenderTestOptions o;
        o.threads = 2;
        const RenderTestResult r =
            RenderForTest(MakeRipplesFilter(), image, PixelFormat(ColorModelRGB, 3, true), map, o);
        EXPECT_EQ(r.result.Code(), KWResult::Done);
        return r.output;
    };
    auto named = [&](const QString& name) {
        ReflectionMapSpec spec;
        spec.source = 1;
        spec.factory = true;
        spec.strength = 80.0;
        spec.SetName(name);
        return render(effecttest::WithValues(DefaultRipplesParameters(), {{kReflectionMap, spec.ToString()}}));
    };
    auto legacy = [&](const QString& file) {
        const boost::shared_ptr<RipplesFilter> filter = MakeRipplesFilter();
        ParameterMap map = DefaultRipplesParameters();
        map[kLegacyUseMap] = true;
        map[kLegacyMapFile] = file;
        // Halved by the upgrade to 80, the strength that `named` uses.
        map[kLegacyMapStrength] = 160;
        map[kLegacyMapBlur] = 0;
        map[kLegacyFactoryMap] = true;
        filter->UpgradeParameters(map, QStringLiteral("Ripples"));
        return render(map);
    };

    // The same picture as a factory map, once inside its folder and once
    // outside every map folder.
    const QString beach = QStringLiteral("Nature - Beach.jpg");
    const QString inside = ReflectionMapFolderPath(true) + QLatin1Char('/') + beach;
    ASSERT_TRUE(QFileInfo(inside).isFile()) << inside.toStdString();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = QDir(elsewhere.path()).canonicalPath() + QStringLiteral("/Beach.jpg");
    ASSERT_TRUE(QFile::copy(inside, outside));
    // Forty steps up pass the root from any folder less deep than that, and further steps stay
    // there, so the name leads to the copy: for /tmp/x/Beach.jpg it is ../ forty times and then
    // tmp/x/Beach.jpg. mid(1) drops the leading slash.
    const QString up = QStringLiteral("../").repeated(40) + outside.mid(1);

    // (The upgrade also rebuilds the lighting: legacy renders are compared
    // with each other.)
    const auto missing = named(QStringLiteral("No Such Map.jpg"));
    const auto legacyMissing = legacy(QStringLiteral("No Such Map.jpg"));
    // The map inside its folder is found and shows.
    EXPECT_FALSE(CompareImages(*named(beach), *missing).Identical());
    // Without this check and the one before it, the comparisons below would also pass if no map
    // were ever loaded.
    EXPECT_FALSE(CompareImages(*legacy(beach), *legacyMissing).Identical());
    for (const QString& name : {outside, up, QStringLiteral("../../../../../../etc/passwd"),
                                QStringLiteral("/etc/hostname"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        ImageComparison c = CompareImages(*named(name), *missing);
        EXPECT_TRUE(c.Identical()) << c.Describe();
        c = CompareImages(*legacy(name), *legacyMissing);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
}

TEST_F(RipplesRenderTest, RendersOfOneFilterDoNotShareTheirMaps)
{
    // A render with another map (or none) in between changes nothing for the
    // next render on the same filter.
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(80, 60, 2, PixelFormat(ColorModelRGB, 3, true), 3);
    const ParameterMap beach = DefaultRipplesParameters();
    const ParameterMap dusk =
        effecttest::WithValues(beach, {{kReflectionMap, QStringLiteral("1*^*1*^*90*^*40*^*Sky - Dusk.jpg")}});
    const ParameterMap none = effecttest::WithValues(beach, {{kReflectionMap, QStringLiteral("0*^*1*^*25*^*0*^*")}});
    RenderTestOptions o;
    o.threads = 3;
    // Chunks of 32 pixels split the 80 x 60 picture, so several tasks on three threads share what
    // one render prepares.
    o.chunkEdge = 32;
    const boost::shared_ptr<Filter> shared = MakeRipplesFilter();
    std::vector<boost::shared_ptr<KWImageBuffer>> renders;
    // Each map comes back after renders with other settings: beach at 0 and 3, dusk at 1 and 4,
    // with the render without a map between. A map kept from an earlier render would show as a
    // difference within a pair.
    for (const ParameterMap* map : {&beach, &dusk, &none, &beach, &dusk}) {
        const RenderTestResult r = RenderForTest(shared, image, PixelFormat(ColorModelRGB, 3, true), *map, o);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        renders.push_back(r.output);
    }
    EXPECT_TRUE(CompareImages(*renders[0], *renders[3]).Identical());
    EXPECT_TRUE(CompareImages(*renders[1], *renders[4]).Identical());
    // The different settings must also give different pictures, or the equal pairs would prove
    // nothing.
    EXPECT_FALSE(CompareImages(*renders[0], *renders[1]).Identical());
    EXPECT_FALSE(CompareImages(*renders[0], *renders[2]).Identical());
    const RenderTestResult fresh =
        RenderForTest(MakeRipplesFilter(), image, PixelFormat(ColorModelRGB, 3, true), dusk, o);
    EXPECT_TRUE(CompareImages(*fresh.output, *renders[4]).Identical());
}

TEST_F(RipplesRenderTest, SettingsAreIndependentOfThreadsAndChunks)
{
    // The settings take the different ways to heights: raindrops and random waves are worked out
    // per cell from the position, while edge ripples are prepared once over the whole area. A
    // height that depended on where a cell begins would show as a difference between chunk sizes.
    const std::vector<effecttest::Setting> settings = {
        {"many raindrops", {{kRaindrops, 10}, {kWavelength, SizeValueText(kScalingModeFixed, 9)}, {kTime, 4.0}}},
        {"one raindrop inside", {{kRaindrops, 1}, {kDrawOutside, false}, {kTime, 2.0}}},
        {"edge ripples",
         {{kGenerator, kSelectionEdge}, {kTime, 3.0}, {kWavelength, SizeValueText(kScalingModeFixed, 8)}}},
        {"random waves only", {{kGenerator, kNoGenerator}, {kWaveAmplitude, 80}, {kWaveWavelength, 0.6}}},
        {"no reflection", {{kReflectionMap, QStringLiteral("0*^*1*^*25*^*0*^*")}, {kRefraction, 40}}},
    };
    effecttest::ExpectSettingsRenderInvariant<RipplesFilter>(settings, Rect(14, 9, 131, 97));
    // Adds two more pixel layouts: without alpha the shader takes the integer blend, and gray with
    // alpha takes the compositing one, both through a mask and with an odd chunk edge of 37
    // pixels.
    for (const PixelFormat& format : {PixelFormat(ColorModelRGB, 3, false), PixelFormat(ColorModelGray, 1, true)}) {
        SCOPED_TRACE(format.colorModel);
        RenderInvarianceOptions options;
        options.format = format;
        options.withMask = true;
        options.smallChunkEdge = 37;
        const RenderInvarianceReport report =
            CheckRenderInvariance(MakeRipplesFilter(), DefaultRipplesParameters(), options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

TEST_F(RipplesRenderTest, PreviewScaleAndLayerTransparencyAreIndependentOfThreadsAndChunks)
{
    for (const auto& values : std::vector<std::vector<std::pair<int32_t, QVariant>>>{
             {}, {{kGenerator, kSelectionEdge}}, {{kRaindrops, 1}, {kDrawOutside, false}}}) {
        SCOPED_TRACE(values.size());
        effecttest::ExpectScaledRenderInvariance(MakeRipplesFilter(),
                                                 effecttest::WithValues(DefaultRipplesParameters(), values), 0.5, 23);
    }
    // Drawing outside would set the coverage to the maximum over the whole water; kept inside, it
    // follows the selection, which the alpha comparison below relies on.
    const ParameterMap inside = effecttest::WithValues(DefaultRipplesParameters(), {{kDrawOutside, false}});
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        boost::shared_ptr<KWImageBuffer> image;
        const RenderTestResult r =
            effecttest::ExpectLayerShapeRenderInvariance(MakeRipplesFilter, inside, bytes, 100, 80, 29, image);
        ASSERT_TRUE(r.output);
        // The water never covers what the layer's transparency leaves out.
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 100; ++x)
                ASSERT_LE(effecttest::BufferSample(*r.output, x, y, 3), effecttest::BufferSample(*image, x, y, 3));
    }
}

// The tester is swapped for one that reports an abort, and the task is run directly rather than
// through a whole render: the abort has to leave Run as RenderAbortException and not be swallowed
// into a finished cell.
TEST(RipplesTaskTest, StopsWhenCancelled)
{
    effecttest::ContextFixture<unsigned short, RipplesRenderStageTask<unsigned short>> f(DefaultRipplesParameters(),
                                                                                         Rect(0, 0, 40, 30));
    effecttest::AlwaysAborted aborted;
    f.context.abortTester = &aborted;
    EXPECT_THROW(f.MakeTask(f.output->Bounds())->Run(), RenderAbortException);
}

} // namespace
} // namespace didora::ripples
