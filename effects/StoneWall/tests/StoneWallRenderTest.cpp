// Stone Wall rendered end to end through the real tile drivers, and its
// pieces called directly: the looks of stones 0 and 1, the look cache, the
// seamless layout, independence of threads, chunks and preview scale, the
// merge with the source, and the smallest stone. The factory presets'
// pictures are the reference images under tests/data.

#include "effects/StoneWall/StoneWallAppearance.h"
#include "effects/StoneWall/StoneWallFilter.h"
#include "effects/StoneWall/StoneWallRenderStageTask.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "engines/LightingModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace didora::stonewall {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

// Tests the render from its smallest pieces up to whole pictures. Stone looks, their cache and the
// stone fields are called directly and compared with fixed numbers or with themselves one period
// away; whole renders are compared with other renders of the same setting under different threads,
// chunks, depths or earlier cached work. The last tests drive the surface cache and a single task
// by hand. Most settings are the defaults with a few values replaced, so a failure points at what
// the case changed.
const auto MakeStoneWallFilter = &effecttest::MakeDeclaredEffect<StoneWallFilter>;
const auto DefaultStoneWallParameters = &effecttest::EffectDefaults<StoneWallFilter>;

using StoneFixture16 = effecttest::ContextFixture<unsigned short, StoneWallRenderStageTask<unsigned short>>;

// Adds nothing of its own; it gives the tests that render through the drivers a suite name, while
// tests that call pieces directly use plain TEST.
class StoneWallRenderTest : public effecttest::RenderTestSuite {};

// Three colour samples followed by alpha, so a pixel has four samples and alpha is at index 3,
// which the loops and the direct pixel checks below rely on.
const PixelFormat kRgba(ColorModelRGB, 3, true);

// Makes one look as a caller has to: the look's colour is filled with the base colour first,
// because MakeStoneAppearance takes it from there and leaves the varied colour in its place.
// `base` may have no more entries than the format has colour samples.
template <typename T>
StoneAppearance<T> LookOf(int32_t id, double variation, const DoublePoint& range, const PixelFormat& format,
                          std::vector<T> base)
{
    StoneAppearance<T> look;
    look.color = Pixel<T>(format);
    for (size_t i = 0; i < base.size(); ++i)
        look.color.ColorSamples()[i] = base[i];
    // The base vector carries no alpha, so it is set here; the opacity check in StonesZeroAndOne
    // depends on it.
    look.color.SetOpaque();
    MakeStoneAppearance(id, variation, range, look);
    return look;
}

TEST(StoneWallLookTest, StonesZeroAndOne)
{
    // Worked out apart from the code: the generator seeded with the id
    // (Park-Miller), the offset over (300, 300), the angle and three shifts;
    // the default stone colour, colour variation 50, the HSV trip.
    const DoublePoint range(300.0, 300.0);
    struct Offset {
        double x, y, sine, cosine;
    };
    // Indexed by the stone's id. Stone 1 has twice the values of stone 0, wrapped at the range: 2
    // x 39.461 = 78.923 and 2 x 226.682 - 300 = 153.363. Its angle is doubled as well, so its sine
    // is 2 x 0.25690 x -0.96644 = -0.49655.
    const Offset offsets[2] = {
        {39.46133644294987, 226.68159665850996, 0.2568958538150083, -0.966439092903768},
        {78.92267288589974, 153.36319331701995, -0.49654839186343114, 0.8680090405853158},
    };
    struct Case {
        const char* name;
        int32_t id;
        PixelFormat format;
        std::vector<int32_t> base;
        std::vector<int32_t> expected;
        double variation;
    };
    const PixelFormat grey(ColorModelGray, 1, true);
    const PixelFormat cmyk(ColorModelCMYK, 4, false);
    // In HSV the value is the largest sample, so the value shift can be read from red: 206 to 207
    // is +1 for stone 0, 206 to 183 is -23 for stone 1. Grey 128 moves by the same +1 and -23.
    // Full variation gives stone 1 a shift of -45, about twice that at 50, and variation 0 returns
    // the base unchanged.
    const Case cases8[] = {
        {"stone 0", 0, kRgba, {206, 164, 102}, {207, 167, 116}, 50.0},
        {"stone 1", 1, kRgba, {206, 164, 102}, {183, 150, 102}, 50.0},
        {"stone 0 without variation", 0, kRgba, {206, 164, 102}, {206, 164, 102}, 0.0},
        {"stone 1, full variation", 1, kRgba, {206, 164, 102}, {161, 135, 99}, 100.0},
        // Grey (and Lab, HSB): the value shift alone, on every colour sample.
        {"grey stone 0", 0, grey, {128}, {129}, 50.0},
        {"grey stone 1", 1, grey, {128}, {105}, 50.0},
        // CMYK through 8-bit RGB and the host conversion (in the tests it
        // copies the components).
        {"CMYK stone 0", 0, cmyk, {206, 164, 102, 0}, {207, 167, 116, 0}, 50.0},
        {"CMYK stone 1", 1, cmyk, {206, 164, 102, 0}, {183, 150, 102, 0}, 50.0},
    };
    // The base is the 8-bit colour on the 0..32768 scale: 206 / 255 x 32768 = 26471. RGB results
    // fall between 8-bit levels, while the CMYK ones land on them because of the trip through 8
    // bits: 26471, 21331 and 14777 are the levels 206, 166 and 115.
    const Case cases16[] = {
        {"stone 0", 0, kRgba, {26471, 21074, 13107}, {26685, 21583, 15026}, 50.0},
        {"stone 1", 1, kRgba, {26471, 21074, 13107}, {23623, 19309, 13135}, 50.0},
        {"stone 0 without variation", 0, kRgba, {26471, 21074, 13107}, {26471, 21074, 13107}, 0.0},
        {"CMYK stone 0", 0, cmyk, {26471, 21074, 13107, 0}, {26471, 21331, 14777, 0}, 50.0},
        {"CMYK stone 1", 1, cmyk, {26471, 21074, 13107, 0}, {23387, 19146, 12978, 0}, 50.0},
    };
    // Has to come before the loops: the CMYK cases send their colour through the installed
    // conversion.
    InstallCopyingColorConversion();
    // Generic in the look so that both depths share it; `maximum` is the opaque alpha of the
    // depth. Offset and rotation are looked up by id alone, which also states that they depend on
    // neither format, depth nor variation.
    auto check = [&](const auto& look, const Case& c, int32_t maximum) {
        const Offset& o = offsets[c.id];
        EXPECT_DOUBLE_EQ(look.textureOffset.x, o.x);
        EXPECT_DOUBLE_EQ(look.textureOffset.y, o.y);
        // An absolute tolerance, since sine and cosine may differ in the last bits between math
        // libraries.
        EXPECT_NEAR(look.rotationSin, o.sine, 1e-15);
        EXPECT_NEAR(look.rotationCos, o.cosine, 1e-15);
        // Runs over the expected samples only, so alpha is checked apart, and only for formats
        // that have it.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(look.color.ColorSamples()[i], c.expected[i]) << "sample " << i;
        if (look.color.format.hasAlpha) {
            EXPECT_EQ(*look.color.AlphaSample(), maximum);
        }
    };
    for (const Case& c : cases8) {
        SCOPED_TRACE(std::string("8 bit, ") + c.name);
        check(LookOf<unsigned char>(c.id, c.variation, range, c.format,
                                    std::vector<unsigned char>(c.base.begin(), c.base.end())),
              c, 255);
    }
    for (const Case& c : cases16) {
        SCOPED_TRACE(std::string("16 bit, ") + c.name);
        check(LookOf<unsigned short>(c.id, c.variation, range, c.format,
                                     std::vector<unsigned short>(c.base.begin(), c.base.end())),
              c, 32768);
    }
}

TEST(StoneWallLookTest, TheCacheHoldsWhatTheMakerMakes)
{
    Pixel<unsigned short> base(kRgba);
    base.ColorSamples()[0] = 20000;
    base.ColorSamples()[1] = 9000;
    base.ColorSamples()[2] = 31000;
    base.SetOpaque();
    const DoublePoint range(120.0, 75.0);
    // Takes the same base, variation and range as the direct calls below; with any of them
    // different the exact comparisons would fail.
    StoneAppearanceCache<unsigned short> cache(base, 70.0, range);
    // Ids of the cellular field, and ids no field gives.
    for (int32_t id : {0, 1, 17, 255, 263, 264, 5000, -3}) {
        SCOPED_TRACE(id);
        StoneAppearance<unsigned short> fresh;
        // A fresh base for each id: the maker varies the colour in place, so reusing one look
        // would vary an already varied colour.
        fresh.color = base;
        MakeStoneAppearance(id, 70.0, range, fresh);
        const StoneAppearance<unsigned short>& cached = cache.Look(id);
        // Asking twice for an id must give the same object, so a reference already held still
        // refers to that id's look after the second call.
        EXPECT_EQ(&cache.Look(id), &cached);
        // Exact equality, with no tolerance: the cache must give the very numbers of a direct
        // call, or a stone's look would depend on the way it was obtained.
        EXPECT_EQ(cached.textureOffset.x, fresh.textureOffset.x);
        EXPECT_EQ(cached.textureOffset.y, fresh.textureOffset.y);
        EXPECT_EQ(cached.rotationSin, fresh.rotationSin);
        EXPECT_EQ(cached.rotationCos, fresh.rotationCos);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(cached.color.data[i], fresh.color.data[i]) << "sample " << i;
    }
}

// Runs the replaced values through Settings::Read, so the fields get settings limited in the same
// way as those of a render.
Settings SettingsWith(const std::vector<std::pair<int32_t, QVariant>>& values)
{
    return Settings::Read(effecttest::WithValues(DefaultStoneWallParameters(), values));
}

TEST(StoneWallFieldsTest, SeamlessStonesRepeatOverTheArea)
{
    struct Case {
        const char* name;
        IntPoint period; ///< the effect area, full-resolution pixels
        float stoneSize;
        double pixelScale;
        double cellX, cellY; ///< the fitted cell edges, render pixels
    };
    // The cell edge is three stone sizes, divided by the pixel scale: 3 x 10 = 30 pixels, four of
    // them across 120, or 15 at scale 2. In the last case 3 x 40 = 120 exceeds the whole area, so
    // the edge is fitted down to half the period, 25 by 20.
    const Case cases[] = {
        {"final render", IntPoint(120, 90), 10.0f, 1.0, 30.0, 30.0},
        {"half-scale preview", IntPoint(120, 90), 10.0f, 2.0, 15.0, 15.0},
        // Big stones on a small area: still two cells across each way.
        {"two cells at least", IntPoint(50, 40), 40.0f, 1.0, 25.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edge roughness is on so that the warp displaces the sample points; the repeat then has
        // to hold for the warp as well as for the cells.
        StoneWallFields fields(SettingsWith({{kSeamless, true}, {kEdgeRoughness, 60}}), c.stoneSize, c.pixelScale,
                               c.period);
        EXPECT_DOUBLE_EQ(fields.cX, c.cellX);
        EXPECT_DOUBLE_EQ(fields.cY, c.cellY);
        // The period is in full-resolution pixels but the fields are sampled in render pixels, so
        // the shift is scaled: 120 / 2 = 60. The divisions come out whole in these cases; a
        // fraction would be cut off and the shift would miss the period.
        const int32_t w = static_cast<int32_t>(c.period.x / c.pixelScale);
        const int32_t h = static_cast<int32_t>(c.period.y / c.pixelScale);
        FeatureRecord f[4], g[4];
        int32_t mismatches = 0;
        // Starts below zero so that points on both sides of the origin are compared.
        for (int32_t y = -7; y < h; y += 3) {
            for (int32_t x = -5; x < w; x += 4) {
                fields.NearestFeatures(IntPoint(x, y), f[0], f[1], f[2], f[3]);
                // One period along both axes, along x alone, and backwards along y alone, so an
                // error in a single axis or direction shows up.
                for (const IntPoint& shift : {IntPoint(w, h), IntPoint(w, 0), IntPoint(0, -h)}) {
                    fields.NearestFeatures(IntPoint(x + shift.x, y + shift.y), g[0], g[1], g[2], g[3]);
                    // Compares the nearest stone only. Equal ids mean equal looks, because a look
                    // depends on nothing but the id within one setting.
                    mismatches += f[0].id != g[0].id;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(StoneWallFieldsTest, WithoutSeamlessTheLayoutDoesNotRepeat)
{
    StoneWallFields fields(SettingsWith({}), 10.0f, 1.0, IntPoint(120, 90));
    EXPECT_DOUBLE_EQ(fields.cY, 30.0);
    // Half the cell edge plus one: 0.5 x 30 + 1 = 16.
    EXPECT_DOUBLE_EQ(fields.heightScale, 16.0);
    FeatureRecord f[4], g[4];
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 90; y += 5)
        for (int32_t x = 0; x < 120; x += 5) {
            fields.NearestFeatures(IntPoint(x, y), f[0], f[1], f[2], f[3]);
            fields.NearestFeatures(IntPoint(x + 120, y + 90), g[0], g[1], g[2], g[3]);
            mismatches += f[0].id != g[0].id;
        }
    // There are 24 x 18 = 432 sample points. Two different stones may happen to share an id, so
    // the test asks for many mismatches and not for a mismatch everywhere.
    EXPECT_GT(mismatches, 100);
}

TEST_F(StoneWallRenderTest, SettingsAndFormatsAreIndependentOfThreadsAndChunks)
{
    // Each entry pushes the render down another path: repeating fields, mortar that is not flat
    // under a different light and the highest boost, the strongest warp and grain on 5-pixel
    // stones, and the mortar, variation and grain terms at zero.
    const std::vector<effecttest::Setting> settings = {
        {"seamless", {{kSeamless, true}}},
        {"curved mortar, highlight",
         {{kFlatMortar, false}, {kLighting, QStringLiteral("135 40 80 30 RGB: 255 240 200 ")}, {kLightBoost, 100}}},
        {"rough, grainy, small stones",
         {{kEdgeRoughness, 100}, {kGrain, 100}, {kStoneSize, SizeValueText(kScalingModeFixed, 5)}}},
        {"no mortar width, no variation, no grain", {{kMortarWidth, 0}, {kColorVariation, 0}, {kGrain, 0}}},
    };
    effecttest::ExpectSettingsRenderInvariant<StoneWallFilter>(settings, Rect(13, 9, 137, 103));

    struct Format {
        const char* name;
        PixelFormat format;
    };
    // These cover what the RGB-with-alpha renders elsewhere do not: no alpha to merge into, a
    // single colour sample, and four colour samples whose looks go through the colour conversion.
    const Format formats[] = {
        {"no alpha", PixelFormat(ColorModelRGB, 3, false)},
        {"grey with alpha", PixelFormat(ColorModelGray, 1, true)},
        {"CMYK", PixelFormat(ColorModelCMYK, 4, false)},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        RenderInvarianceOptions options;
        options.format = f.format;
        options.withMask = true;
        options.smallChunkEdge = 37;
        const RenderInvarianceReport report =
            CheckRenderInvariance(MakeStoneWallFilter(), DefaultStoneWallParameters(), options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

TEST_F(StoneWallRenderTest, PreviewScaleIsIndependentOfThreadsAndChunks)
{
    // Both layouts are tried because seamless fields repeat over a period given in full-resolution
    // pixels while being sampled at the reduced scale.
    for (bool seamless : {false, true}) {
        SCOPED_TRACE(seamless ? "seamless" : "plain");
        ParameterMap map = DefaultStoneWallParameters();
        map[kSeamless] = seamless;
        effecttest::ExpectScaledRenderInvariance(MakeStoneWallFilter(), map, 0.5, 23);
    }
}

TEST_F(StoneWallRenderTest, DefaultSettingOnASoftShapeKeepsTheOutsideUntouched)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        effecttest::ExpectSoftShapeRender(MakeStoneWallFilter(), DefaultStoneWallParameters(), bytes);
    }
}

TEST_F(StoneWallRenderTest, EightAndSixteenBitRendersAgree)
{
    // The unlit colours are held in samples of the depth (grain and blend
    // truncated) before they are lit.
    effecttest::ExpectDepthsAgree(MakeStoneWallFilter, DefaultStoneWallParameters(), 4);
}

TEST_F(StoneWallRenderTest, EvenWithoutMortarThicknessMortarRemains)
{
    // White stones in black mortar, without grain or variation: the dark
    // pixels are the mortar; thickness 0 still leaves some (m = 0.05).
    auto mortarPixels = [](int32_t thickness) {
        // Everything else that could darken a stone or lighten the mortar through its own colour
        // is turned off, so thickness is the only thing that differs between the two renders.
        const ParameterMap map =
            effecttest::WithValues(DefaultStoneWallParameters(), {{kMortarWidth, thickness},
                                                                  {kStoneColor, QStringLiteral("RGB: 255 255 255 ")},
                                                                  {kMortarColor, QStringLiteral("RGB: 0 0 0 ")},
                                                                  {kColorVariation, 0},
                                                                  {kGrain, 0},
                                                                  {kEdgeRoughness, 0},
                                                                  {kStoneSize, SizeValueText(kScalingModeFixed, 12)}});
        const PixelFormat rgb(ColorModelRGB, 3, false);
        const RenderTestResult r = RenderForTest(MakeStoneWallFilter(), MakeTestImage(120, 90, 1, rgb, 2), rgb, map);
        EXPECT_EQ(r.result.Code(), 0);
        int64_t dark = 0;
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x)
                dark += BufferSample(*r.output, x, y, 0) < 40;
        return dark;
    };
    const int64_t none = mortarPixels(0);
    const int64_t thick = mortarPixels(100);
    // Of 120 x 90 = 10800 pixels, more than 200 must be dark at thickness 0. Full thickness must
    // at least triple that count and still leave some stone, hence the upper limit below.
    EXPECT_GT(none, 200);
    EXPECT_GT(thick, 3 * none);
    EXPECT_LT(thick, 120 * 90);
}

TEST_F(StoneWallRenderTest, ARenderAfterAnotherOnTheSameFilterGivesWhatAFreshFilterGives)
{
    // The filter's pipeline keeps the heights and unlit colours of every cell
    // for the next render that differs only in its light or light boost.
    // Each case renders `before` and then `after` on one filter: the second
    // picture must be the one a fresh filter renders, whether the cells
    // could be lit again or had to be made again.
    using Values = std::vector<std::pair<int32_t, QVariant>>;
    const QString otherLight = LightingModel::DefaultText(200.0, 30.0, 50.0, 20.0);
    struct Case {
        const char* name;
        Values after;
        double scale;
        bool otherSelection; ///< the second render over another soft shape in the same rectangle
    };
    // The first three cases change only the light, the boost or the mask, none of which is in
    // StoneWallSurfaceKey, so kept cells may be lit again. Each later case changes a value that is
    // in the key, so a stale cell would show as a wrong picture. A new case with otherSelection
    // needs scale 1.0, because only then is a selection set.
    const std::vector<Case> cases = {
        {"a brighter light", {{kLightBoost, 80}}, 0.5, false},
        {"another light", {{kLighting, otherLight}}, 1.0, false},
        {"another light, another shape", {{kLighting, otherLight}}, 1.0, true},
        {"larger stones", {{kStoneSize, SizeValueText(kScalingModeAdaptive, 40)}}, 0.5, false},
        {"higher faces", {{kSurfaceHeight, 90}}, 0.5, false},
        {"wider mortar", {{kMortarWidth, 70}}, 1.0, false},
        {"another stone colour", {{kStoneColor, QStringLiteral("RGB: 90 120 160 ")}}, 1.0, false},
        {"more grain and variation", {{kGrain, 80}, {kColorVariation, 70}}, 1.0, false},
        {"rougher edges", {{kEdgeRoughness, 90}}, 1.0, false},
        {"another seed, seamless", {{kRandomSeed, 9}, {kSeamless, true}}, 1.0, false},
        {"curved mortar", {{kFlatMortar, false}}, 1.0, false},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const auto source = MakeTestImage(140, 100, bytes, kRgba, 5);
            RenderTestOptions options;
            options.threads = 3;
            options.scale = c.scale;
            if (c.scale == 1.0) {
                options.selection = Rect(10, 8, 130, 95);
                options.mask = MakeEllipseMask(options.selection, bytes);
            }
            // A copy with at most the mask changed. The selection rectangle stays the same, so the
            // cell areas in the keys still match while the merge with the source must use the new
            // shape.
            RenderTestOptions later = options;
            if (c.otherSelection)
                later.mask = MakeEllipseMask(options.selection, bytes, 2.0);
            effecttest::ExpectRenderAfterRenderAsFresh(
                MakeStoneWallFilter, source, kRgba, DefaultStoneWallParameters(), options,
                effecttest::WithValues(DefaultStoneWallParameters(), c.after), later);
        }
    }
}

TEST(StoneWallTaskTest, TheCacheKeepsTheNewestCellsOfOneSettingUpToItsSize)
{
    using Cache = StoneWallSurfaceCache<unsigned char>;
    StoneWallSurfaceKey<unsigned char> key;
    key.format = kRgba;
    key.stoneSize = 20.0f;
    // Varies area and stone size only. Area tells cells of one setting apart; stone size is
    // compared by SameSetting and so makes it another setting.
    const auto keyOf = [&key](const Rect& area, float stoneSize) {
        StoneWallSurfaceKey<unsigned char> k = key;
        k.area = area;
        k.stoneSize = stoneSize;
        return k;
    };
    // Three cells of 1.6 megapixels are more than the cache holds.
    const Rect a(0, 0, 1600, 1000), b(0, 1000, 1600, 2000), c(0, 2000, 1600, 3000);
    // The limit is 4 x 2^20 = 4194304 pixels. Two cells of 1600 x 1000 take 3200000 and fit, a
    // third brings the sum to 4800000. If the limit were raised past that, the eviction below
    // would not happen, so this stops the test first.
    ASSERT_GT(3 * a.Area(), Cache::kMostPixels);
    Cache cache;
    const auto keep = [&cache](const StoneWallSurfaceKey<unsigned char>& k) {
        // The heights cover the area grown by one pixel, the layout that the lighting pass needs
        // for the gradient at a cell's edge.
        cache.Keep(std::make_shared<Cache::Entry>(k, k.area.Inflated(1)));
    };
    keep(keyOf(a, 20.0f));
    keep(keyOf(b, 20.0f));
    EXPECT_TRUE(cache.Find(keyOf(a, 20.0f)));
    EXPECT_TRUE(cache.Find(keyOf(b, 20.0f)));
    // A failed search for another setting drops nothing: cell b is found again further down.
    EXPECT_FALSE(cache.Find(keyOf(a, 21.0f))) << "another setting";
    keep(keyOf(c, 20.0f));
    EXPECT_FALSE(cache.Find(keyOf(a, 20.0f))) << "the oldest goes";
    EXPECT_TRUE(cache.Find(keyOf(b, 20.0f)));
    EXPECT_TRUE(cache.Find(keyOf(c, 20.0f)));
    // Keeping is what switches the setting. The new cell alone would fit beside an old one by
    // size, so b and c go because their stone size differs, not for lack of room.
    keep(keyOf(a, 21.0f));
    EXPECT_FALSE(cache.Find(keyOf(b, 20.0f))) << "a cell of another setting lets go of the others";
    EXPECT_FALSE(cache.Find(keyOf(c, 20.0f)));
    EXPECT_TRUE(cache.Find(keyOf(a, 21.0f)));
}

TEST(StoneWallTaskTest, AStoneSizeOfNothingRendersStonesOfOneRenderPixel)
{
    // An empty reference rectangle makes the adaptive stone size 0.
    StoneFixture16 f(DefaultStoneWallParameters(), Rect(0, 0, 40, 30));
    // The default size is a percentage of the reference diagonal, which is now 0. StoneSizePixels
    // raises the result to one render pixel, so the cell edge cannot become 0.
    f.context.referenceRect = Rect();
    // One task over the whole output, run on the calling thread, so no driver comes between the
    // test and the stage.
    f.MakeTask(f.output->Bounds())->Run();
    // Alpha must be the 16-bit maximum at every pixel, which shows that the task went over the
    // whole area. ASSERT stops at the first bad pixel instead of reporting up to 1200 of them.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(f.output->PixelAddress(x, y)[3], 32768) << x << ", " << y;
    const Settings settings = Settings::Read(DefaultStoneWallParameters());
    StoneWallFields fields(settings, StoneSizePixels(settings, Rect(), 1.0), 1.0, IntPoint(40, 30));
    // One render pixel of stone size gives a cell edge of three.
    EXPECT_DOUBLE_EQ(fields.cY, 3.0);
}

TEST(StoneWallTaskTest, KeepsToTheAreaAndStopsWhenCancelled)
{
    // Passes the class template itself and not an instance of it, which leaves the sample type to
    // the helper.
    effecttest::ExpectTaskKeepsToTheArea<StoneWallRenderStageTask>(DefaultStoneWallParameters());
}

} // namespace
} // namespace didora::stonewall
