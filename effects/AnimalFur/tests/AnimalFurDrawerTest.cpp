// The drawer that paints pattern shapes, and the edge perturbers.

#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"

#include "effects/AnimalFur/AnimalFurPixelOps.h"

#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::animalfur {
namespace {

template <typename T>
using Task = AnimalFurRenderStageTask<T>;

// The pixel has no alpha sample, so a test states only the three colour values.
template <typename T>
Pixel<T> Colour(T r, T g, T b)
{
    Pixel<T> p(PixelFormat(ColorModelRGB, 3, false));
    p.data[0] = r;
    p.data[1] = g;
    p.data[2] = b;
    return p;
}

// Coordinates are in the image's own rectangle, which need not start at 0. The alpha argument is
// dropped for a format without alpha, where a fourth sample would lie outside the pixel.
template <typename T>
void SetPixel(Image<T>& image, int x, int y, T r, T g, T b, T a)
{
    T* p = image.PixelAddress(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    if (image.format.hasAlpha)
        p[3] = a;
}

TEST(AnimalFurDrawerTest, EightBitCompositeOverTheSelection)
{
    struct Case {
        const char* name;
        double coverage;
        unsigned char imageAlpha;
        unsigned char expected;
    };
    // The expected values rely on truncation: coverage 0.5 gives 127.5, so a = 127 and the old
    // colour weighs 128, and 38200 / 255 = 149.8 ends as 149. Coverage beyond 0..1 acts like the
    // nearer end, and NaN like 0.
    const Case cases[] = {
        {"half coverage, selected", 0.5, 255, 149}, // w 128, out 255: (128*100 + 200*127) / 255
        {"full coverage", 1.0, 255, 200},           {"coverage above 1", 7.0, 255, 200},
        {"coverage below 0", -2.0, 255, 100},       {"not a number", std::nan(""), 255, 100},
        {"outside the selection", 0.01, 0, 200}, // a = 2 > 0 replaces the colour in full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 4, 4));
        image.Fill(0);
        SetPixel<unsigned char>(image, 1, 2, 100, 100, 100, c.imageAlpha);
        Task<unsigned char>::Drawer drawer(&image, Colour<unsigned char>(200, 200, 200), false);
        drawer.DrawPixel(IntPoint(1, 2), c.coverage);
        EXPECT_EQ(image.PixelAddress(1, 2)[0], c.expected);
        EXPECT_EQ(image.PixelAddress(1, 2)[3], c.imageAlpha); // alpha never written
    }
}

// Full scale for sixteen-bit samples is 32768 here, so coverage 0.5 is exactly 16384 and the blend
// divides without a remainder.
TEST(AnimalFurDrawerTest, SixteenBitComposite)
{
    Image<unsigned short> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 4, 4));
    image.Fill(0);
    SetPixel<unsigned short>(image, 0, 0, 1000, 1000, 1000, 32768);
    SetPixel<unsigned short>(image, 1, 0, 1000, 1000, 1000, 0);
    Task<unsigned short>::Drawer drawer(&image, Colour<unsigned short>(3000, 3000, 3000), false);
    drawer.DrawPixel(IntPoint(0, 0), 0.5); // a = 16384: (16384 * 1000 + 3000 * 16384) / 32768
    EXPECT_EQ(image.PixelAddress(0, 0)[0], 2000);
    // Read before the second DrawPixel, which uses another coverage. It shows that the drawer
    // keeps the last coverage in its own colour's alpha sample.
    EXPECT_EQ(*drawer.colour.AlphaSample(), 16384);
    // The pixel has alpha 0, so even a quarter coverage replaces its colour in full while its
    // alpha stays 0.
    drawer.DrawPixel(IntPoint(1, 0), 0.25);
    EXPECT_EQ(image.PixelAddress(1, 0)[0], 3000);
    EXPECT_EQ(image.PixelAddress(1, 0)[3], 0);
}

TEST(AnimalFurDrawerTest, ImageWithoutAlphaBlendsLinearly)
{
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, 2, 2));
    image.Fill(100);
    Task<unsigned char>::Drawer drawer(&image, Colour<unsigned char>(0, 0, 0), false);
    // The half in 128.5 keeps the scaled coverage clear of a whole number, so a rounding error in
    // the division cannot turn 128 into 127. The step is -12800 / 255 = -50.2, cut to -50.
    drawer.DrawPixel(IntPoint(0, 0), 128.5 / 255.0); // a = 128: 100 + (-100 * 128) / 255
    EXPECT_EQ(image.PixelAddress(0, 0)[0], 50);
}

TEST(AnimalFurDrawerTest, TransparentResultKeepsThePixelsOwnColour)
{
    // Both alphas 0: the composite defines no colour. The pixel keeps its own,
    // whatever the drawer painted before, so two tasks that reach the pixel
    // after different earlier pixels agree.
    for (int depth = 0; depth < 2; ++depth) {
        SCOPED_TRACE(depth);
        // The argument only carries the sample type, so one body checks both depths.
        auto check = [](auto zero) {
            using T = decltype(zero);
            constexpr T kMax = static_cast<T>(SampleTraits<T>::kMax);
            Image<T> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 4, 1));
            image.Fill(0);
            SetPixel<T>(image, 0, 0, 10, 10, 10, kMax);
            SetPixel<T>(image, 1, 0, 33, 44, 55, 0);
            typename Task<T>::Drawer drawer(&image, Colour<T>(kMax, kMax, kMax), false);
            // Painting an opaque pixel first leaves a colour in the drawer; if that leaked into
            // the next pixel, 33, 44, 55 would change.
            drawer.DrawPixel(IntPoint(0, 0), 1.0);
            drawer.DrawPixel(IntPoint(1, 0), 0.0);
            EXPECT_EQ(image.PixelAddress(1, 0)[0], 33);
            EXPECT_EQ(image.PixelAddress(1, 0)[1], 44);
            EXPECT_EQ(image.PixelAddress(1, 0)[2], 55);
            EXPECT_EQ(image.PixelAddress(1, 0)[3], 0);
        };
        if (depth == 0)
            check(static_cast<unsigned char>(0));
        else
            check(static_cast<unsigned short>(0));
    }
}

// The rectangle is 4 wide and 3 high and starts at (10, 20), so wrapping has to be relative to its
// corner: x 9 is offset -1 and lands on 13, y 17 is offset -3 and lands on 20.
TEST(AnimalFurDrawerTest, WrapFlagWrapsIntoTheImage)
{
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, true), Rect(10, 20, 14, 23));
    image.Fill(255);
    for (int y = 20; y < 23; ++y)
        for (int x = 10; x < 14; ++x)
            SetPixel<unsigned char>(image, x, y, 100, 100, 100, 255);
    Task<unsigned char>::Drawer drawer(&image, Colour<unsigned char>(0, 0, 0), true);
    drawer.DrawPixel(IntPoint(9, 21), 1.0);  // left - 1 lands on right - 1
    drawer.DrawPixel(IntPoint(14, 22), 1.0); // right lands on left
    drawer.DrawPixel(IntPoint(10, 17), 1.0); // one height above lands on itself
    EXPECT_EQ(image.PixelAddress(13, 21)[0], 0);
    EXPECT_EQ(image.PixelAddress(10, 22)[0], 0);
    EXPECT_EQ(image.PixelAddress(10, 20)[0], 0);
    // A pixel that no draw maps to keeps its colour.
    EXPECT_EQ(image.PixelAddress(11, 21)[0], 100);
}

TEST(AnimalFurPixelOpsTest, BlendTowardRoundsAndClamps)
{
    struct Case {
        double amount;
        unsigned char expected;
    };
    // From 100 towards 200, amount 2 would reach 300 and is held at 255, -1 would reach 0, and
    // 0.333 gives 133.3. Amounts outside 0..1 thus extrapolate, and only the result is limited.
    const Case cases[] = {{0.0, 100}, {0.5, 150}, {1.0, 200}, {2.0, 255}, {-1.0, 0}, {0.333, 133}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Pixel<unsigned char> p(PixelFormat(ColorModelRGB, 3, true));
        p.data[0] = 100;
        p.data[3] = 77;
        const Pixel<unsigned char> target = Colour<unsigned char>(200, 0, 0);
        // Source and result are the same pixel, so this also checks blending in place; the target
        // has no alpha sample.
        BlendToward(c.amount, p, target, p);
        EXPECT_EQ(p.data[0], c.expected);
        EXPECT_EQ(p.data[3], 77); // alpha untouched
    }
    Pixel<unsigned short> wide = Colour<unsigned short>(1000, 2000, 3000);
    // A NaN amount leaves the pixel as it was: the target is 0, so any blending would lower 3000.
    BlendToward(std::nan(""), wide, Colour<unsigned short>(0, 0, 0), wide);
    EXPECT_EQ(wide.data[2], 3000);
}

TEST(AnimalFurPixelOpsTest, GrayLevelsInTheColourModel)
{
    InstallCopyingColorConversion();
    Pixel<unsigned short> white16(PixelFormat(ColorModelRGB, 3, true));
    SetGray(white16, true);
    // White is 32768 in sixteen-bit samples, not 65535, and setting it does not raise alpha.
    EXPECT_EQ(white16.data[0], 32768);
    EXPECT_EQ(white16.data[2], 32768);
    EXPECT_EQ(white16.data[3], 0);
    // Starts at 9 so that the 0 expected below must have been written by SetGray.
    Pixel<unsigned char> black8 = Colour<unsigned char>(9, 9, 9);
    SetGray(black8, false);
    EXPECT_EQ(black8.data[1], 0);
}

class AnimalFurPerturberTest : public ::testing::Test {
protected:
    // Only the variation differs between tests; the fixed seed keeps the settings the same from
    // run to run.
    ParameterMap Map(int variation) const
    {
        ParameterMap map = furtest::DefaultFurParameters();
        map[kFurPatternVariation] = variation;
        map[kFurRandomSeed] = 9;
        return map;
    }
};

TEST_F(AnimalFurPerturberTest, CheetahLargestOffsetFollowsTheVariation)
{
    struct Case {
        int variation;
        double expected; // R = 10
    };
    // The expected values follow 0.006 * R * min(v, 60) + 0.008 * R * max(v - 30, 0), with v
    // limited to 0..100. For v = 50 that is 3 + 1.6 = 4.6, and for 100 it is 3.6 + 5.6 = 9.2.
    const Case cases[] = {
        {0, 0.0},
        {30, 0.006 * 10 * 30},
        {50, 0.006 * 10 * 50 + 0.008 * 10 * 20},
        {100, 0.006 * 10 * 60 + 0.008 * 10 * 70},
        {500, 0.006 * 10 * 60 + 0.008 * 10 * 70}, // kept to the panel's 0..100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variation);
        const ParameterMap map = Map(c.variation);
        furtest::ContextFixture<unsigned char> f(map, Rect(0, 0, 200, 100));
        Task<unsigned char>::Perturber perturber(f.context, Settings::Read(map), 40.0, 10.0, 10.0);
        EXPECT_NEAR(perturber.MaxOffset(), c.expected, 1e-12);
        // Samples every seventh pixel each way to check that no offset exceeds the stated maximum;
        // the small slack allows for rounding.
        for (int y = 0; y < 100; y += 7)
            for (int x = 0; x < 200; x += 7)
                ASSERT_LE(std::fabs(perturber.Offset(IntPoint(x, y))), perturber.MaxOffset() + 1e-12);
    }
}

TEST_F(AnimalFurPerturberTest, LeopardAndGiraffeAmplitudeIsInOutputPixels)
{
    const ParameterMap map = Map(50);
    // The last argument is the scale that divides the amplitude: 0.1 * 30 is 3, and at scale 2 it
    // becomes 1.5.
    furtest::ContextFixture<unsigned short> f(map, Rect(0, 0, 200, 100), 2.0);
    Task<unsigned short>::LeopardPerturber leopard(f.context, Settings::Read(map), 30.0, 0.1);
    EXPECT_DOUBLE_EQ(leopard.MaxOffset(), 0.1 * 30.0 / 2.0);
    Task<unsigned short>::GiraffePerturber giraffe(f.context, Settings::Read(map), 30.0, 0.1);
    EXPECT_DOUBLE_EQ(giraffe.MaxDisplacement(), 1.5);
    for (int y = -40; y < 120; y += 13) {
        for (int x = -40; x < 220; x += 11) {
            const Vector2<double> d = giraffe.Displacement(IntPoint(x, y));
            // The y push equals the x push read 30000 pixels further along both axes, so both come
            // from one field. The loops also reach negative places and places past the area.
            const Vector2<double> far = giraffe.Displacement(IntPoint(x + 30000, y + 30000));
            ASSERT_EQ(d.y, far.x);
            ASSERT_LE(std::fabs(d.x), 1.5);
            ASSERT_LE(std::fabs(d.y), 1.5);
        }
    }
}

// Comparisons are exact, without tolerance, so a row routine that computes in a different order
// and changes the last bit fails.
TEST_F(AnimalFurPerturberTest, ARowsPushesAreThePixelsOwnToTheBit)
{
    // Fills read their perturbers a row at a time; every value must be the
    // pixel's own, across the pieces of a long row, at negative places and
    // where the Giraffe's far read saturates.
    const ParameterMap map = Map(80); // Cheetah's broad field on too
    furtest::ContextFixture<unsigned char> f(map, Rect(0, 0, 300, 200), 0.5);
    const Settings settings = Settings::Read(map);
    Task<unsigned char>::Perturber cheetah(f.context, settings, 40.0, 10.0, 10.0);
    Task<unsigned char>::LeopardPerturber leopard(f.context, settings, 30.0, 0.2);
    Task<unsigned char>::GiraffePerturber giraffe(f.context, settings, 30.0, 0.2);
    // The first part alone cannot exceed 3.6. At variation 80 the maximum is 3.6 + 4 = 7.6, so the
    // broad field really takes part in the row comparisons.
    ASSERT_GT(cheetah.MaxOffset(), 0.006 * 10.0 * 60); // the broad field adds its part
    struct Row {
        int32_t x0, y, n;
    };
    // The second row runs from negative to positive x. In the fifth, x + 30000 passes INT32_MAX
    // after i = 100, so saturation begins partway along; in the last, both far coordinates are
    // beyond it from the start. There x0 + i ends at INT32_MAX - 1, so the test's own sum does not
    // overflow.
    const Row rows[] = {{-700, -3, 1},
                        {-300, 17, 613},
                        {0, 0, 256},
                        {5, 199, 257},
                        {INT32_MAX - 30100, 40, 200},
                        {INT32_MAX - 600, INT32_MAX - 29000, 600}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x0 << "," << r.y << " n " << r.n);
        // Sized for each row; the Leopard call later overwrites the Cheetah values, which have
        // been compared by then.
        std::vector<double> offsets(static_cast<size_t>(r.n));
        std::vector<Vector2<double>> displacements(static_cast<size_t>(r.n));
        cheetah.OffsetsAlongRow(r.x0, r.y, r.n, offsets.data());
        for (int32_t i = 0; i < r.n; ++i)
            ASSERT_EQ(offsets[i], cheetah.Offset(IntPoint(r.x0 + i, r.y))) << i;
        leopard.OffsetsAlongRow(r.x0, r.y, r.n, offsets.data());
        for (int32_t i = 0; i < r.n; ++i)
            ASSERT_EQ(offsets[i], leopard.Offset(IntPoint(r.x0 + i, r.y))) << i;
        giraffe.DisplacementsAlongRow(r.x0, r.y, r.n, displacements.data());
        for (int32_t i = 0; i < r.n; ++i) {
            const Vector2<double> d = giraffe.Displacement(IntPoint(r.x0 + i, r.y));
            ASSERT_EQ(displacements[i].x, d.x) << i;
            ASSERT_EQ(displacements[i].y, d.y) << i;
        }
    }
}

} // namespace
} // namespace didora::animalfur
