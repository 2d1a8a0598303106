// Measuring a selection's inside depth and outside reach for adaptive bevel
// widths.

#include "surfaces/MeasureSelection.h"
#include "surfaces/MaskTo16Bit.h"

#include "effects/framework/core/RenderException.h"
#include "surfaces/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora {
namespace {

using namespace testing_support;
using ResolutionIndependence::MeasureSelection;

TEST(MeasureSelection, EightBitMaskValuesInSixteenBitRange)
{
    struct Case {
        uint8_t in;
        uint16_t out;
    } cases[] = {{0, 0}, {127, 16320}, {128, 16448}, {254, 32640}, {255, 32768}};
    for (const Case& c : cases)
        EXPECT_EQ(MaskSampleTo16Bit(c.in), c.out) << int(c.in);
}

TEST(MeasureSelection, EmptyMaskMeasuresNothing)
{
    const Rect r(0, 0, 100, 80);
    auto mask = MakeMask<uint8_t>(r, [](int32_t, int32_t) { return uint8_t(0); });
    DummyAbortTester never;
    float inside = -1.0f, outside = -1.0f;
    MeasureSelection(*mask, r, 50.0f, 50.0f, inside, outside, never);
    EXPECT_EQ(inside, 0.0f);
    EXPECT_EQ(outside, 0.0f);
}

TEST(MeasureSelection, DiscOfRadiusFifty)
{
    const Rect r(0, 0, 160, 160);
    auto mask8 = DiscMask<uint8_t>(r, 80.0, 80.0, 50.0, 255);
    auto mask16 = DiscMask<uint16_t>(r, 80.0, 80.0, 50.0, 32768);
    DummyAbortTester never;

    struct Case {
        float maxInside, maxOutside;
        float insideLow, insideHigh;
        float outsideLow, outsideHigh;
    } cases[] = {
        {100.0f, 10.0f, 58.5f, 61.5f, 9.0f, 10.0f}, // about 1.2 x 50
        {20.0f, 5.0f, 22.8f, 24.0f, 4.0f, 5.0f},    // capped near 1.2 x maxInside
    };
    for (const Case& c : cases) {
        float in8 = 0, out8 = 0, in16 = 0, out16 = 0;
        MeasureSelection(*mask8, r, c.maxInside, c.maxOutside, in8, out8, never);
        MeasureSelection(*mask16, r, c.maxInside, c.maxOutside, in16, out16, never);
        EXPECT_GE(in8, c.insideLow);
        EXPECT_LE(in8, c.insideHigh);
        EXPECT_GE(out8, c.outsideLow);
        EXPECT_LE(out8, c.outsideHigh);
        EXPECT_EQ(in8, in16);
        EXPECT_EQ(out8, out16);
    }
}

TEST(MeasureSelection, ThreadsMeasureAsTheCallbackTransform)
{
    // Two discs and a bar: the deepest inside and farthest outside bins as the
    // callback transform counts them, on any number of threads.
    const Rect r(0, 0, 300, 220);
    auto mask = MakeMask<uint16_t>(r, [](int32_t x, int32_t y) {
        const bool disc = (x - 80) * (x - 80) + (y - 90) * (y - 90) < 60 * 60 ||
                          (x - 220) * (x - 220) + (y - 150) * (y - 150) < 35 * 35;
        const bool bar = x > 30 && x < 280 && y > 190 && y < 205;
        return static_cast<uint16_t>(disc || bar ? 32768 : 0);
    });
    for (float limit : {15.0f, 70.0f, 250.0f}) {
        ResolutionIndependence::MaximumDiskTransform<unsigned short> reference(limit, limit);
        reference.Initialize(*mask, limit, r.Inflated(static_cast<int32_t>(std::ceil(limit))), 16384.0f);
        DummyAbortTester never;
        reference.Compute(never, nullptr);
        const float wantInside =
            static_cast<float>(reference.LastCountedBin(reference.insideHistogram, reference.insideCount)) * 1.2f;
        const float wantOutside =
            static_cast<float>(reference.LastCountedBin(reference.outsideHistogram, reference.outsideCount));
        for (int threads : {1, 3, 8}) {
            float inside = -1.0f, outside = -1.0f;
            MeasureSelection(*mask, r, limit, limit, inside, outside, never, threads);
            EXPECT_EQ(inside, wantInside) << limit << " " << threads;
            EXPECT_EQ(outside, wantOutside) << limit << " " << threads;
        }
    }
}

/// The lengths the one-thread callback transform counts over the whole area.
void ReferenceLengths(const SingleChannelImage<uint16_t>& mask, const Rect& area, float limitInside, float limitOutside,
                      float& inside, float& outside)
{
    ResolutionIndependence::MaximumDiskTransform<unsigned short> reference(limitInside, limitOutside);
    const float reach = std::max(reference.maxInside, reference.maxOutside);
    reference.Initialize(mask, reach, area.Inflated(static_cast<int32_t>(std::ceil(reach))), 16384.0f);
    DummyAbortTester never;
    reference.Compute(never, nullptr);
    inside = static_cast<float>(reference.LastCountedBin(reference.insideHistogram, reference.insideCount)) * 1.2f;
    outside = static_cast<float>(reference.LastCountedBin(reference.outsideHistogram, reference.outsideCount));
}

TEST(MeasureSelection, WitnessesDecideOnlyWhatTheWholeTransformCounts)
{
    // A soft ellipse far deeper than the limits: small squares decide both
    // lengths, equal to the whole count. A ring thinner than the inside
    // limit, and the ellipse with a limit beyond its depth: no inside pixel
    // reaches the top bin, the witnesses decline and the whole area is
    // measured.
    const Rect r(0, 0, 640, 420);
    auto ellipse = MakeMask<uint16_t>(r, [](int32_t x, int32_t y) {
        const double u = (x - 330.5) / 270.0, v = (y - 205.0) / 180.0;
        const double c = std::min(1.0, std::max(0.0, (1.0 - std::sqrt(u * u + v * v)) * 150.0 + 0.5));
        return static_cast<uint16_t>(c * 32768.0);
    });
    auto ring = MakeMask<uint16_t>(r, [](int32_t x, int32_t y) {
        const double d = std::sqrt((x - 320.0) * (x - 320.0) + (y - 210.0) * (y - 210.0));
        return static_cast<uint16_t>(d > 120.0 && d < 170.0 ? 32768 : 0);
    });
    // A disc whose centre lies one bin short of the limit: the bin below the
    // top is reached, which decides nothing.
    auto disc = MakeMask<uint16_t>(r, [](int32_t x, int32_t y) {
        const double d = std::sqrt((x - 320.0) * (x - 320.0) + (y - 210.0) * (y - 210.0));
        return static_cast<uint16_t>(std::min(1.0, std::max(0.0, 59.2 - d + 0.5)) * 32768.0);
    });
    struct Case {
        const SingleChannelImage<uint16_t>* mask;
        float limitInside, limitOutside;
        bool decided;
    } cases[] = {
        {disc.get(), 60.0f, 60.0f, false},   {ellipse.get(), 60.0f, 60.0f, true},
        {ellipse.get(), 47.3f, 75.8f, true}, {ellipse.get(), 90.0f, 0.0f, true},
        {ring.get(), 60.0f, 60.0f, false},   {ellipse.get(), 400.0f, 40.0f, false}, // deeper than the ellipse
    };
    DummyAbortTester never;
    for (const Case& c : cases) {
        float wantInside = 0, wantOutside = 0;
        ReferenceLengths(*c.mask, r, c.limitInside, c.limitOutside, wantInside, wantOutside);
        float inside = -1.0f, outside = -1.0f;
        EXPECT_EQ(ResolutionIndependence::MeasureByWitnesses(*c.mask, r, c.limitInside, c.limitOutside, inside, outside,
                                                             never, 2),
                  c.decided)
            << c.limitInside << " " << c.limitOutside;
        if (c.decided) {
            EXPECT_EQ(inside, wantInside) << c.limitInside << " " << c.limitOutside;
            EXPECT_EQ(outside, wantOutside) << c.limitInside << " " << c.limitOutside;
        }
        for (int threads : {1, 4}) {
            inside = outside = -1.0f;
            ResolutionIndependence::MeasureSelection16(*c.mask, r, c.limitInside, c.limitOutside, inside, outside,
                                                       never, threads);
            EXPECT_EQ(inside, wantInside) << c.limitInside << " " << c.limitOutside << " " << threads;
            EXPECT_EQ(outside, wantOutside) << c.limitInside << " " << c.limitOutside << " " << threads;
        }
    }
    // A cancelled measurement leaves from the witnesses' transforms too.
    CountdownAbortTester abort(0);
    float inside = -1.0f, outside = -1.0f;
    EXPECT_THROW(ResolutionIndependence::MeasureByWitnesses(*ellipse, r, 60.0f, 60.0f, inside, outside, abort, 2),
                 RenderAbortException);
    EXPECT_EQ(inside, -1.0f);
}

TEST(MeasureSelection, EightBitMasksMeasureAsTheirSixteenBitCopies)
{
    // 8-bit masks are read in the 16-bit range without a copy: soft edges
    // whose crossings lie between the levels, deep enough for witnesses to
    // decide (the ellipse) and not (the ring), give the lengths of their
    // converted copies.
    const Rect r(0, 0, 640, 420);
    auto ellipse = MakeMask<uint8_t>(r, [](int32_t x, int32_t y) {
        const double u = (x - 330.5) / 270.0, v = (y - 205.0) / 180.0;
        const double c = std::min(1.0, std::max(0.0, (1.0 - std::sqrt(u * u + v * v)) * 40.0 + 0.5));
        return static_cast<uint8_t>(std::lround(c * 255.0));
    });
    auto ring = MakeMask<uint8_t>(r, [](int32_t x, int32_t y) {
        const double d = std::sqrt((x - 320.0) * (x - 320.0) + (y - 210.0) * (y - 210.0));
        const double c = std::min(1.0, std::max(0.0, std::min(d - 120.0, 170.0 - d) / 3.0 + 0.5));
        return static_cast<uint8_t>(std::lround(c * 255.0));
    });
    struct Case {
        const SingleChannelImage<uint8_t>* mask;
        float limitInside, limitOutside;
    } cases[] = {{ellipse.get(), 60.0f, 60.0f}, {ellipse.get(), 47.3f, 75.8f}, {ring.get(), 60.0f, 60.0f}};
    DummyAbortTester never;
    for (const Case& c : cases) {
        const auto copy = NewMaskCopy16(*c.mask);
        for (int threads : {1, 4}) {
            float want[2] = {-1.0f, -1.0f}, got[2] = {-1.0f, -1.0f};
            ResolutionIndependence::MeasureSelection16(*copy, r, c.limitInside, c.limitOutside, want[0], want[1], never,
                                                       threads);
            MeasureSelection(*c.mask, r, c.limitInside, c.limitOutside, got[0], got[1], never, threads);
            EXPECT_GT(want[0], 0.0f);
            EXPECT_EQ(got[0], want[0]) << c.limitInside << " " << threads;
            EXPECT_EQ(got[1], want[1]) << c.limitOutside << " " << threads;
        }
    }
}

TEST(MeasureSelection, OutsideInputLimitsAndCancellation)
{
    const Rect r(0, 0, 60, 60);
    auto mask = DiscMask<uint8_t>(r, 30.0, 30.0, 20.0, 255);
    DummyAbortTester never;
    float inside = -1.0f, outside = -1.0f;
    // NaN and negative limits count as 0: nothing is counted.
    MeasureSelection(*mask, r, std::nanf(""), -5.0f, inside, outside, never);
    EXPECT_EQ(inside, 0.0f);
    EXPECT_EQ(outside, 0.0f);

    CountdownAbortTester abort(0);
    EXPECT_THROW(MeasureSelection(*mask, r, 30.0f, 30.0f, inside, outside, abort), RenderAbortException);
}

} // namespace
} // namespace didora
