// Water Drops called piece by piece and rendered end to end: the pools, the
// room left for drops, the drop placement (against a plain transcription of
// its rules), the stamping, the shape of the surface, the shading's worked
// values and its reads beyond the fields, and the renders that must leave
// the source alone, independent of threads, chunks and preview scale. The
// factory presets' pictures are the reference images under tests/data.

#include "effects/WaterDrops/WaterDropsFilter.h"
#include "effects/WaterDrops/WaterDropsHeightField.h"
#include "effects/WaterDrops/WaterDropsLayout.h"
#include "effects/WaterDrops/WaterDropsShading.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "engines/DistanceTransform.h"
#include "engines/NoiseField.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace didora::waterdrops {
namespace {

using effecttest::SizeValueText;

// Held as function pointers so that the tests can either call them or pass the factory itself to
// helpers that need to make more than one filter.
const auto MakeWaterDropsFilter = &effecttest::MakeDeclaredEffect<WaterDropsFilter>;
const auto DefaultWaterDropsParameters = &effecttest::EffectDefaults<WaterDropsFilter>;

class WaterDropsRenderTest : public effecttest::RenderTestSuite {};

// Covers r with one value. The stamping tests fill with 7 or 5 so that a pixel which must stay
// untouched can be told from one stamped with 0.
template <typename T>
SingleChannelImage<T> Filled(const Rect& r, T value)
{
    SingleChannelImage<T> image(r);
    image.Fill(value);
    return image;
}

// Builds the pool map and recomputes each pixel from the noise formula. Seed 5 and a cell of
// dropSize in both directions must be the same in BuildClumpMap and in the NoiseField here, or the
// two pictures have nothing in common. The match is exact, with no tolerance, so a change in
// rounding shows too.
template <typename T>
void ExpectPoolsFollowTheNoise()
{
    constexpr double kMax = SampleTraits<T>::kMax;
    struct Case {
        int32_t coverage;
        int32_t clumping;
        float dropSize = 20.0f;
        // Starts off the origin, with a negative left side, so that a map indexed from its own
        // corner instead of by picture position would fail.
        Rect area = Rect(-7, 3, 93, 73);
    };
    // Drop sizes from a few pixels to the hundreds a large photo's take,
    // over areas wider than their cells: the noise is left out only where it
    // cannot pass the threshold, never where it does.
    for (const Case& c : {Case{100, 100}, Case{50, 60}, Case{0, 60}, Case{50, 0},
                          Case{50, 60, 433.0f, Rect(-40, 0, 1400, 500)}, Case{90, 70, 54.5f, Rect(0, -30, 700, 200)},
                          Case{40, 30, 3.0f, Rect(5, 5, 200, 100)}, Case{100, 100, 129.0f, Rect(-300, 0, 600, 300)}}) {
        SCOPED_TRACE(testing::Message() << c.coverage << " / " << c.clumping << " / " << c.dropSize);
        SingleChannelImage<T> water = Filled<T>(c.area, 0);
        DummyAbortTester abort;
        BuildClumpMap(water, c.coverage, c.clumping, 5, c.dropSize, abort, 3);
        const NoiseField<double> noise(DoublePoint(c.dropSize, c.dropSize), 1.0, 5, 1.0, false, IntPoint(0, 0), true);
        // The threshold falls as coverage and clumping rise: 50 and 60 give 1 - 0.6 = 0.4, and 100
        // and 100 give -1. If either is 0 the threshold is 1, which the noise is expected not to
        // pass.
        const double w = 1.0 - 0.0002 * c.coverage * c.clumping;
        int32_t wet = 0;
        for (int32_t y = c.area.top; y < c.area.bottom; ++y)
            for (int32_t x = c.area.left; x < c.area.right; ++x) {
                const double n = noise.ValueAtPixel(IntPoint(x, y));
                // Above the threshold the water rises linearly over the first tenth of the
                // remaining range and is full beyond it. With w = 0.4 that tenth is 0.06 wide, so
                // noise of 0.43 gives half, 127 in 8 bits after the cut to a whole number. The
                // comparison comes first, which keeps w = 1 from dividing by zero.
                const T expected = n > w ? static_cast<T>(std::min(1.0, (n - w) / ((1.0 - w) * 0.1)) * kMax) : 0;
                ASSERT_EQ(*water.SampleAddress(x, y), expected) << x << ", " << y;
                wet += expected > 0;
            }
        // Coverage or clumping 0: no pools at all.
        EXPECT_EQ(wet > 0, c.coverage * c.clumping > 0);
    }
}

TEST(WaterDropsLayoutTest, PoolsAreTheNoiseAboveTheThreshold)
{
    ExpectPoolsFollowTheNoise<unsigned char>();
    ExpectPoolsFollowTheNoise<unsigned short>();
}

TEST(WaterDropsLayoutTest, AvailableAreaAndTarget)
{
    // Two wet pixels in a 4 x 2 map, one partly and one fully covered, so that both the scaling
    // and the complete loss of room can be checked by hand.
    SingleChannelImage<unsigned char> water = Filled<unsigned char>(Rect(0, 0, 4, 2), 0);
    *water.SampleAddress(1, 0) = 100;
    *water.SampleAddress(2, 1) = 255;
    // The mask covers three columns of both rows; beyond it nothing is room.
    SingleChannelImage<unsigned char> mask = Filled<unsigned char>(Rect(0, 0, 3, 2), 255);
    *mask.SampleAddress(1, 0) = 200;
    *mask.SampleAddress(0, 1) = 51;
    SingleChannelImage<unsigned char> available(water.Bounds());
    DummyAbortTester abort;
    const double S = MakeAvailableArea(water, &mask, Rect(), available, abort, 2);
    // The returned area is the sum of the mask alone and water is not taken off: pixel (2, 1) lies
    // fully under a pool and still counts as 1. Four full pixels, one at 200 and one at 51 make up
    // the six the mask covers.
    EXPECT_DOUBLE_EQ(S, 4.0 + 200.0 / 255.0 + 51.0 / 255.0);
    EXPECT_EQ(*available.SampleAddress(0, 0), 255);
    // The dry part of the pixel is 255 - 100 = 155, weighted by the mask's 200: 31000 / 255, cut
    // to 121.
    EXPECT_EQ(*available.SampleAddress(1, 0), (155 * 200) / 255);
    EXPECT_EQ(*available.SampleAddress(0, 1), 51);
    EXPECT_EQ(*available.SampleAddress(2, 1), 0);
    // Column 3 is dry, but the mask ends at column 2.
    EXPECT_EQ(*available.SampleAddress(3, 0), 0);

    // Without a mask the selected rectangle counts whole (clipped to the
    // map) and nothing beyond it: as a mask of the maximum over it would.
    for (const Rect& selected : {Rect(0, 0, 3, 2), Rect(1, -5, 9, 1), Rect(5, 0, 8, 2)}) {
        SCOPED_TRACE(testing::Message() << selected.left << ", " << selected.top);
        SingleChannelImage<unsigned char> whole(water.Bounds());
        // The three rectangles leave 6 pixels, 3 pixels (columns 1 to 3 of row 0) and none, the
        // last lying wholly to the right of the map.
        const Rect inside = Rect::Intersection(selected, water.Bounds());
        const double wholeS = MakeAvailableArea<unsigned char>(water, nullptr, selected, whole, abort, 2);
        SingleChannelImage<unsigned char> full = Filled<unsigned char>(inside, 255);
        SingleChannelImage<unsigned char> masked(water.Bounds());
        const double maskedS = MakeAvailableArea(water, &full, Rect(), masked, abort, 1);
        EXPECT_EQ(wholeS, static_cast<double>(inside.Area()));
        // Both ways must return the same double, not just a close one, because the sum goes on to
        // set the target area of the drops.
        EXPECT_EQ(wholeS, maskedS);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(*whole.SampleAddress(x, y), *masked.SampleAddress(x, y)) << x << ", " << y;
    }
    // The maps made in between must leave the first one as it was.
    EXPECT_EQ(*available.SampleAddress(1, 0), (155 * 200) / 255);

    // Room over a rectangle wider than the map: beyond the map it reads dry.
    {
        SingleChannelImage<unsigned char> wider(Rect(-2, 0, 6, 2));
        SingleChannelImage<unsigned char> fullWider = Filled<unsigned char>(Rect(-1, 0, 5, 2), 255);
        MakeAvailableArea(water, &fullWider, Rect(), wider, abort, 3);
        // Columns -2 to 5. The outer two lie beyond the mask and are 0, columns -1, 3 and 4 are
        // full room, and the pools show as 255 - 100 = 155 at column 1 of the first row and 0 at
        // column 2 of the second.
        const unsigned char expected[2][8] = {{0, 255, 255, 155, 255, 255, 255, 0}, {0, 255, 255, 255, 0, 255, 255, 0}};
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = -2; x < 6; ++x)
                EXPECT_EQ(*wider.SampleAddress(x, y), expected[y][x + 2]) << x << ", " << y;
    }

    // The target is area x coverage x (1 - clumping), both as fractions: 1000 x 0.5 x 0.4 = 200.
    EXPECT_DOUBLE_EQ(DropTargetArea(50, 60, 1000.0), 200.0);
    EXPECT_DOUBLE_EQ(DropTargetArea(100, 0, 10.0), 10.0);
    // Clumping 100 gives all the coverage to the pools.
    EXPECT_DOUBLE_EQ(DropTargetArea(80, 100, 1000.0), 0.0);
    EXPECT_DOUBLE_EQ(DropTargetArea(0, 30, 1000.0), 0.0);
}

/// The edge distances the placement measures, made with the one-thread
/// callback transform.
class EdgeDistances : public DistanceTransform<unsigned char, float> {
public:
    // The maximum has to be the one given to Initialize, since InsidePixel stands for all pixels
    // deeper than that and has no distance of its own to store.
    explicit EdgeDistances(const Rect& r, float maximum) : image(r), m_maximum(maximum) {}
    // Distances are negative inside the room and positive outside. The half pixel makes a pixel at
    // d = -10.5 read 11, and anything outside reads 0.
    void VisitPixel(const IntPoint& p, const Point&, float d) override { Set(p, d > 0.0f ? 0.0f : 0.5f - d); }
    // The deepest value stored. For a radius of 10.3 the maximum is 11.3, so this is 11.8 and
    // becomes 11 in Set.
    void InsidePixel(const IntPoint& p) override { Set(p, m_maximum + 0.5f); }
    void OutsidePixel(const IntPoint& p) override { Set(p, 0.0f); }
    SingleChannelImage<unsigned char> image;

private:
    // Cuts to whole pixels and caps at 255. A drop needs 1 + r, so with r above 254 no pixel can
    // qualify and the radius has to shrink first.
    void Set(const IntPoint& p, float v)
    {
        *image.SampleAddress(p.x, p.y) = static_cast<unsigned char>(std::max(0.0f, std::min(255.0f, v)));
    }
    float m_maximum;
};

/// The placement's rules as written: every attempt tested against every
/// drop placed before.
std::vector<WaterDrop> PlainPlacement(const SingleChannelImage<unsigned char>& available, const Rect& effect,
                                      float dropSize, int32_t seed, double target)
{
    // The list keeps the order of placement, which the test compares index by index and which
    // stamping depends on where drops overlap.
    std::vector<WaterDrop> drops;
    // Tested before anything is drawn or measured: less than one pixel to cover gives no drops.
    if (target < 1.0)
        return drops;
    // Half the drop size, but never more than half the shorter side of the effect rectangle, so an
    // oversized setting still starts with a drop that could fit.
    float r = std::min(static_cast<float>(std::min(effect.Width(), effect.Height())) * 0.5f, dropSize * 0.5f);
    EdgeDistances edge(available.Bounds(), 1.0f + r);
    DummyAbortTester abort;
    // The contour lies at 127.5, so room of 128 counts as inside and 127 does not. Distances are
    // measured once for the starting radius; smaller radii later read the same map.
    edge.Initialize(available, 1.0f + r, available.Bounds(), 127.5f);
    edge.Compute(abort, nullptr);
    // The same seed as the generator handed to PlaceDrops. The lists agree only while both consume
    // random numbers in the same order, x before y, with rejected attempts consuming theirs as
    // well.
    RandomGenerator generator(seed);
    const Rect a = available.Bounds();
    float placed = 0.0f;
    // Each round tries to place one drop at the current radius. A success keeps the radius for the
    // next round, and 500 misses in a row shrink it by a tenth: 15, 13.5, 12.15 and so on. The
    // radius never grows again, so the drops come out in order of falling size.
    for (;;) {
        bool done = false;
        for (int i = 0; i < 500 && !done; ++i) {
            const int32_t x = generator.NextIntInRange(a.left, a.right);
            const int32_t y = generator.NextIntInRange(a.top, a.bottom);
            // Keeps the disc and one pixel more clear of pools and of the border of the room.
            // Distances to other drops are not in this map and are tested below.
            if (static_cast<float>(*edge.image.SampleAddress(x, y)) < 1.0f + r)
                continue;
            bool free = true;
            for (const WaterDrop& q : drops) {
                const float dx = static_cast<float>(x - q.x), dy = static_cast<float>(y - q.y);
                // Centres must be at least both radii plus one pixel apart: radii of 10 and 15
                // need 26, and exactly 26 is accepted. The stored radius is in 1/65536 pixel and
                // has to be scaled back first.
                free = free && !(std::sqrt(dx * dx + dy * dy) < 1.0f + r + static_cast<float>(q.radius) / 65536.0f);
            }
            if (!free)
                continue;
            // The radius is rounded to the nearest 1/65536 pixel, so 1.5 is stored as 98304. The
            // tests compare these integers, which makes the rounding part of the rule.
            drops.push_back(WaterDrop{x, y, static_cast<int32_t>(std::floor(r * 65536.0 + 0.5))});
            // Counts the whole disc from the unrounded radius, including its soft rim, so this is
            // a nominal area and not a sum of the stamped pixels.
            placed += 3.1415927f * r * r;
            done = true;
        }
        if (!done)
            r *= 0.9f;
        // Checked after the attempt, not before. A drop size of 3 starts at r = 1.5 and still gets
        // one round of attempts, so it can place a single drop. The 5 % margin ends the search
        // before the last bit of room has to be found.
        if (r < 2.0f || placed >= 0.95 * target)
            return drops;
    }
}

/// Room between round pools on a jittered lattice `spacing` apart, of radii
/// up to `radius`, with soft rims; none along the border.
SingleChannelImage<unsigned char> PoolRoom(const Rect& bounds, int32_t spacing, double radius)
{
    SingleChannelImage<unsigned char> room = Filled<unsigned char>(bounds, 0);
    // A fixed seed gives the same pools on each call, which lets the dimmed map share the layout
    // of the lakes.
    RandomGenerator jitter(9);
    std::vector<DoublePoint> centres;
    std::vector<double> radii;
    for (int32_t y = bounds.top; y < bounds.bottom; y += spacing)
        for (int32_t x = bounds.left; x < bounds.right; x += spacing) {
            centres.push_back(DoublePoint(x + jitter.NextDoubleTo(spacing), y + jitter.NextDoubleTo(spacing)));
            // Radii run from 0.3 of the given radius up to all of it, so 9 to 30 for a radius of
            // 30.
            radii.push_back(radius * (0.3 + 0.7 * jitter.NextDouble()));
        }
    // Three pixels along the border keep the 0 from the fill, so the border acts as an edge of the
    // room just as a pool does.
    for (int32_t y = bounds.top + 3; y < bounds.bottom - 3; ++y)
        for (int32_t x = bounds.left + 3; x < bounds.right - 3; ++x) {
            // Distance to the nearest rim, negative inside a pool. Clamped to 0..1 it makes a ramp
            // one pixel wide: half a pixel outside a rim gives 127, just below the contour level.
            double d = 1e9;
            for (size_t i = 0; i < centres.size(); ++i)
                d = std::min(d, std::hypot(x - centres[i].x, y - centres[i].y) - radii[i]);
            *room.SampleAddress(x, y) = static_cast<unsigned char>(std::min(1.0, std::max(0.0, d)) * 255.0);
        }
    return room;
}

TEST(WaterDropsLayoutTest, DropsArePlacedByTheirRules)
{
    // Room everywhere but outside a rounded pool hole and along the border;
    // then room between many pools, where large drops have their edge
    // distances measured pixel by pixel (up to every pixel's region, and on
    // until the whole map costs less).
    SingleChannelImage<unsigned char> hole = Filled<unsigned char>(Rect(-20, -10, 180, 130), 0);
    // Leaves a frame of four pixels without room. The ring around the pool is 128, just above the
    // 127.5 contour, so it still counts as room while the disc of radius 25 does not.
    for (int32_t y = -6; y < 126; ++y)
        for (int32_t x = -16; x < 176; ++x) {
            const double d = std::hypot(x - 60.0, y - 50.0);
            *hole.SampleAddress(x, y) = d < 25.0 ? 0 : (d < 26.0 ? 128 : 255);
        }
    const SingleChannelImage<unsigned char> pools = PoolRoom(Rect(-30, 5, 1170, 805), 70, 30.0);
    const SingleChannelImage<unsigned char> lakes = PoolRoom(Rect(0, 0, 1200, 800), 150, 60.0);
    // Lakes under a soft selection: room at 200 of 255 on the left (room
    // still), at 110 in a band across (below the contour level: none).
    SingleChannelImage<unsigned char> dimmed = PoolRoom(Rect(0, 0, 1200, 800), 150, 60.0);
    for (int32_t y = 0; y < 800; ++y)
        for (int32_t x = 0; x < 1200; ++x) {
            unsigned char& v = *dimmed.SampleAddress(x, y);
            // The band is tested first, so it is dimmed to 110 on the left half too. Full room
            // turns into exactly 110, 200 or 255, and values on the soft rims scale down with it,
            // which moves the contour slightly.
            v = static_cast<unsigned char>(v * (y >= 500 && y < 600 ? 110 : (x < 600 ? 200 : 255)) / 255);
        }
    struct Case {
        const SingleChannelImage<unsigned char>* room;
        float dropSize;
        int32_t seed;
        double target;
    };
    for (const Case& c :
         {Case{&hole, 30.0f, 1, 9000.0}, Case{&hole, 16.0f, 77, 20000.0}, Case{&hole, 60.0f, 5, 12000.0},
          Case{&pools, 80.0f, 3, 20000.0}, Case{&pools, 200.0f, 4, 60000.0}, Case{&lakes, 90.0f, 6, 60000.0},
          Case{&lakes, 130.0f, 8, 90000.0}, Case{&lakes, 160.0f, 2, 150000.0}, Case{&dimmed, 120.0f, 11, 120000.0},
          Case{&dimmed, 70.0f, 12, 60000.0}}) {
        SCOPED_TRACE(testing::Message() << c.dropSize << " seed " << c.seed);
        const Rect effect = c.room->Bounds();
        std::vector<WaterDrop> drops;
        // A new generator for each case, because PlaceDrops advances the one it is given and the
        // plain version starts from the seed.
        RandomGenerator generator(c.seed);
        DummyAbortTester abort;
        PlaceDrops(*c.room, effect, c.dropSize, generator, c.target, drops, abort, nullptr, 0.0, 1.0, 3);
        const std::vector<WaterDrop> plain = PlainPlacement(*c.room, effect, c.dropSize, c.seed, c.target);
        ASSERT_EQ(drops.size(), plain.size());
        // Two short or empty lists would agree without proving much, so each case has to place at
        // least four drops.
        ASSERT_GT(drops.size(), 3u);
        for (size_t i = 0; i < drops.size(); ++i) {
            EXPECT_EQ(drops[i].x, plain[i].x) << i;
            EXPECT_EQ(drops[i].y, plain[i].y) << i;
            EXPECT_EQ(drops[i].radius, plain[i].radius) << i;
        }
    }
}

TEST(WaterDropsLayoutTest, TheStartingRadiusMissesBelowItsRoundedEdgeDistance)
{
    // A starting radius of 10.3 needs an edge distance of 11.3, but distances
    // are whole pixels (at most 11 here): the first drops are 10.3 x 0.9.
    SingleChannelImage<unsigned char> available = Filled<unsigned char>(Rect(0, 0, 200, 200), 255);
    std::vector<WaterDrop> drops;
    RandomGenerator generator(3);
    DummyAbortTester abort;
    PlaceDrops(available, Rect(0, 0, 200, 200), 20.6f, generator, 2000.0, drops, abort, nullptr, 0.0, 1.0, 1);
    ASSERT_FALSE(drops.empty());
    // Half of 20.6 is 10.3, and after one round of misses 9.27, stored as 9.27 x 65536 = 607518.72
    // rounded to 607519. The product is taken in float, as the placement does it.
    EXPECT_EQ(drops.front().radius, static_cast<int32_t>(std::floor(10.3f * 0.9f * 65536.0 + 0.5)));
    // Nothing to cover, or no room: no drops.
    drops.clear();
    // A target of 0.5 is below the one-pixel minimum, although there is plenty of room.
    PlaceDrops(available, Rect(0, 0, 200, 200), 20.6f, generator, 0.5, drops, abort, nullptr, 0.0, 1.0, 1);
    EXPECT_TRUE(drops.empty());
    const SingleChannelImage<unsigned char> none = Filled<unsigned char>(Rect(0, 0, 50, 50), 0);
    // Here the target is large but no position can qualify. By the plain rules the radius shrinks
    // from 10 until it is below 2, sixteen rounds of misses, and the search ends by itself.
    PlaceDrops(none, Rect(0, 0, 50, 50), 20.0f, generator, 2000.0, drops, abort, nullptr, 0.0, 1.0, 1);
    EXPECT_TRUE(drops.empty());
}

TEST(WaterDropsLayoutTest, StampedDropsAreDiscsWithASoftRim)
{
    // The background of 7 is a value the stamp does not produce at the pixels checked, so it shows
    // where nothing was written.
    SingleChannelImage<unsigned short> water = Filled<unsigned short>(Rect(0, 0, 20, 20), 7);
    DummyAbortTester abort;
    // 3 << 16 is a radius of exactly 3 pixels.
    StampDrops(water, {WaterDrop{10, 10, 3 << 16}}, abort, nullptr, 0.0, 1.0);
    // The box 7..13 is centred at (9.5, 9.5).
    EXPECT_EQ(*water.SampleAddress(9, 9), 32768);
    EXPECT_EQ(*water.SampleAddress(10, 10), 32768);
    // On the rim: 2.55 from the centre leaves 0.45 of a pixel to the radius, so the sample is 0.45
    // of the maximum, 14761.
    EXPECT_EQ(*water.SampleAddress(12, 9), static_cast<unsigned short>((3.0 - std::hypot(2.5, 0.5)) * 32768));
    // The corner of the box is 3.54 from the centre, beyond the radius, so the old value stays and
    // is not overwritten with 0.
    EXPECT_EQ(*water.SampleAddress(7, 7), 7);
    // The right and bottom sides of the box are exclusive, so (13, 13) already lies outside it.
    EXPECT_EQ(*water.SampleAddress(13, 13), 7);
    EXPECT_EQ(*water.SampleAddress(9, 6), 7);
}

template <typename T>
void ExpectStampsInOrderOnAnyThreads()
{
    // Overlapping drops, so that their order shows, reaching past the map on
    // every side, with fractional radii and one below a pixel; 23 rows cut
    // into up to 4 bands per thread, so bands cut through drops.
    const std::vector<WaterDrop> drops = {
        {10, 10, 7 << 16},          {14, 12, (5 << 16) + 40000}, {-2, 3, 4 << 16}, {29, 20, 6 << 16},
        {12, 11, 2 << 16},          {20, -3, (3 << 16) + 123},   {5, 22, 30000},   {16, 16, 9 << 16},
        {31, 1, (2 << 16) + 65535}, {-1, 21, 3 << 16},
    };
    const Rect bounds(-1, -2, 30, 21);
    // The rule as documented, drop after drop.
    SingleChannelImage<T> expected = Filled<T>(bounds, 5);
    constexpr double kMax = SampleTraits<T>::kMax;
    for (const WaterDrop& d : drops) {
        const double L = d.radius / 65536.0;
        // The box is rounded outward to whole pixels. The drop {5, 22, 30000} has a radius of 0.46
        // and a box of 4..6 by 21..23; its four pixels are all 0.71 from the centre, so it would
        // stamp nothing even if it were not below the map.
        const Rect box(static_cast<int32_t>(std::floor(d.x - L)), static_cast<int32_t>(std::floor(d.y - L)),
                       static_cast<int32_t>(std::ceil(d.x + L)), static_cast<int32_t>(std::ceil(d.y + L)));
        // The centre comes from the whole box, before it is clipped. Taken from the clipped box,
        // drops that reach past the map would shift inward, and drops cut by a band would differ
        // from band to band.
        const double cx = (box.left + box.right - 1) * 0.5, cy = (box.top + box.bottom - 1) * 0.5;
        const Rect r = Rect::Intersection(box, bounds);
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const double e = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                // A later drop replaces what is there, even where its soft rim is lower than the
                // water beneath; it is not a maximum. This is why the order shows. At e equal to
                // the radius a 0 is written.
                if (e <= L)
                    *expected.SampleAddress(x, y) = static_cast<T>(std::min(1.0, L - e) * kMax);
            }
    }
    for (int threads : {1, 2, 5, 8}) {
        SCOPED_TRACE(threads);
        // A fresh map for each thread count, so that nothing stamped by an earlier run can hide a
        // missing band.
        SingleChannelImage<T> water = Filled<T>(bounds, 5);
        DummyAbortTester abort;
        StampDrops(water, drops, abort, nullptr, 0.0, 1.0, threads);
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x)
                ASSERT_EQ(*water.SampleAddress(x, y), *expected.SampleAddress(x, y)) << x << ", " << y;
    }
}

TEST(WaterDropsLayoutTest, StampsFollowTheDropOrderOnAnyThreads)
{
    ExpectStampsInOrderOnAnyThreads<unsigned char>();
    ExpectStampsInOrderOnAnyThreads<unsigned short>();
}

template <typename T>
void ExpectQuarterCircleProfile()
{
    constexpr T kMax = SampleTraits<T>::kMax;
    // Water from column 10 on: the half level lies at x = 9.5 (and half a
    // pixel beyond the map's other edges, far from row 10).
    SingleChannelImage<T> map = Filled<T>(Rect(0, 0, 30, 21), 0);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 10; x < 30; ++x)
            *map.SampleAddress(x, y) = kMax;
    // Expected results on row 10 for a rim 5 pixels wide. The depth is the distance to the half
    // level plus the offset, held to 0..5, and the height is the quarter circle sqrt(1 - (1 -
    // depth / 5)^2), from 0 to 1. Column 12 is 12 - 9.5 = 2.5 deep, which gives sqrt(1 - 0.25);
    // with an offset of 1 it is 3.5 deep, which gives sqrt(1 - 0.09).
    struct Case {
        float offset;
        int32_t x;
        float height;
        float depth;
    };
    const Case cases[] = {
        {0.0f, 12, std::sqrt(1.0f - 0.25f), 2.5f},
        {0.0f, 8, 0.0f, 0.0f},
        {0.0f, 9, 0.0f, 0.0f},
        {0.0f, 20, 1.0f, 5.0f},
        {1.0f, 12, std::sqrt(1.0f - 0.09f), 3.5f},
        // With the edge moved outward one more pixel is wet.
        {1.0f, 9, std::sqrt(1.0f - 0.81f), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " x " << c.x);
        SingleChannelImage<float> height(map.Bounds());
        SingleChannelImage<float> edge(map.Bounds());
        DummyAbortTester abort;
        // Height and edge are both results of this call; the map itself is the same for all cases.
        ShapeWater(map, 5.0f, c.offset, height, edge, abort, nullptr, 0.0, 1.0, 2);
        EXPECT_NEAR(*height.SampleAddress(c.x, 10), c.height, 1e-5f);
        EXPECT_NEAR(*edge.SampleAddress(c.x, 10), c.depth, 1e-5f);
    }
}

TEST(WaterDropsHeightFieldTest, EveryRimRisesAsAQuarterCircle)
{
    ExpectQuarterCircleProfile<unsigned char>();
    ExpectQuarterCircleProfile<unsigned short>();
}

TEST(WaterDropsHeightFieldTest, SmoothingKeepsRimsDryAndScalesToK)
{
    SingleChannelImage<unsigned char> map = Filled<unsigned char>(Rect(0, 0, 60, 40), 0);
    for (int32_t y = 5; y < 35; ++y)
        for (int32_t x = 5; x < 55; ++x)
            *map.SampleAddress(x, y) = 255;
    SingleChannelImage<float> height(map.Bounds());
    SingleChannelImage<float> edge(map.Bounds());
    DummyAbortTester abort;
    const float K = 6.0f;
    // The surface leaves here with heights from 0 to 1. SmoothWater works on it in place and
    // brings it to 0..K, so the two calls have to come in this order and with the same K.
    ShapeWater(map, K, 0.0f, height, edge, abort, nullptr, 0.0, 1.0, 1);
    SmoothWater(height, edge, K, abort, nullptr, 0.0, 1.0, 3);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const float h = *height.SampleAddress(x, y);
            ASSERT_GE(h, 0.0f);
            ASSERT_LE(h, K);
            // Averaging would spread height across the rim onto dry pixels. Those with an edge
            // distance of 0 must therefore be exactly 0 afterwards, not merely small.
            if (*edge.SampleAddress(x, y) == 0.0f) {
                ASSERT_EQ(h, 0.0f) << x << ", " << y;
            }
        }
    // This pixel is 14.5 from the nearest rim, far more than K = 6, so the surface around it is
    // flat and smoothing must leave the full height.
    EXPECT_FLOAT_EQ(*height.SampleAddress(30, 20), K);
}

TEST(WaterDropsHeightFieldTest, ResamplingWithoutClumpingScalesPlainly)
{
    SingleChannelImage<unsigned short> water(Rect(-5, -5, 45, 35));
    for (int32_t y = -5; y < 35; ++y)
        for (int32_t x = -5; x < 45; ++x)
            *water.SampleAddress(x, y) = static_cast<unsigned short>((x * 731 + y * 977) % 32769);
    DummyAbortTester abort;
    // The same 50 x 40 size as the water map at another position, so the scale is one and only the
    // origin moves: (10, 20) has to read (-5, -5).
    SingleChannelImage<unsigned short> same(Rect(10, 20, 60, 60));
    ResampleWaterMap(water, same, 40.0f, 0, 3, abort, nullptr, 0.0, 1.0, 2);
    for (int32_t y = 20; y < 60; ++y)
        for (int32_t x = 10; x < 60; ++x)
            ASSERT_EQ(*same.SampleAddress(x, y), *water.SampleAddress(x - 15, y - 25)) << x << ", " << y;
    // Clumping wobbles the edges.
    SingleChannelImage<unsigned short> wobbled(Rect(10, 20, 60, 60));
    // Same input, size and seed as before, with only the clumping changed, so any difference comes
    // from the wobble.
    ResampleWaterMap(water, wobbled, 40.0f, 100, 3, abort, nullptr, 0.0, 1.0, 2);
    int32_t moved = 0;
    for (int32_t y = 20; y < 60; ++y)
        for (int32_t x = 10; x < 60; ++x)
            moved += *wobbled.SampleAddress(x, y) != *same.SampleAddress(x, y);
    // More than half of the 2000 pixels must differ.
    EXPECT_GT(moved, 1000);
}

/// A shader over `bounds` with its own fields and light.
template <typename T>
struct ShaderFixture {
    // The picture and the fields have separate rectangles, so a test can let the fields end inside
    // the picture or reach past it.
    ShaderFixture(const Rect& bounds, const PixelFormat& format, const Rect& fields)
        : source(format, bounds), output(format, bounds), height(fields), edge(fields),
          light(LightingModelFloat(LightingModel(QStringLiteral("135 35 0 33 RGB: 255 255 255"))), format)
    {
        InstallCopyingColorConversion();
        height.Fill(0.0f);
        edge.Fill(0.0f);
        // Starts at 0 so that a pixel the shader fails to write is seen in the comparison with the
        // source.
        output.Fill(0);
        // The shader gets pointers to this object's own members, so the fixture has to stay in
        // place for as long as the shader is used.
        shader.source = &source;
        shader.height = &height;
        shader.edge = &edge;
        shader.light = &light;
        shader.output = &output;
        // A height field filled with 4 therefore stands for water at its full height.
        shader.maxHeight = 4.0f;
        shader.distanceScale = 4.0f;
        shader.liquidColor = KWColor(255, 0, 0);
    }
    Image<T> source;
    Image<T> output;
    SingleChannelImage<float> height;
    SingleChannelImage<float> edge;
    LightSource<float> light;
    WaterDropsShader<T> shader;
    DummyAbortTester abort;
};

template <typename T>
void FillRamp(Image<T>& image)
{
    const Rect r = image.Bounds();
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            T* p = image.PixelAddress(x, y);
            // The modulus is one more than the maximum, so the ramp can reach the maximum itself.
            // In 8 bits (6, 5) gives 222 + 55 = 277, which wraps to 21. The step of 50 keeps the
            // channels apart, so mixed-up channels show.
            for (int32_t c = 0; c < image.format.samplesPerPixel; ++c)
                p[c] = static_cast<T>((x * 37 + y * 11 + c * 50) % (SampleTraits<T>::kMax + 1));
        }
}

template <typename T>
void ExpectDryPixelsAreTheSource(const PixelFormat& format, bool keepAlpha)
{
    // The fields cover only part of the rectangle: beyond them every read
    // is dry, within them they are flat (height 0).
    ShaderFixture<T> f(Rect(0, 0, 30, 20), format, Rect(5, 3, 20, 15));
    FillRamp(f.source);
    f.shader.keepAlpha = keepAlpha;
    // Full refraction, so that a slope wrongly read at the edge of the fields would shift the
    // picture and be noticed.
    f.shader.refraction = 1.0f;
    // The rectangle is larger than the picture on all sides, so the shader must clip it before
    // writing.
    f.shader.Shade(Rect(-3, -3, 40, 30), f.abort, nullptr, 0.0, 1.0);
    const ImageComparison c = CompareImages(f.output.buffer, f.source.buffer);
    EXPECT_TRUE(c.Identical()) << c.Describe();
}

TEST(WaterDropsShadingTest, DryWaterAndPositionsBeyondTheFieldsKeepTheSource)
{
    for (bool keepAlpha : {false, true}) {
        SCOPED_TRACE(keepAlpha);
        ExpectDryPixelsAreTheSource<unsigned char>(PixelFormat(ColorModelRGB, 3, true), keepAlpha);
        ExpectDryPixelsAreTheSource<unsigned short>(PixelFormat(ColorModelRGB, 3, true), keepAlpha);
        ExpectDryPixelsAreTheSource<unsigned char>(PixelFormat(ColorModelRGB, 3, false), keepAlpha);
        ExpectDryPixelsAreTheSource<unsigned short>(PixelFormat(ColorModelCMYK, 4, false), keepAlpha);
    }
}

TEST(WaterDropsShadingTest, WetPixelsOnAFlatTopTintAndFadeInAtTheRim)
{
    // A flat top (no slope, no refraction) 0.75 pixels deep: the rim fade is
    // one half. Tinting 1 with a red liquid keeps red and leaves green and
    // blue at exp(-2) of themselves; focus, opacity and the highlight add
    // nothing.
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        ShaderFixture<unsigned char> f(Rect(0, 0, 8, 8), PixelFormat(ColorModelRGB, 3, alpha), Rect(-1, -1, 9, 9));
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                unsigned char* p = f.source.PixelAddress(x, y);
                p[0] = 200, p[1] = 100, p[2] = 50;
                if (alpha)
                    p[3] = 255;
            }
        f.height.Fill(4.0f);
        f.edge.Fill(0.75f);
        f.shader.tinting = 1.0f;
        f.shader.refraction = 0.7f;
        // The output begins as a copy of the source here, unlike the zeros the fixture fills in.
        f.output.CopyRectFrom(f.source, f.source.Bounds());
        f.shader.Shade(f.source.Bounds(), f.abort, nullptr, 0.0, 1.0);
        const unsigned char* o = f.output.PixelAddress(3, 4);
        EXPECT_EQ(o[0], 200);
        // Without alpha: o + (q - o) x 127 / 255; with alpha the colour moves
        // by half.
        EXPECT_EQ(o[1], 57);
        // Blue is tinted from 50 to 50 x exp(-2) = 6.8, cut to 6. Moving -44 by 127 / 255 gives
        // -21.9, cut to -21, hence 29; an exact half gives -22, hence 28.
        EXPECT_EQ(o[2], alpha ? 28 : 29);
        if (alpha) {
            EXPECT_EQ(o[3], 255);
        }
    }
}

TEST(WaterDropsShadingTest, KeptAlphaIsTheSourceAlphaWetOrDry)
{
    ShaderFixture<unsigned short> f(Rect(0, 0, 24, 16), PixelFormat(ColorModelRGB, 3, true), Rect(-1, -1, 25, 17));
    FillRamp(f.source);
    // Columns 0 to 11 are dry. From column 12 the water rises by 0.3 a pixel up to 3.6, below the
    // maximum of 4, so the wet half has a slope and refracts.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            *f.height.SampleAddress(x, y) = x < 12 ? 0.0f : 0.3f * static_cast<float>(x - 11);
            *f.edge.SampleAddress(x, y) = x < 12 ? 0.0f : static_cast<float>(x - 11);
        }
    f.shader.keepAlpha = true;
    f.shader.opacity = 0.8f;
    f.shader.refraction = 1.0f;
    f.shader.Shade(f.source.Bounds(), f.abort, nullptr, 0.0, 1.0);
    int32_t changed = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            ASSERT_EQ(f.output.PixelAddress(x, y)[3], f.source.PixelAddress(x, y)[3]) << x << ", " << y;
            changed += f.output.PixelAddress(x, y)[0] != f.source.PixelAddress(x, y)[0];
        }
    // The wet half has 192 pixels. Without this check a shader that changed nothing would pass the
    // alpha test.
    EXPECT_GT(changed, 100);
}

TEST_F(WaterDropsRenderTest, SettingsWithoutWaterRenderTheSource)
{
    const boost::shared_ptr<KWImageBuffer> image8 = MakeTestImage(80, 60, 1, PixelFormat(ColorModelRGB, 3, true), 4);
    const boost::shared_ptr<KWImageBuffer> image16 = MakeTestImage(80, 60, 2, PixelFormat(ColorModelRGB, 3, true), 4);
    const std::vector<effecttest::Setting> settings = {
        {"coverage 0", {{kCoverage, 0}}},
        {"coverage 0, clumping 100", {{kCoverage, 0}, {kClumping, 100}}},
        // 1 % of a 100-pixel diagonal at the factor 0.2 is a drop of 0.2
        // pixels, which would divide by its size.
        {"drop below a pixel", {{kDropSize, SizeValueText(kScalingModeAdaptive, 1)}}},
    };
    for (const effecttest::Setting& s : settings) {
        SCOPED_TRACE(s.name);
        for (const auto& image : {image8, image16}) {
            // Run with and without a mask, since the room left for drops is worked out differently
            // in the two cases.
            for (bool masked : {false, true}) {
                RenderTestOptions o;
                o.threads = 3;
                if (masked) {
                    o.selection = Rect(10, 5, 70, 50);
                    o.mask = MakeEllipseMask(o.selection, image->bytesPerSample);
                }
                const RenderTestResult r =
                    RenderForTest(MakeWaterDropsFilter(), image, PixelFormat(ColorModelRGB, 3, true),
                                  effecttest::WithSetting<WaterDropsFilter>(s), o);
                ASSERT_EQ(r.result.Code(), KWResult::Done);
                // The render writes its area (the selection's rectangle).
                EXPECT_EQ(effecttest::CountChangedPixels(*r.output, *image, masked ? o.selection : image->bounds), 0);
            }
        }
    }
}

TEST_F(WaterDropsRenderTest, ClumpingOneHundredGivesPoolsOnly)
{
    // No area is left to the drops; the pools still cover the picture.
    std::vector<WaterDrop> drops;
    RandomGenerator generator(1);
    DummyAbortTester abort;
    const SingleChannelImage<unsigned char> room = Filled<unsigned char>(Rect(0, 0, 120, 90), 255);
    // The target is 10800 x 0.7 x 0 = 0, so the placement returns no drops although the whole
    // rectangle is free.
    PlaceDrops(room, Rect(0, 0, 120, 90), 30.0f, generator, DropTargetArea(70, 100, 120.0 * 90.0), drops, abort,
               nullptr, 0.0, 1.0, 2);
    EXPECT_TRUE(drops.empty());
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(120, 90, 1, PixelFormat(ColorModelRGB, 3, true), 2);
    RenderTestOptions o;
    o.threads = 2;
    const RenderTestResult r =
        RenderForTest(MakeWaterDropsFilter(), image, PixelFormat(ColorModelRGB, 3, true),
                      effecttest::WithValues(DefaultWaterDropsParameters(), {{kCoverage, 70}, {kClumping, 100}}), o);
    ASSERT_EQ(r.result.Code(), KWResult::Done);
    // Shows that the empty drop list does not mean an empty render: at least some 500 of the 10800
    // pixels must change through the pools alone.
    EXPECT_GT(effecttest::CountChangedPixels(*r.output, *image, image->bounds), 500);
}

TEST_F(WaterDropsRenderTest, OutsideTheSelectionStaysTheSource)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const boost::shared_ptr<KWImageBuffer> image =
            MakeTestImage(120, 90, bytes, PixelFormat(ColorModelRGB, 3, true), 3);
        RenderTestOptions o;
        o.threads = 3;
        o.selection = Rect(0, 0, 120, 90);
        o.mask = MakeEllipseMask(o.selection, bytes, 10.0);
        const RenderTestResult r = RenderForTest(
            MakeWaterDropsFilter(), image, PixelFormat(ColorModelRGB, 3, true),
            effecttest::WithValues(DefaultWaterDropsParameters(), {{kCoverage, 100}, {kClumping, 30}}), o);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        int64_t outside = 0;
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                // Outside means a mask value of exactly 0. Partly selected pixels may change and
                // are skipped.
                if (effecttest::BufferSample(*o.mask, x, y, 0) != 0)
                    continue;
                ++outside;
                // The fourth sample is the alpha, which has to stay as well.
                for (int32_t c = 0; c < 4; ++c)
                    ASSERT_EQ(effecttest::BufferSample(*r.output, x, y, c), effecttest::BufferSample(*image, x, y, c))
                        << x << ", " << y;
            }
        // Makes sure the loop really compared a good number of pixels, and the next check that the
        // effect did act in the middle of the selection.
        EXPECT_GT(outside, 1000);
        EXPECT_GT(effecttest::CountChangedPixels(*r.output, *image, Rect(30, 20, 90, 70)), 500);
    }
}

TEST_F(WaterDropsRenderTest, SettingsAndFormatsAreIndependentOfThreadsAndChunks)
{
    const std::vector<effecttest::Setting> settings = {
        {"small drops", {{kDropSize, SizeValueText(kScalingModeFixed, 9)}, {kClumping, 5}, {kCoverage, 90}}},
        {"pools only", {{kClumping, 100}, {kCoverage, 80}}},
        {"large drops", {{kDropSize, SizeValueText(kScalingModeAdaptive, 70)}, {kRefraction, 100}}},
        {"opaque amber", {{kOpacity, 90}, {kTinting, 100}, {kLiquidColor, QStringLiteral("RGB: 230 150 30 ")}}},
    };
    effecttest::ExpectSettingsRenderInvariant<WaterDropsFilter>(settings, Rect(9, 7, 141, 101));
    // Formats without alpha, with a single colour channel and with four, each rendered under a
    // mask.
    for (const PixelFormat& format : {PixelFormat(ColorModelRGB, 3, false), PixelFormat(ColorModelGray, 1, true),
                                      PixelFormat(ColorModelCMYK, 4, false)}) {
        SCOPED_TRACE(format.colorModel);
        RenderInvarianceOptions options;
        options.format = format;
        options.withMask = true;
        options.smallChunkEdge = 37;
        const RenderInvarianceReport report =
            CheckRenderInvariance(MakeWaterDropsFilter(), DefaultWaterDropsParameters(), options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

TEST_F(WaterDropsRenderTest, PreviewScaleAndLayerTransparencyAreIndependentOfThreadsAndChunks)
{
    // The defaults, then drops without pools, then pools without drops.
    for (const auto& values : std::vector<std::vector<std::pair<int32_t, QVariant>>>{
             {}, {{kClumping, 0}, {kCoverage, 100}}, {{kClumping, 100}}}) {
        // The number of changed values (0, 2 or 1) is different in each case, so it is enough to
        // tell which one failed.
        SCOPED_TRACE(values.size());
        effecttest::ExpectScaledRenderInvariance(
            MakeWaterDropsFilter(), effecttest::WithValues(DefaultWaterDropsParameters(), values), 0.5, 23);
    }
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        boost::shared_ptr<KWImageBuffer> image;
        // The image is passed in empty and set by the helper to the source it rendered, which the
        // alpha comparison below relies on.
        const RenderTestResult r = effecttest::ExpectLayerShapeRenderInvariance(
            MakeWaterDropsFilter, DefaultWaterDropsParameters(), bytes, 110, 80, 29, image);
        ASSERT_TRUE(r.output);
        // The layer's transparency is the shape: the alpha stays the source's.
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 110; ++x)
                ASSERT_EQ(effecttest::BufferSample(*r.output, x, y, 3), effecttest::BufferSample(*image, x, y, 3));
    }
}

TEST_F(WaterDropsRenderTest, ARenderAfterAnotherOnTheSameFilterGivesWhatAFreshFilterGives)
{
    // The filter's pipeline keeps the last surface for the next render of
    // the same drops without a selection (a preview's passes while the
    // shading moves). Each case renders `before` and then `after` on one
    // filter: the second picture must be the one a fresh filter renders,
    // whether the surface could be kept or had to be made again.
    using Values = std::vector<std::pair<int32_t, QVariant>>;
    struct Case {
        const char* name;
        Values before;
        Values after;
        double scale;
        bool selection;        ///< both renders within an elliptic selection
        bool transparencyMask; ///< the second render shaped by the layer's transparency
        /// The second render within another mask of the same bounds.
        bool otherMask = false;
    };
    // Some cases change the shading alone, where a kept surface would still fit. Others change the
    // drops or the mask, where a surface kept by mistake would show as a difference from the fresh
    // render.
    const std::vector<Case> cases = {
        {"the shading moves", {}, {{kRefraction, 90}, {kOpacity, 70}, {kFocus, 5}}, 0.5, false, false},
        {"the colour and the light",
         {},
         {{kTinting, 100}, {kLiquidColor, QStringLiteral("RGB: 230 150 30 ")}},
         1.0,
         false,
         false},
        {"larger drops", {}, {{kDropSize, SizeValueText(kScalingModeAdaptive, 45)}}, 0.5, false, false},
        {"more coverage", {}, {{kCoverage, 80}}, 0.5, false, false},
        {"less clumping", {}, {{kClumping, 10}}, 0.5, false, false},
        {"another seed", {}, {{kRandomSeed, 77}}, 0.5, false, false},
        {"the layer's transparency", {}, {{kOpacity, 70}}, 1.0, false, true},
        {"within a selection", {}, {{kRefraction, 90}}, 1.0, true, false},
        {"within a selection, at a preview's scale", {}, {{kTinting, 90}}, 0.5, true, false},
        {"another mask in the same bounds", {}, {{kRefraction, 90}}, 1.0, true, false, true},
    };
    const PixelFormat rgba(ColorModelRGB, 3, true);
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const auto source = MakeTestImage(150, 110, bytes, rgba, 6);
            RenderTestOptions options;
            options.threads = 3;
            options.scale = c.scale;
            if (c.selection) {
                // At a reduced scale the selection is the whole picture, so that the scaled mask,
                // made for the scaled bounds of the picture, matches it.
                options.selection = c.scale == 1.0 ? Rect(12, 9, 140, 100) : source->bounds;
                options.mask = MakeEllipseMask(options.selection, bytes);
                if (c.scale != 1.0)
                    options.scaledMask = MakeEllipseMask(source->bounds.Scaled(c.scale), bytes);
            }
            // Copied once the masks are set, so the second render has the same selection and mask
            // unless the case changes them below.
            RenderTestOptions later = options;
            later.layerTransparencyIsMask = c.transparencyMask;
            // The bounds stay the same and only the mask's content differs, so comparing bounds
            // alone would not be enough to tell that the surface has to be made again.
            if (c.otherMask)
                later.mask = MakeEllipseMask(options.selection, bytes, 2.0);
            effecttest::ExpectRenderAfterRenderAsFresh(
                MakeWaterDropsFilter, source, rgba, effecttest::WithValues(DefaultWaterDropsParameters(), c.before),
                options, effecttest::WithValues(DefaultWaterDropsParameters(), c.after), later);
        }
    }
}

TEST(WaterDropsTaskTest, StopsWhenCancelled)
{
    effecttest::ContextFixture<unsigned char, WaterDropsRenderStageTask<unsigned char>> f(DefaultWaterDropsParameters(),
                                                                                          Rect(0, 0, 40, 30));
    effecttest::AlwaysAborted aborted;
    // Must be in place before the task is made and run. The tester reports an abort from the
    // start, so Run has to leave by the exception and not return normally with an unfinished
    // picture.
    f.context.abortTester = &aborted;
    EXPECT_THROW(f.MakeTask(f.output->Bounds())->Run(), RenderAbortException);
}

} // namespace
} // namespace didora::waterdrops
