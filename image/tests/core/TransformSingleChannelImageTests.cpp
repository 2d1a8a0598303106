/*
 * Checks TransformSingleChannelImage for 8-bit and 16-bit samples against values worked out from
 * the source image. Each test builds a source, sets up a transform and compares the result with
 * the source read at the inverse-mapped position. The forward matrix decides where the result
 * lies, and the expected bounds are the mapped rectangle grown by 3 pixels on each side. Positions
 * off the source read its outsideValue, so the grown margin is checked along with the inside.
 */
#include "image/core/TransformSingleChannelImage.h"

#include "image/tests/core/RectPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace didora {
namespace {

template <typename T>
class TransformSingleChannel : public ::testing::Test {};
using SampleTypes = ::testing::Types<uint8_t, uint16_t>;
TYPED_TEST_SUITE(TransformSingleChannel, SampleTypes);

// The ramp starts at 1 and steps by 10 per column and 3 per row, so in these small images
// neighbouring samples differ and none equals the outside value 0. For the 6 by 4 source the
// largest sample is 1 + 50 + 9 = 60, which fits 8 bits.
template <typename T>
SingleChannelImage<T> MakeRamp(const Rect& bounds, T outside)
{
    SingleChannelImage<T> image(bounds);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            *image.PixelAddress(x, y) = static_cast<T>(1 + (x - bounds.left) * 10 + (y - bounds.top) * 3);
    image.outsideValue = outside;
    return image;
}

TYPED_TEST(TransformSingleChannel, IdentityCopiesTheGrownRectangle)
{
    using T = TypeParam;
    for (T outside : {T(0), T(9)}) {
        SCOPED_TRACE(static_cast<int>(outside));
        const SingleChannelImage<T> source = MakeRamp<T>(Rect(2, 3, 8, 7), outside);
        const Rect rect(4, 4, 6, 7);
        const auto result = TransformSingleChannelImage(Transform2D(), rect, source);
        ASSERT_TRUE(result);
        // The rectangle (4,4,6,7) grows by 3 on each side. The result reaches past the source,
        // which starts at (2,3), so the loop below also covers outside reads.
        EXPECT_EQ(result->Bounds(), Rect(1, 1, 9, 10));
        EXPECT_EQ(result->outsideValue, 0);
        EXPECT_TRUE(result->buffer.owns);
        for (int y = 1; y < 10; ++y)
            for (int x = 1; x < 9; ++x)
                ASSERT_EQ(*result->PixelAddress(x, y), source.GetValue(IntPoint(x, y))) << x << "," << y;
    }
}

TYPED_TEST(TransformSingleChannel, QuarterTurnMapsThroughTheInverse)
{
    using T = TypeParam;
    const SingleChannelImage<T> source = MakeRamp<T>(Rect(0, 0, 4, 2), T(0));
    Transform2D turn; // x' = y, y' = -x; back: (x, y) = (-y', x')
    const double m[4] = {0, 1, -1, 0}, inv[4] = {0, -1, 1, 0};
    // Writing the elements directly updates neither matrix from the other, so both are filled by
    // hand and must stay inverses of each other.
    for (int i = 0; i < 4; ++i) {
        turn.m[i] = m[i];
        turn.inverse[i] = inv[i];
    }
    const auto result = TransformSingleChannelImage(turn, source.Bounds(), source);
    // Corners (0,0) (4,0) (0,2) (4,2) go to (0,0) (0,-4) (2,0) (2,-4).
    EXPECT_EQ(result->Bounds(), Rect(-3, -7, 5, 3));
    // For example, output (1,-3) reads source (3,1), which holds 1 + 30 + 3 = 34.
    for (int y = -7; y < 3; ++y)
        for (int x = -3; x < 5; ++x)
            ASSERT_EQ(*result->PixelAddress(x, y), source.GetValue(IntPoint(-y, x))) << x << "," << y;
}

TYPED_TEST(TransformSingleChannel, InterpolatesByTruncation)
{
    using T = TypeParam;
    const T high = static_cast<T>(SampleTraits<T>::kMax);
    SingleChannelImage<T> source(Rect(0, 0, 2, 1));
    *source.PixelAddress(0, 0) = high;
    *source.PixelAddress(1, 0) = 0;
    // With a nonzero outside value, a border blend cannot be mistaken for the 0 stored in the
    // second pixel.
    source.outsideValue = high;
    Transform2D stretch; // twice as wide: output x reads source x / 2
    stretch.m[0] = 2.0;
    stretch.inverse[0] = 0.5;
    const auto result = TransformSingleChannelImage(stretch, source.Bounds(), source);
    EXPECT_EQ(result->Bounds(), Rect(-3, -3, 7, 4));
    // Halfway between max and 0 on the source row: 127 (8-bit), 16384 (16-bit); truncated.
    EXPECT_EQ(*result->PixelAddress(1, 0), static_cast<T>(SampleTraits<T>::kMax / 2));
    // Source x = 1.5: between 0 and the outside value, blended at the border.
    EXPECT_EQ(*result->PixelAddress(3, 0), static_cast<T>(SampleTraits<T>::kMax / 2));
    // Row -1 reads the outside value above the source.
    EXPECT_EQ(*result->PixelAddress(2, -1), high);
    EXPECT_EQ(*result->PixelAddress(0, 0), high);
    EXPECT_EQ(*result->PixelAddress(2, 0), 0);
}

TYPED_TEST(TransformSingleChannel, LargeTurnsSampleEveryPixelAsAlone)
{
    // Large enough for many bands of rows on helper threads: every pixel is
    // the source sampled at its inverse-mapped position.
    using T = TypeParam;
    SingleChannelImage<T> source(Rect(-20, 10, 380, 290));
    for (int y = 10; y < 290; ++y)
        for (int x = -20; x < 380; ++x)
            *source.PixelAddress(x, y) = static_cast<T>(((x * 7 + y * 13) ^ (x * y)) & 0xff);
    Transform2D turn;
    turn.SetRotationDegrees(-37.0);
    const auto result = TransformSingleChannelImage(turn, Rect(0, 20, 350, 280), source);
    const Rect bounds = result->Bounds();
    // The 350 by 260 rectangle turned by 37 degrees spans about 418 rows before the margin is
    // added.
    EXPECT_GT(bounds.Height(), 300);
    const double* inv = turn.inverse;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            const DoublePoint p(inv[0] * x + inv[1] * y, inv[2] * x + inv[3] * y);
            ASSERT_EQ(*result->PixelAddress(x, y), source.SampleBilinear(p)) << x << "," << y;
        }
}

} // namespace
} // namespace didora
