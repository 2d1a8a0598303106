// The bevel height field: affected rectangle, distance field for inside and
// outside bevels, profile heights and the bump textures.

#include "surfaces/BevelSettings.h"
#include "surfaces/MeasureSelection.h"

#include "effects/framework/core/RenderException.h"
#include "surfaces/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;

/// Records every progress value.
class RecordingSink : public ProgressUpdateSink {
public:
    void SetProgress(double f) override { values.push_back(f); }
    std::vector<double> values;
};

TEST(BevelSettings, SizeOperations)
{
    // A rectangle 20 pixels high brings the width of 50 down to 8, while in the larger one the
    // width of 7 passes unchanged.
    EXPECT_EQ(BevelSettingsCommon::LimitToSelectionSize(Rect(0, 0, 100, 20), 50.0f), 8.0f);
    EXPECT_EQ(BevelSettingsCommon::LimitToSelectionSize(Rect(0, 0, 100, 200), 7.0f), 7.0f);

    struct Case {
        float width;
        float smoothing;
        int32_t grow;
    } cases[] = {{10.0f, 0.0f, 12}, {10.0f, 0.005f, 12}, {10.3f, 0.0f, 13}, {1.5f, 0.0f, 4}};
    // The growth is the width rounded up plus 2: 10.3 gives 11 + 2 = 13 and 1.5 gives 2 + 2 = 4. A
    // smoothing of 0.005 is too small to count and adds nothing.
    for (const Case& c : cases) {
        BevelSettings<uint8_t> s;
        s.width = c.width;
        s.distanceSmoothing = c.smoothing;
        s.taskRect = Rect(10, 20, 30, 40);
        EXPECT_EQ(s.AffectedRect(), Rect(10, 20, 30, 40).Inflated(c.grow)) << c.width;
    }
}

/// A straight vertical edge whose contour at 16384 lies at x = 49.8: columns up
/// to 49 full, column 50 at 12288, the rest empty.
std::unique_ptr<SingleChannelImage<uint16_t>> EdgeMask()
{
    // Full coverage is 32768. Between column 49 and column 50 the value drops by 20480, and 16384
    // is reached after (32768 - 16384) / 20480 = 0.8 of a pixel, hence 49.8. The fractional
    // position shows whether the distances are measured from the interpolated contour or from
    // whole pixels.
    return MakeMask<uint16_t>(Rect(0, 0, 100, 40), [](int32_t x, int32_t) {
        return static_cast<uint16_t>(x <= 49 ? 32768 : (x == 50 ? 12288 : 0));
    });
}

std::unique_ptr<SingleChannelImage<float>> DistanceField(BevelSettings<uint16_t>& s)
{
    // No valid distance is negative, so a pixel that ComputeDistanceField leaves out still holds
    // -1 and is noticed by the range checks.
    auto distance = FloatImage(s.AffectedRect(), -1.0f);
    s.ComputeDistanceField(*distance);
    return distance;
}

TEST(BevelSettings, OutsideReachAndTheWidthInPixels)
{
    struct Reach {
        float width;
        float smoothness;
        int32_t grow;
    } reaches[] = {
        {10.0f, 60.0f, 17},                      // 10 + ceil(0.35 x 10 x 0.5 x 3) + 1
        {10.0f, 20.0f, 11},                      // no smoothing term at or below 20
        {2.5f, 10.0f, 4},   {10.0f, 500.0f, 22}, // the smoothing fraction stops at 1: 10 + ceil(10.5) + 1
        {-3.0f, 60.0f, 1},  {std::nanf(""), 60.0f, 1}, {1e30f, 0.0f, 1000000001}, // widths beyond 1e9 count as 1e9
    };
    // A negative or NaN width counts as 0 and leaves only the extra pixel. The limit of 1e9 keeps
    // the sum within int32_t; converting 1e30 or NaN to an integer directly would be undefined.
    for (const Reach& r : reaches)
        EXPECT_EQ(BevelSettingsCommon::OutsideReach(r.width, r.smoothness), r.grow) << r.width << ", " << r.smoothness;

    // A whole 40 x 30 selection: pixels divide by the scale, percent of the
    // measured half-width; never below 1.5.
    const auto mask = MakeMask<uint8_t>(Rect(0, 0, 40, 30), [](int32_t, int32_t) { return uint8_t(255); });
    DummyAbortTester never;
    const Rect area(0, 0, 40, 30);
    // 12 pixels at scale 2 give 6. The next call gets 2 / 2 = 1, which the lower limit raises to
    // 1.5.
    EXPECT_EQ(BevelWidthInPixels(MultiModeValue(kScalingModeFixed, 12.0), 0.1f, *mask, area, area, 2.0, true, never),
              6.0f);
    EXPECT_EQ(BevelWidthInPixels(MultiModeValue(kScalingModeFixed, 2.0), 0.1f, *mask, area, area, 2.0, true, never),
              1.5f);
    EXPECT_EQ(BevelWidthInPixels(MultiModeValue(kScalingModeAdaptive, 0.0), 0.1f, *mask, area, area, 1.0, true, never),
              1.5f);
    float inside = 1.0f, outside = 1.0f;
    // The expected width is measured with the same function on the same mask rather than written
    // as a number, so this ties 100 percent to the measured inside value and does not test the
    // measurement itself.
    ResolutionIndependence::MeasureSelection(*mask, area, 5.0f, 5.0f, inside, outside, never);
    EXPECT_EQ(
        BevelWidthInPixels(MultiModeValue(kScalingModeAdaptive, 100.0), 0.1f, *mask, area, area, 1.0, true, never),
        std::max(1.5f, inside));
}

TEST(BevelSettings, InsideAndOutsideDistances)
{
    auto mask = EdgeMask();
    const float W = 10.0f;
    // d is the signed distance from the contour at 49.8, positive outside. Inside at x = 46: 0.5 +
    // 3.8 = 4.3. Outside at x = 54: 10 - 0.5 - 4.2 = 5.3. Results beyond 0 or W are clamped, as at
    // x = 51, where 0.5 - 1.2 gives 0.
    struct Case {
        int32_t placement;
        int32_t x;
        float expected;
    } cases[] = {
        // Inside: 0.5 - d up to W, 0 half a pixel or more outside.
        {BevelPlacementInside, 30, 10.0f}, {BevelPlacementInside, 41, 9.3f}, {BevelPlacementInside, 46, 4.3f},
        {BevelPlacementInside, 49, 1.3f},  {BevelPlacementInside, 50, 0.3f}, {BevelPlacementInside, 51, 0.0f},
        {BevelPlacementInside, 80, 0.0f},
        // Outside: W inside, then W - 0.5 - d down to 0.
        {BevelPlacementOutside, 30, 10.0f}, {BevelPlacementOutside, 49, 10.0f}, {BevelPlacementOutside, 50, 9.3f},
        {BevelPlacementOutside, 54, 5.3f},  {BevelPlacementOutside, 59, 0.3f},  {BevelPlacementOutside, 60, 0.0f},
        {BevelPlacementOutside, 80, 0.0f},
    };
    for (int32_t placement : {BevelPlacementInside, BevelPlacementOutside}) {
        BevelSettings<uint16_t> s;
        s.selectionMask = mask.get();
        s.width = W;
        s.placement = placement;
        s.taskRect = Rect(20, 10, 80, 30);
        auto distance = DistanceField(s);
        // The task rectangle grows by 12 on each side, so the field has rows above and below the
        // mask, which spans rows 0 to 39. Those rows have to be filled as well.
        EXPECT_EQ(distance->Bounds(), Rect(8, -2, 92, 42));
        for (const Case& c : cases) {
            if (c.placement != placement)
                continue;
            // Row 20 is about 20 pixels from the mask's top and bottom, twice the width, so only
            // the vertical edge shapes the values compared here.
            EXPECT_NEAR(*distance->SampleAddress(c.x, 20), c.expected, 2e-3f)
                << (placement == BevelPlacementInside ? "inside x=" : "outside x=") << c.x;
        }
        // Every pixel was written, within 0..W.
        for (int32_t y = distance->Bounds().top; y < distance->Bounds().bottom; ++y)
            for (int32_t x = distance->Bounds().left; x < distance->Bounds().right; ++x) {
                const float v = *distance->SampleAddress(x, y);
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, W);
            }
    }
}

TEST(BevelSettings, EightBitMaskThreshold)
{
    struct Case {
        uint8_t level;
        float deepInside;
    } cases[] = {{255, 10.0f}, {128, 10.0f}, {127, 0.0f}};
    // The contour of an 8-bit mask lies between 127 and 128: a region of 128 is wholly inside and
    // one of 127 wholly outside. The field, the task rectangle grown by 12, ends well before the
    // edge at x = 60, so the sampled pixel is on the plateau or at 0.
    for (const Case& c : cases) {
        auto mask = MakeMask<uint8_t>(Rect(0, 0, 80, 40),
                                      [&](int32_t x, int32_t) { return x < 60 ? c.level : uint8_t(0); });
        BevelSettings<uint8_t> s;
        s.selectionMask = mask.get();
        s.width = 10.0f;
        s.taskRect = Rect(25, 15, 35, 25);
        auto distance = FloatImage(s.AffectedRect(), -1.0f);
        s.ComputeDistanceField(*distance);
        EXPECT_NEAR(*distance->SampleAddress(30, 20), c.deepInside, 1e-4f) << int(c.level);
    }
}

TEST(BevelSettings, ProgressFollowsTheBlurs)
{
    auto mask = EdgeMask();
    struct Case {
        float cornerRadius;
        float edgeSoftness;
        double firstAtLeast; // where the first report may start
        double firstBelow;
    } cases[] = {
        {0.0f, 0.0f, 0.0, 0.3},    // transform from 0
        {0.005f, 0.0f, 0.15, 0.31}, // no first blur, but the minimum pass
        {2.0f, 0.0f, 0.0, 0.15},    // first blur from 0
        {0.0f, 1.0f, 0.0, 0.5},     // one blur of sigma 2.5 from 0
    };
    // A corner radius of 0.005 is too small for a first blur but not zero, so the minimum pass
    // still runs; the share of the skipped blur counts as done and reports start at 0.15 or later.
    // Ranges are used because a stage's first report may come after some of its work.
    for (const Case& c : cases) {
        RecordingSink sink;
        BevelSettings<uint16_t> s;
        s.selectionMask = mask.get();
        s.width = 6.0f;
        s.cornerRadius = c.cornerRadius;
        s.edgeSoftness = c.edgeSoftness;
        s.distanceSmoothing = 1.5f;
        s.taskRect = Rect(30, 10, 70, 30);
        s.progress = &sink;
        // The field is dropped; only the progress reports matter. They must not step back from one
        // stage to the next, and the last one must be 1.
        DistanceField(s);
        ASSERT_FALSE(sink.values.empty());
        EXPECT_GE(sink.values.front(), c.firstAtLeast) << c.cornerRadius << " " << c.edgeSoftness;
        EXPECT_LT(sink.values.front(), c.firstBelow) << c.cornerRadius << " " << c.edgeSoftness;
        EXPECT_TRUE(std::is_sorted(sink.values.begin(), sink.values.end()));
        EXPECT_DOUBLE_EQ(sink.values.back(), 1.0);
    }
}

TEST(BevelSettings, BlurredEdgesKeepThePlateau)
{
    auto mask = EdgeMask();
    BevelSettings<uint16_t> s;
    s.selectionMask = mask.get();
    s.width = 8.0f;
    s.cornerRadius = 3.0f;
    s.edgeSoftness = 1.0f;
    s.distanceSmoothing = 2.0f;
    s.taskRect = Rect(20, 10, 80, 30);
    auto distance = DistanceField(s);
    // Columns 25 and 75 are about 25 pixels from the contour, far enough that the blurs must leave
    // the plateau at the full width and the ground at 0.
    EXPECT_NEAR(*distance->SampleAddress(25, 20), 8.0f, 1e-3f);
    EXPECT_NEAR(*distance->SampleAddress(75, 20), 0.0f, 1e-3f);
    // Values fall monotonically across the edge.
    for (int32_t x = 30; x < 70; ++x)
        EXPECT_GE(*distance->SampleAddress(x, 20) + 1e-4f, *distance->SampleAddress(x + 1, 20)) << x;
}

// Without a blur the field is blended with itself, several samples at once;
// every sample must come out bit for bit as the formula gives it alone:
// plateau, foot, slope, beyond the width, negative, the weight's pole near
// t = -0.214, zeros of both signs, NaN and infinities, at row lengths that
// leave every remainder.
TEST(BevelSettings, UnblurredSmoothingBlendsEachSampleByTheFormula)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            7.5f,
                            8.0f,
                            8.0001f,
                            12.0f,
                            -0.5f,
                            -1.7142859f,
                            -1.8f,
                            -3.0f,
                            0.001f,
                            3.3f,
                            1e30f,
                            -1e30f,
                            1e-40f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN(),
                            2.2f,
                            4.0f,
                            5.9f,
                            0.25f,
                            -0.1f,
                            -0.33f,
                            -0.7f,
                            -1.1f};
    const int32_t count = static_cast<int32_t>(sizeof values / sizeof values[0]);
    for (float width : {8.0f, 7.0f, 3.0f, 0.3f, 1e-4f, 1000.0f}) {
        // The row length moves each value to different places in a row, so both grouped samples
        // and left-over ones meet the special values. With 27 values and rows of 4 there are 7
        // rows, and the 28th sample repeats the first value.
        for (int32_t rowLength = 1; rowLength <= 9; ++rowLength) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", rows of " << rowLength);
            const int32_t rows = (count + rowLength - 1) / rowLength;
            // The origin is away from zero, and above it in y, so that mixing up image coordinates
            // and row indices would show.
            SingleChannelImage<float> field(Rect(3, -2, 3 + rowLength, -2 + rows));
            for (int32_t k = 0; k < rowLength * rows; ++k)
                *field.SampleAddress(3 + k % rowLength, -2 + k / rowLength) = values[k % count];
            DummyAbortTester never;
            // A smoothing of 0 selects the path without a blur, where the field takes the place of
            // its own blurred copy.
            BevelSettingsCommon::SmoothDistanceField(field, width, 0.0f, never, nullptr, 0.0, 1.0, 2);
            // Narrower widths count as 0.001, which keeps the division below defined; 1e-4 in the
            // list reaches this limit.
            const float w = width >= 0.001f ? width : 0.001f;
            for (int32_t k = 0; k < rowLength * rows; ++k) {
                const float D = values[k % count];
                const float t = D / w;
                // The weight rises from about 0 at t = 0 to 1 at t = 1, quickly at first: at t =
                // 0.5 it is 1.2142857 - 0.2602041 / 0.7142857 = 0.85. Just below 0 it turns
                // negative and is cut to 0; beyond the pole it exceeds 1 and is cut to 1.
                float weight = 1.2142857f + 0.2602041f / (-0.21428573f - t);
                // Written as a negated comparison so that a NaN weight becomes 0 as well; weight <
                // 0 would let NaN through.
                if (!(weight >= 0.0f))
                    weight = 0.0f;
                else if (weight > 1.0f)
                    weight = 1.0f;
                // Dividing by w and multiplying back may not return D exactly. The formula keeps
                // that rounding error, so replacing the term by 0 would change the last bits, and
                // for an infinite D it would lose the NaN that the difference gives.
                const float expected = D + weight * ((D / w) * w - D);
                const float got = *field.SampleAddress(3 + k % rowLength, -2 + k / rowLength);
                // Bytes are compared because == would reject a matching NaN and would accept 0 in
                // place of -0.
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                    << "sample " << k << " (" << D << "): " << got << " against " << expected;
            }
        }
    }
}

TEST(BevelSettings, ApplyProfileHeights)
{
    BevelSettings<uint8_t> s;
    s.width = 10.0f;
    s.heightFraction = 0.0f;
    const Rect r(0, 0, 4, 1);
    auto distance = FloatImage(r, 0.0f);
    *distance->SampleAddress(0, 0) = 10.0f; // plateau: profile at 0
    *distance->SampleAddress(1, 0) = 0.0f;  // foot: profile at 1
    *distance->SampleAddress(2, 0) = 5.0f;  // halfway
    *distance->SampleAddress(3, 0) = 2.0f;
    auto height = FloatImage(r, -1.0f);
    float scale = 0.0f;
    // The scale is an output: (0.1 + heightFraction) x width. Each height is the scale times the
    // profile at 1 - distance / width, so a distance of 2 is read at 0.8, where the button curve
    // gives sqrt(1 - 0.64) = 0.6.
    s.ApplyProfile(scale, *distance, *height);
    EXPECT_FLOAT_EQ(scale, 1.0f); // (0.1 + 0) x 10
    EXPECT_FLOAT_EQ(*height->SampleAddress(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(*height->SampleAddress(1, 0), 0.0f);
    EXPECT_NEAR(*height->SampleAddress(2, 0), std::sqrt(0.75f), 1e-6f);
    EXPECT_NEAR(*height->SampleAddress(3, 0), std::sqrt(1.0f - 0.64f), 1e-6f);

    s.heightFraction = 0.5f;
    s.ApplyProfile(scale, *distance, *height);
    // (0.1 + 0.5) x 10 = 6. The plateau, where the button curve is 1, rises to the same value.
    EXPECT_FLOAT_EQ(scale, 6.0f);
    EXPECT_FLOAT_EQ(*height->SampleAddress(0, 0), 6.0f);

    s.DestroyProfileCurve();
    // Destroying the curve must leave the three points of the default curve, not an empty profile.
    EXPECT_EQ(s.profile.points.size(), 3u);
}

// Every height is the curve at its own pixel's distance, whatever the runs of
// equal distances around it: runs shorter and longer than a few samples,
// starting anywhere, a run of NaN (never equal to itself) and both zeros.
TEST(BevelSettings, ApplyProfileRunsGiveEachPixelItsOwnHeight)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float distance;
        int run;
    } runs[] = {{3.0f, 1}, {4.0f, 2}, {11.0f, 13}, {0.0f, 3}, {-0.0f, 5}, {nan, 6},  {2.5f, 4},
                {7.0f, 9}, {7.5f, 1}, {11.0f, 8},  {1.0f, 7}, {0.0f, 1},  {6.0f, 17}};
    std::vector<float> row;
    for (const auto& r : runs)
        row.insert(row.end(), static_cast<size_t>(r.run), r.distance);
    for (int32_t shift : {0, 1, 3}) {
        // The shift drops the first samples of the row, so the same runs begin at other offsets
        // and the row length changes too, which varies how the runs line up with any grouping of
        // samples.
        const Rect rect(0, 0, static_cast<int32_t>(row.size()) - shift, 2);
        auto distance = FloatImage(rect, 0.0f);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < rect.right; ++x)
                *distance->SampleAddress(x, y) = row[static_cast<size_t>(x + shift)];
        BevelSettings<uint8_t> s;
        s.width = 11.0f;
        s.heightFraction = 0.3f;
        auto height = FloatImage(rect, -1.0f);
        float scale = 0.0f;
        s.ApplyProfile(scale, *distance, *height);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < rect.right; ++x) {
                // This repeats the position in single precision for each pixel on its own. A
                // height reused from a neighbour is right only when the distances are equal; 0 and
                // -0 compare equal and both give position 1, while NaN equals nothing and has to
                // be evaluated or handled by itself.
                const float expected = scale * s.profile.Evaluate(1.0f - *distance->SampleAddress(x, y) / 11.0f);
                const float got = *height->SampleAddress(x, y);
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                    << "shift " << shift << " at " << x << "," << y << ": " << got << " against " << expected;
            }
    }
}

// The heights made in bands of rows on helper threads are the heights of one
// thread, bit for bit, for a built-in and a fitted curve, with the distance
// image covering the height image or only part of it (its outside value
// beyond), and for a height image of one row.
TEST(BevelSettings, ApplyProfileInBandsMakesTheHeightsOfOneThread)
{
    // The third point, at 0.7, is sharp, so the fit has two runs and the bands have to agree on
    // both sides of the split.
    QString custom = QStringLiteral("CustomCurve: 4 0 0 0 0.3 0.9 0 0.7 0.4 1 1 1 0 1650676785 1650611507");
    struct Case {
        const char* name;
        QString profile;
        Rect heights;
        Rect distance;
    } cases[] = {
        {"button, covered", QString(), Rect(-3, 5, 120, 97), Rect(-10, 0, 130, 110)},
        {"fitted curve, covered", custom, Rect(0, 0, 77, 131), Rect(-2, -2, 79, 133)},
        {"fitted curve, partly outside", custom, Rect(-5, -5, 90, 60), Rect(10, 0, 70, 70)},
        {"one row", custom, Rect(0, 7, 300, 8), Rect(0, 0, 300, 20)},
    };
    for (const Case& c : cases) {
        auto distance = FloatImage(c.distance, 0.0f);
        // In the partly outside case the heights reach beyond the distance image on several sides,
        // and those pixels have to use this value whichever band they fall in.
        distance->outsideValue = 2.5f;
        // The pattern varies from pixel to pixel and goes up to 40 x 0.3 = 12. That is past the
        // width of 11, so some profile positions fall below 0 and are clamped.
        for (int32_t y = c.distance.top; y < c.distance.bottom; ++y)
            for (int32_t x = c.distance.left; x < c.distance.right; ++x)
                *distance->SampleAddress(x, y) = static_cast<float>((x * 7 + y * 13) % 41) * 0.3f;
        std::vector<float> expected;
        // One thread has to come first, since its heights become the reference for the others.
        // With 8 threads the one-row image has fewer rows than threads.
        for (int threads : {1, 2, 3, 8}) {
            BevelSettings<uint8_t> s;
            s.width = 11.0f;
            s.heightFraction = 0.4f;
            s.threads = threads;
            if (!c.profile.isEmpty()) {
                s.SetProfileText(c.profile);
                // If the text were not accepted, the curve would not be the custom one and the
                // fitted cases would pass without testing the fit.
                ASSERT_EQ(s.profile.curveType, CurveTypeCustom) << c.name;
            }
            auto height = FloatImage(c.heights, -1.0f);
            float scale = 0.0f;
            s.ApplyProfile(scale, *distance, *height);
            EXPECT_FLOAT_EQ(scale, (0.1f + 0.4f) * 11.0f) << c.name;
            std::vector<float> got;
            for (int32_t y = c.heights.top; y < c.heights.bottom; ++y)
                for (int32_t x = c.heights.left; x < c.heights.right; ++x)
                    got.push_back(*height->SampleAddress(x, y));
            if (threads == 1) {
                expected = got;
                continue;
            }
            ASSERT_EQ(got.size(), expected.size()) << c.name;
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << c.name << " at " << threads << " threads, sample " << i;
        }
    }
}

// One set of texture inputs, passed with Textured's fixed width of 10; heightFraction also sets
// the height scale there.
struct Texture {
    int32_t kind;
    float depth;
    float heightFraction;
};

// Textures a flat surface of height start, so any difference from start in the result comes from
// the texture alone. The seed selects the pattern, and a null sink means no progress is recorded.
std::unique_ptr<SingleChannelImage<float>> Textured(const Rect& r, const Texture& t, float start, int32_t seed = 7,
                                                    ProgressUpdateSink* sink = nullptr)
{
    auto height = FloatImage(r, start);
    auto distance = FloatImage(r, 10.0f); // t = 1 everywhere
    RenderContext<uint8_t> context;
    DummyAbortTester never;
    context.abortTester = &never;
    // The same formula as the scale that ApplyProfile returns, here for the width of 10: a
    // heightFraction of 0.5 gives 6.
    const float heightScale = (0.1f + t.heightFraction) * 10.0f;
    BevelSettingsCommon::ApplySurfaceTexture(context, *height, *distance, t.kind, 10.0f, t.heightFraction, 20.0f,
                                             t.depth, seed, heightScale, 1.0, sink);
    return height;
}

TEST(BevelSurfaceTexture, KindsThatChangeNothing)
{
    const Rect r(0, 0, 40, 30);
    // The four cases stop for different reasons: no texture chosen, an unknown kind, a depth of 0,
    // and a height fraction of 0 for the rough kind.
    const Texture none[] = {{BevelSurfaceNone, 50.0f, 0.5f},
                            {FourCC("suR9"), 50.0f, 0.5f},
                            {BevelSurfaceLumps, 0.0f, 0.5f},
                            {BevelSurfaceRough, 50.0f, 0.0f}};
    for (const Texture& t : none) {
        RecordingSink sink;
        auto h = Textured(r, t, 3.0f, 7, &sink);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(*h->SampleAddress(x, y), 3.0f) << FourCCToString(t.kind);
        // Only the first two cases must stay silent; for known kinds without effect the test
        // leaves open whether progress is reported.
        if (t.kind != BevelSurfaceLumps && t.kind != BevelSurfaceRough) {
            EXPECT_TRUE(sink.values.empty());
        }
    }
}

TEST(BevelSurfaceTexture, PitsOnlyDentAndLumpsSwellBothWays)
{
    const Rect r(0, 0, 64, 64);
    const float start = 2.0f;
    // With a height fraction of 0.5 and a height scale of 6 this is 0.155 x 6 = 0.93, so no pit
    // may go below 2 - 0.93 = 1.07, apart from the small rounding margin in the check.
    const float k = (0.29f * 0.5f + 0.01f) * 6.0f; // the deepest dent at t = 1
    auto pits = Textured(r, {BevelSurfacePits, 100.0f, 0.5f}, start);
    auto lumps = Textured(r, {BevelSurfaceLumps, 50.0f, 0.5f}, start);
    // The rough surface starts at 0, so a downward change has to be stopped at 0; starting higher
    // could hide a missing lower limit.
    auto rough = Textured(r, {BevelSurfaceRough, 50.0f, 0.5f}, 0.0f);
    bool dented = false, up = false, down = false;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const float p = *pits->SampleAddress(x, y);
            EXPECT_LE(p, start);
            EXPECT_GE(p, std::max(0.0f, start - k - 1e-5f));
            dented = dented || p < start;
            const float l = *lumps->SampleAddress(x, y);
            up = up || l > start;
            down = down || l < start;
            EXPECT_GE(*rough->SampleAddress(x, y), 0.0f);
        }
    }
    EXPECT_TRUE(dented);
    EXPECT_TRUE(up);
    EXPECT_TRUE(down);
}

TEST(BevelSurfaceTexture, OverlappingTilesAgree)
{
    for (int32_t kind : {BevelSurfacePits, BevelSurfaceLumps, BevelSurfaceRough}) {
        const Texture t{kind, 60.0f, 0.3f};
        // The tiles share columns 30 to 49 and rows 20 to 49 but have different origins. Equal
        // values there mean that the pattern depends on image coordinates and the seed, not on the
        // tile; otherwise seams would show between tiles rendered separately.
        auto a = Textured(Rect(0, 0, 50, 50), t, 1.0f, 1234);
        auto b = Textured(Rect(30, 20, 90, 70), t, 1.0f, 1234);
        auto other = Textured(Rect(30, 20, 90, 70), t, 1.0f, 1235);
        bool differs = false;
        for (int32_t y = 20; y < 50; ++y)
            for (int32_t x = 30; x < 50; ++x) {
                ASSERT_EQ(*a->SampleAddress(x, y), *b->SampleAddress(x, y)) << FourCCToString(kind);
                // Neighbouring seeds may agree at some pixels, so one difference within the
                // overlap is enough.
                differs = differs || *other->SampleAddress(x, y) != *b->SampleAddress(x, y);
            }
        EXPECT_TRUE(differs) << FourCCToString(kind);
    }
}

TEST(BevelSurfaceTexture, CancellationKeepsTheRowsDone)
{
    const Rect r(0, 0, 20, 10);
    auto height = FloatImage(r, 1.0f);
    auto distance = FloatImage(r, 10.0f);
    RenderContext<uint16_t> context;
    // The rows are textured in place from the top with one abort check for each, so the exception
    // leaves the finished rows changed and everything from row 3 on at its starting height.
    CountdownAbortTester abort(3); // three rows, then cancelled
    context.abortTester = &abort;
    EXPECT_THROW(BevelSettingsCommon::ApplySurfaceTexture(context, *height, *distance, BevelSurfaceLumps, 10.0f, 0.5f,
                                                          8.0f, 80.0f, 3, 6.0f, 1.0, nullptr),
                 RenderAbortException);
    int changedRows = 0;
    for (int32_t y = 0; y < 10; ++y) {
        bool changed = false;
        for (int32_t x = 0; x < 20; ++x)
            changed = changed || *height->SampleAddress(x, y) != 1.0f;
        changedRows += changed ? 1 : 0;
        if (y >= 3) {
            EXPECT_FALSE(changed) << y;
        }
    }
    // At least one of the first three rows must have changed. Without this the test would also
    // pass if the call threw before doing any work.
    EXPECT_GT(changedRows, 0);
}

} // namespace
} // namespace didora
