/*
 * Checks the conversion of slider values between fixed pixels and adaptive percentages, first
 * through the free functions and then through the scaler classes that pick a reference length. The
 * scalers get the current image, selection and mask from a globally installed host, so the fixture
 * installs callbacks that read its own members and a test changes the scene by assigning to them.
 * A fake selection measure supplies border widths and records what it was given. Both globals are
 * cleared after a fixture test, because their callbacks point into that fixture object.
 */
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"
#include "effects/framework/parameters/ModeAndSelectionDimensionBasedSliderScaler.h"
#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "effects/framework/parameters/SelectionBasedSliderScaler.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "effects/framework/tests/FrameworkTestSupport.h"
#include "image/core/FourCC.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

namespace didora {
namespace {

// In fixed mode a value is a pixel count; in adaptive mode it is a percentage of a reference
// length such as the image diagonal.
const int kFixed = kScalingModeFixed;
const int kAdaptive = kScalingModeAdaptive;

TEST(SizeConversions, Functions)
{
    const Rect r(0, 0, 300, 400); // diagonal 500
    EXPECT_EQ(DiagonalLength(r), 500.0f);
    // The second argument divides the result: 10 / 4 = 2.5 pixels. The rectangle plays no part in
    // fixed mode.
    EXPECT_EQ(MultiModeValueToPixels(r, 4.0f, 1.0f, MultiModeValue(kFixed, 10.0)), 2.5f);
    // 10% of the diagonal 500, times the factor 0.1, is 5 pixels. The expected value repeats the
    // float operations in order because the comparison is exact.
    EXPECT_EQ(MultiModeValueToPixels(r, 1.0f, 0.1f, MultiModeValue(kAdaptive, 10.0)),
              ((10.0f * 0.01f) * 0.1f) * 500.0f);
    EXPECT_FLOAT_EQ(MultiModeValueToPixels(r, 2.0f, 1.0f, MultiModeValue(kAdaptive, 50.0)), 125.0f);
    EXPECT_FLOAT_EQ(AdaptiveToPixels(r, 1.0f, 1.0f, 20.0), 100.0f);
    EXPECT_EQ(AdaptiveToPixels(Rect(), 1.0f, 1.0f, 20.0), 0.0f);
    EXPECT_FLOAT_EQ(PixelsToAdaptive(r, 1.0f, 1.0f, 100.0), 20.0f);
    // An empty rectangle has no length to divide by, so the result is a flat 50% whatever the
    // pixel value.
    EXPECT_EQ(PixelsToAdaptive(Rect(), 1.0f, 1.0f, 100.0), 50.0f);
    // Zero width with height 95 still has a nonzero diagonal, yet gives 50 too: emptiness decides,
    // not the diagonal.
    EXPECT_EQ(PixelsToAdaptive(Rect(5, 5, 5, 100), 1.0f, 1.0f, 7.0), 50.0f);
    EXPECT_FLOAT_EQ(PercentOfLengthToPixels(200.0f, 1.0f, 1.0f, 50.0), 100.0f);
    // 50% of 200 is 100; times the factor 0.5 and divided by 2 gives 25.
    EXPECT_FLOAT_EQ(PercentOfLengthToPixels(200.0f, 2.0f, 0.5f, 50.0), 25.0f);
    // Adaptive and back agree.
    EXPECT_FLOAT_EQ(PixelsToAdaptive(r, 2.0f, 0.3f, AdaptiveToPixels(r, 2.0f, 0.3f, 37.0)), 37.0f);
}

/// A host whose image and selection the test sets.
class ScalerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SliderScalerHost host;
        // The callbacks capture the fixture, not its current values, so an assignment made later
        // in a test is seen at the next query.
        host.currentImageId = [this] { return m_imageId; };
        host.imageBounds = [this] { return m_image; };
        host.selectionBounds = [this] { return m_selection; };
        host.maskBuffer = [this] { return m_mask; };
        SetSliderScalerHost(host);
        SetSelectionMeasure([this](const KWImageBuffer& mask, const Rect& selection, float maxDistance,
                                   AbortTester& abort, float& inside, float& outside) {
            ++m_measurements;
            m_measuredBytes = mask.bytesPerSample;
            m_measuredMaskBounds = mask.bounds;
            m_measuredFirstSample = mask.data ? mask.data[0] : 0;
            m_measuredSelection = selection;
            m_maxDistance = maxDistance;
            EXPECT_FALSE(abort.IsAborted());
            inside = m_inside;
            outside = m_outside;
        });
    }
    void TearDown() override
    {
        SetSliderScalerHost(SliderScalerHost());
        SetSelectionMeasure(SelectionMeasureFunction());
    }

    // -1 stands for no current image.
    int32_t m_imageId = 1;
    Rect m_image{0, 0, 300, 400};
    Rect m_selection;
    // Null means the host offers no mask.
    boost::shared_ptr<KWImageBuffer> m_mask;
    float m_inside = 20.0f;
    float m_outside = 40.0f;
    int m_measurements = 0;
    int m_measuredBytes = 0;
    Rect m_measuredMaskBounds;
    // Starts at -1, which no byte sample can equal, so an unmeasured state stays distinguishable
    // from a sample of 0.
    int m_measuredFirstSample = -1;
    Rect m_measuredSelection;
    float m_maxDistance = 0.0f;
};

TEST_F(ScalerTest, ModeBasedUsesTheImageDiagonal)
{
    ModeBasedSliderScaler scaler(FourCC("Wdth")); // factor 0.1
    // 10% of 500 is 50, times the factor 0.1 gives 5 pixels.
    EXPECT_FLOAT_EQ(scaler.ConvertValue(10.0, kAdaptive, kFixed), 5.0);
    EXPECT_FLOAT_EQ(scaler.ConvertValue(5.0, kFixed, kAdaptive), 10.0);
    EXPECT_EQ(scaler.ConvertValue(7.0, kFixed, kFixed), 7.0);
    EXPECT_EQ(scaler.ConvertValue(7.0, kAdaptive, kAdaptive), 7.0);
    // A mode that is neither fixed nor adaptive leaves the value unchanged.
    EXPECT_EQ(scaler.ConvertValue(7.0, kAdaptive, FourCC("beT0")), 7.0);
    m_imageId = -1;
    EXPECT_EQ(scaler.ConvertValue(10.0, kAdaptive, kFixed), 10.0);
    m_imageId = 3;
    // An empty image returns the value as it is, unlike the selection-based scaler, which gives 50
    // or 0.
    m_image = Rect();
    EXPECT_EQ(scaler.ConvertValue(10.0, kAdaptive, kFixed), 10.0);
}

TEST_F(ScalerTest, SelectionBasedFallsBackToTheImage)
{
    SelectionBasedSliderScaler scaler(FourCC("PSob")); // factor 0.1
    m_imageId = -1; // no image-id test here
    EXPECT_FLOAT_EQ(scaler.ConvertValue(10.0, kAdaptive, kFixed), 5.0);
    m_selection = Rect(0, 0, 30, 40); // diagonal 50
    // The selection now replaces the image as reference: 10% of 50, times 0.1, is 0.5.
    EXPECT_FLOAT_EQ(scaler.ConvertValue(10.0, kAdaptive, kFixed), 0.5);
    EXPECT_EQ(SelectionOrImageRect(), m_selection);
    m_selection = Rect();
    m_image = Rect();
    EXPECT_EQ(scaler.ConvertValue(10.0, kFixed, kAdaptive), 50.0);
    EXPECT_EQ(scaler.ConvertValue(10.0, kAdaptive, kFixed), 0.0);
    EXPECT_EQ(scaler.ConvertValue(10.0, kFixed, kFixed), 10.0);
}

TEST_F(ScalerTest, DimensionBasedUsesOneSideOfTheSelection)
{
    m_selection = Rect(10, 10, 210, 60); // 200 x 50
    // The second argument picks the side: 0 the width of 200, 1 the height of 50. So 50% is 100
    // pixels for x and 25 for y.
    ModeAndSelectionDimensionBasedSliderScaler x(FourCC("LIip"), 0), y(FourCC("LIip"), 1);
    EXPECT_FLOAT_EQ(x.ConvertValue(50.0, kAdaptive, kFixed), 100.0);
    EXPECT_FLOAT_EQ(y.ConvertValue(50.0, kAdaptive, kFixed), 25.0);
    EXPECT_FLOAT_EQ(y.ConvertValue(25.0, kFixed, kAdaptive), 50.0);
    EXPECT_EQ(x.ConvertValue(3.0, kFixed, kFixed), 3.0);
    m_imageId = -1;
    EXPECT_EQ(x.ConvertValue(50.0, kAdaptive, kFixed), 50.0);
    m_imageId = 1;
    m_selection = Rect(); // no fall-back to the image
    EXPECT_EQ(x.ConvertValue(50.0, kAdaptive, kFixed), 50.0);
}

TEST_F(ScalerTest, DistanceTransformMeasuresOncePerKey)
{
    DistanceTransFormSliderScaler scaler(testing::FreshCode());
    EXPECT_EQ(scaler.ConvertValue(10.0, kFixed, kFixed), 10.0);
    EXPECT_EQ(m_measurements, 0); // same mode: no measurement

    m_selection = Rect(10, 10, 100, 100);
    scaler.SetTypeFlag(true);                                   // inside: 20
    // 10 pixels against the inside width of 20 is 50%.
    EXPECT_EQ(scaler.ConvertValue(10.0, kFixed, kAdaptive), 50.0);
    EXPECT_EQ(m_measurements, 1);
    EXPECT_EQ(m_measuredSelection, m_selection);
    EXPECT_EQ(m_maxDistance, 500.0f); // image diagonal x factor 1
    // Without a host mask a fully selected 8-bit mask over the image is measured.
    EXPECT_EQ(m_measuredBytes, 1);
    EXPECT_EQ(m_measuredMaskBounds, m_image);
    EXPECT_EQ(m_measuredFirstSample, 255);

    scaler.SetTypeFlag(false); // outside: 40
    // The single measurement delivered both widths, so switching the flag needs no new one: 50% of
    // 40 is 20.
    EXPECT_FLOAT_EQ(scaler.ConvertValue(50.0, kAdaptive, kFixed), 20.0);
    // Later changes of the selection do not measure again.
    m_selection = Rect(0, 0, 5, 5);
    // A fresh measurement would turn the next result into 500, so 20 shows that the stored width
    // is used.
    m_outside = 1000.0f;
    EXPECT_FLOAT_EQ(scaler.ConvertValue(50.0, kAdaptive, kFixed), 20.0);
    EXPECT_EQ(m_measurements, 1);
}

TEST_F(ScalerTest, DistanceTransformZeroWidthCountsAsOnePixel)
{
    m_inside = 0.0f;
    // Not exactly zero, but still far too small to divide by. Whichever width the flag picks, one
    // pixel replaces it, and 10 pixels become 1000%.
    m_outside = 1e-9f;
    // A host mask of two bytes per sample is handed to the measure as it is, in place of the 8-bit
    // default.
    m_mask = boost::make_shared<KWImageBuffer>(Rect(0, 0, 300, 400), 2, 1);
    DistanceTransFormSliderScaler scaler(testing::FreshCode());
    EXPECT_EQ(scaler.ConvertValue(10.0, kFixed, kAdaptive), 1000.0);
    EXPECT_EQ(m_measuredBytes, 2);
    scaler.SetTypeFlag(true);
    EXPECT_FLOAT_EQ(scaler.ConvertValue(1000.0, kAdaptive, kFixed), 10.0);
}

TEST_F(ScalerTest, DistanceTransformWithoutAUsableMaskUsesOnePixel)
{
    m_mask = boost::make_shared<KWImageBuffer>(Rect(0, 0, 10, 10), 4, 1); // float mask: not measured
    DistanceTransFormSliderScaler scaler(testing::FreshCode());
    EXPECT_EQ(scaler.ConvertValue(10.0, kFixed, kAdaptive), 1000.0);
    EXPECT_EQ(m_measurements, 0);
    // With no measure function installed the width is one pixel as well.
    SetSelectionMeasure(SelectionMeasureFunction());
    DistanceTransFormSliderScaler unmeasured(testing::FreshCode());
    EXPECT_EQ(unmeasured.ConvertValue(10.0, kFixed, kAdaptive), 1000.0);
}

// Runs without the fixture, whose set-up would install callbacks. An empty host answers with id -1
// and an empty rectangle, and the scaler then returns its input.
TEST(SizeReferenceHost, NothingInstalledMeansNoImage)
{
    SetSliderScalerHost(SliderScalerHost());
    EXPECT_EQ(CurrentSliderScalerHost().CurrentImageId(), -1);
    EXPECT_EQ(SelectionOrImageRect(), Rect());
    ModeBasedSliderScaler scaler(FourCC("Wdth"));
    EXPECT_EQ(scaler.ConvertValue(10.0, kAdaptive, kFixed), 10.0);
}

} // namespace
} // namespace didora
