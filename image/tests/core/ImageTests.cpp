/*
 * Checks how typed images lay out, address, share and release their pixels. Images are built from
 * a format and a rectangle, or as views of another image or of a bare buffer, and their steps,
 * addresses and ownership flags are compared with numbers worked out by hand. Steps count samples,
 * while the buffer's row size counts bytes. A view writes into its owner's memory, so the tests
 * keep the owner alive as long as the view.
 */
#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include "image/tests/core/ImageTestSupport.h"
#include "image/tests/core/RectPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;

TEST(ImageLayout, StepsAndPadding)
{
    struct Case {
        const char* name;
        int bytes;
        PixelFormat format;
        Rect bounds;
        // The steps count samples and rowBytes counts bytes: three 16-bit RGB pixels take 18
        // bytes, the row is padded to 20, and 20 / 2 gives a rowStep of 10.
        int spp, pixelStep, rowStep, rowBytes;
    };
    const Case cases[] = {
        {"8-bit RGBA", 1, Rgba(), Rect(0, 0, 3, 2), 4, 4, 12, 12},
        {"16-bit RGB", 2, Rgb(), Rect(0, 0, 3, 1), 3, 3, 10, 20}, // 18 bytes rounded up to 20
        {"8-bit RGB", 1, Rgb(), Rect(0, 0, 3, 1), 3, 3, 12, 12},  // 9 rounded up to 12
        {"float RGB tight", 4, Rgb(), Rect(0, 0, 3, 1), 3, 3, 9, 36},
        {"double RGBA tight", 8, Rgba(), Rect(0, 0, 3, 1), 4, 4, 12, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample type is a template argument and cannot come from the table at run time, so
        // this generic lambda holds the checks and the switch below picks the instantiation.
        auto check = [&](const auto& image) {
            EXPECT_EQ(image.format.samplesPerPixel, c.spp);
            EXPECT_EQ(image.pixelStep, c.pixelStep);
            EXPECT_EQ(image.rowStep, c.rowStep);
            EXPECT_EQ(image.diagonalStep, c.pixelStep + c.rowStep);
            EXPECT_EQ(image.buffer.rowBytes, c.rowBytes);
            EXPECT_EQ(image.buffer.bytesPerSample, c.bytes);
            EXPECT_EQ(image.buffer.channels, c.spp);
            EXPECT_TRUE(image.buffer.owns);
            EXPECT_EQ(image.Bounds(), c.bounds);
        };
        switch (c.bytes) {
        case 1: check(Image<uint8_t>(c.format, c.bounds)); break;
        case 2: check(Image<uint16_t>(c.format, c.bounds)); break;
        case 4: check(Image<float>(c.format, c.bounds)); break;
        default: check(Image<double>(c.format, c.bounds)); break;
        }
    }
}

TEST(ImageLayout, RecomputesSamplesPerPixel)
{
    PixelFormat f = Rgba();
    f.samplesPerPixel = 99; // a stale count in the given format is not trusted
    Image<uint8_t> image(f, Rect(0, 0, 2, 2));
    EXPECT_EQ(image.format.samplesPerPixel, 4);
    EXPECT_EQ(image.pixelStep, 4);
}

TEST(ImageLayout, AddressingWithNegativeOrigin)
{
    Image<uint16_t> image(Rgba(), Rect(-3, -2, 2, 4));
    EXPECT_EQ(image.PixelAddress(-3, -2), image.Data());
    // The origin is subtracted first: (0, 1) lies 0 - (-3) = 3 columns and 1 - (-2) = 3 rows in,
    // which is 3 * 4 + 3 * 20 = 72 samples.
    EXPECT_EQ(image.PixelAddress(0, 1), image.Data() + 3 * image.pixelStep + 3 * image.rowStep);
}

TEST(SingleChannelImageLayout, NegativeBoundsAndOutsideValue)
{
    SingleChannelImage<uint8_t> mask(Rect(-2, -2, 3, 3));
    EXPECT_EQ(mask.Bounds().Area(), 25);
    EXPECT_EQ(mask.outsideValue, 0);
    EXPECT_EQ(mask.format.colorModel, ColorModelUnspecified);
    EXPECT_EQ(mask.format.samplesPerPixel, 1);
    EXPECT_FALSE(mask.format.hasAlpha);
    EXPECT_EQ(mask.PixelAddress(-2, -2), mask.Data());
    EXPECT_EQ(mask.buffer.rowBytes, 8);

    SingleChannelImage<uint16_t> m16(Rect(0, 0, 3, 1));
    EXPECT_EQ(m16.outsideValue, 0);
    // 6 bytes are padded to 8, which is 4 samples of 16 bits.
    EXPECT_EQ(m16.rowStep, 4);
    SingleChannelImage<float> mf(Rect(0, 0, 3, 1));
    EXPECT_EQ(mf.outsideValue, 0.0f);
    EXPECT_EQ(mf.rowStep, 3);
    SingleChannelImage<Vector2<float>> vectors(Rect(0, 0, 3, 2));
    // The whole vector counts as one sample of two 4-byte floats, so a row of three takes 24 bytes
    // and needs no padding.
    EXPECT_EQ(vectors.buffer.bytesPerSample, 8);
    EXPECT_EQ(vectors.rowStep, 3);
}

TEST(SingleChannelImageLayout, GetValueInsideAndOutside)
{
    SingleChannelImage<uint16_t> image(Rect(1, 1, 3, 3));
    image.FillRect(500, image.Bounds());
    image.outsideValue = 7;
    struct Case {
        IntPoint p;
        int value;
    };
    // Right and bottom edges are exclusive: (2, 2) is the last pixel inside, and the four outside
    // points each cross a different edge.
    const Case cases[] = {{{1, 1}, 500}, {{2, 2}, 500}, {{0, 1}, 7}, {{3, 1}, 7}, {{1, 3}, 7}, {{1, 0}, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(image.GetValue(c.p), c.value) << c.p.x << "," << c.p.y;
}

TEST(ImageViews, SubRectangleSharesPixels)
{
    Image<uint8_t> owner(Rgba(), Rect(10, 20, 20, 30));
    FillPattern(owner, 1, 256);
    Image<uint8_t> view(owner, Rect(12, 22, 15, 40)); // clipped to the owner
    EXPECT_FALSE(view.buffer.owns);
    EXPECT_EQ(view.Bounds(), Rect(12, 22, 15, 30));
    EXPECT_EQ(view.rowStep, owner.rowStep);
    EXPECT_EQ(view.PixelAddress(13, 25), owner.PixelAddress(13, 25));
    view.FillRect(3, view.Bounds());
    EXPECT_EQ(GetPixel(owner, 12, 22), (std::vector<int>{3, 3, 3, 3}));
    // Column 15 is the view's exclusive right edge, so the owner's pattern survives there: its
    // first sample is (5 * 131 + 2 * 71 + 17) % 256 = 46.
    EXPECT_NE(GetPixel(owner, 15, 22), (std::vector<int>{3, 3, 3, 3}));

    // A view over a bare buffer, and a single-channel view keeping its outside value.
    Image<uint8_t> overBuffer(Rgba(), owner.buffer);
    EXPECT_EQ(overBuffer.Data(), owner.Data());
    EXPECT_FALSE(overBuffer.buffer.owns);
    SingleChannelImage<uint8_t> mask(Rect(0, 0, 4, 4));
    mask.outsideValue = 9;
    SingleChannelImage<uint8_t> maskView(mask, Rect(1, 1, 2, 2));
    EXPECT_EQ(maskView.outsideValue, 9);
    EXPECT_EQ(maskView.Data(), mask.PixelAddress(1, 1));
}

TEST(ImageOwnership, SharedPointersAndDeletion)
{
    boost::shared_ptr<Image<uint8_t>> shared = MakeSharedImage(new Image<uint8_t>(Rgb(), Rect(0, 0, 4, 4)));
    EXPECT_EQ(shared.use_count(), 1);
    boost::shared_ptr<KWImageBuffer> buffer =
        MakeSharedImageBuffer(new KWImageBuffer(shared->buffer)); // a view of the image's pixels
    EXPECT_FALSE(buffer->owns);
    buffer.reset();
    shared->FillRect(1, shared->Bounds()); // the view's destruction left the pixels alone
    // nullptr gives nothing to deduce the image type from, so it is spelled out here.
    DeleteImageIfNotNull<Image<uint8_t>>(nullptr);
    DeleteImageIfNotNull(new SingleChannelImage<uint8_t>(Rect(0, 0, 2, 2)));
}

TEST(ImageOwnership, ImpossibleImageThrowsBadAlloc)
{
    // Rows wider than the 32-bit row field: the standard out-of-memory exception.
    EXPECT_THROW(Image<uint16_t>(Rgba(), Rect(0, 0, 1 << 29, 2)), std::bad_alloc);
    // 2^29 doubles need 2^32 bytes per row, as do the 2^29 pixels of four 16-bit samples above.
    EXPECT_THROW(SingleChannelImage<double>(Rect(0, 0, 1 << 29, 2)), std::bad_alloc);
}

} // namespace
} // namespace didora
