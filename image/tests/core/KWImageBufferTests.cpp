/*
 * Checks the raw sample block and the pixel format that describes its contents. A buffer built
 * from bounds, sample size and channel count derives its steps, pads its rows and owns the memory;
 * copying it or laying a buffer over given memory yields a view, and moving it hands the ownership
 * over. Pixels are addressed by the coordinates of the bounds, which need not start at zero. The
 * format tests fix which fields count for equality and where alpha sits.
 */
#include "image/core/KWImageBuffer.h"
#include "image/core/PixelFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace didora {
namespace {

TEST(KWImageBufferLayout, RowPaddingAndSteps)
{
    struct Case {
        Rect bounds;
        int bytesPerSample, channels;
        int pixelBytes, rowBytes, pixelStep, rowStep, diagonalStep;
    };
    // pixelBytes is sample size times channels, rowBytes the row rounded up to a multiple of 4,
    // and the steps count samples. Three pixels of 6 bytes take 18, padded to 20; 20 / 2 gives a
    // rowStep of 10, and 3 + 10 a diagonalStep of 13.
    const Case cases[] = {
        {Rect(0, 0, 3, 2), 1, 3, 3, 12, 3, 12, 15},   // 9 rounded up to 12
        {Rect(0, 0, 3, 2), 2, 3, 6, 20, 3, 10, 13},   // 18 rounded up to 20
        {Rect(0, 0, 5, 1), 1, 1, 1, 8, 1, 8, 9},
        {Rect(0, 0, 4, 4), 1, 4, 4, 16, 4, 16, 20},   // already a multiple of 4
        {Rect(0, 0, 3, 3), 4, 3, 12, 36, 3, 9, 12},   // float: always tight
        {Rect(0, 0, 3, 3), 8, 1, 8, 24, 1, 3, 4},     // double
        {Rect(-10, 20, -7, 25), 2, 1, 2, 8, 1, 4, 5}, // 6 rounded up to 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerSample << " bytes x " << c.channels);
        const KWImageBuffer b(c.bounds, c.bytesPerSample, c.channels);
        EXPECT_TRUE(b.owns);
        EXPECT_NE(b.data, nullptr);
        EXPECT_EQ(b.bounds, c.bounds);
        EXPECT_EQ(b.bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(b.channels, c.channels);
        EXPECT_EQ(b.pixelBytes, c.pixelBytes);
        EXPECT_EQ(b.rowBytes, c.rowBytes);
        EXPECT_EQ(b.pixelStep, c.pixelStep);
        EXPECT_EQ(b.rowStep, c.rowStep);
        EXPECT_EQ(b.diagonalStep, c.diagonalStep);
        EXPECT_EQ(b.rowBytes % 4, 0);
    }
}

TEST(KWImageBufferLayout, AddressingFromBoundsOrigin)
{
    KWImageBuffer b(Rect(-10, 20, -6, 23), 2, 3);
    EXPECT_EQ(b.SampleAddress(-10, 20), b.data);
    // The typed pointer counts in samples: one pixel of 3 plus channel 2 is sample 5.
    EXPECT_EQ(b.At<uint16_t>(-9, 20, 2), reinterpret_cast<uint16_t*>(b.data) + 1 * b.pixelStep + 2);
    EXPECT_EQ(b.At<uint16_t>(-10, 22), reinterpret_cast<uint16_t*>(b.data) + 2 * b.rowStep);
    EXPECT_EQ(b.RowAddress(21), b.data + b.rowBytes);
    // The last sample of the last pixel lies inside the block.
    const uint8_t* last = b.SampleAddress(-7, 22, 2) + b.bytesPerSample;
    // With rows of 4 * 6 = 24 bytes and no padding, this end is byte 72, exactly the end of the
    // block.
    EXPECT_LE(last, b.data + static_cast<ptrdiff_t>(b.rowBytes) * 3);
}

TEST(KWImageBufferOwnership, ViewsNeverFree)
{
    KWImageBuffer owner(Rect(0, 0, 5, 3), 1, 1);
    std::memset(owner.data, 0x5a, static_cast<size_t>(owner.rowBytes) * 3);
    {
        const KWImageBuffer view(owner);
        EXPECT_FALSE(view.owns);
        EXPECT_EQ(view.data, owner.data);
        EXPECT_EQ(view.rowBytes, owner.rowBytes);
        EXPECT_EQ(view.pixelBytes, owner.pixelBytes);
        EXPECT_EQ(view.bounds, owner.bounds);
        EXPECT_EQ(view.rowStep, owner.rowStep);
        EXPECT_EQ(view.diagonalStep, owner.diagonalStep);
        view.data[0] = 7; // writes go to the owner's memory
    }
    EXPECT_EQ(owner.data[0], 7);
    // Offset 2 * 8 + 4 = 20 is the last pixel, (4, 2), still holding its fill.
    EXPECT_EQ(owner.data[owner.rowBytes * 2 + 4], 0x5a);

    // A view laid over foreign memory.
    std::vector<uint16_t> plane(6 * 2, 3);
    {
        KWImageBuffer foreign(plane.data(), 12, 2, 3, Rect(100, 0, 102, 2));
        EXPECT_FALSE(foreign.owns);
        EXPECT_EQ(foreign.pixelBytes, 6);
        EXPECT_EQ(foreign.rowStep, 6);
        *foreign.At<uint16_t>(101, 1, 2) = 9;
    }
    // Row 1 starts at sample 6, pixel 101 is the second of its row (3 samples on), and channel 2
    // makes index 11, the last element.
    EXPECT_EQ(plane[6 + 3 + 2], 9);
}

TEST(KWImageBufferOwnership, MovesHandOwnershipOver)
{
    KWImageBuffer a(Rect(0, 0, 4, 4), 1, 4);
    uint8_t* block = a.data;
    KWImageBuffer b(std::move(a));
    EXPECT_TRUE(b.owns);
    EXPECT_EQ(b.data, block);
    // The source must give up both flag and pointer; otherwise two destructors would free the same
    // block.
    EXPECT_FALSE(a.owns);
    EXPECT_EQ(a.data, nullptr);

    KWImageBuffer c;
    c = std::move(b);
    EXPECT_TRUE(c.owns);
    EXPECT_EQ(c.data, block);
    EXPECT_EQ(c.rowStep, 16);

    // Growing a vector of owning buffers must not leave dangling views behind.
    std::vector<KWImageBuffer> many;
    for (int i = 0; i < 20; ++i) {
        // On growth std::vector moves copyable elements only if their move constructor is declared
        // not to throw; otherwise it copies, and a copy here is a view of a block the old element
        // then frees.
        many.emplace_back(Rect(0, 0, 2, 2), 1, 1);
        many.back().data[0] = static_cast<uint8_t>(i);
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(many[static_cast<size_t>(i)].owns);
        EXPECT_EQ(many[static_cast<size_t>(i)].data[0], i);
    }

    // Copy-assigning turns an owner into a view after releasing its block.
    KWImageBuffer d(Rect(0, 0, 3, 3), 1, 1);
    // c keeps the block and must outlive d, which holds since d is declared later and so destroyed
    // first.
    d = c;
    EXPECT_FALSE(d.owns);
    EXPECT_EQ(d.data, block);
}

TEST(KWImageBufferFailures, EmptyAndOversizedBounds)
{
    const KWImageBuffer empty(Rect(5, 5, 5, 9), 1, 3);
    EXPECT_EQ(empty.rowBytes, 0);
    EXPECT_EQ(empty.data, nullptr);
    const KWImageBuffer crossed(Rect(5, 5, 2, 2), 2, 3);
    EXPECT_EQ(crossed.data, nullptr);
    // Rows that cannot be described by the 32-bit row field.
    EXPECT_THROW(KWImageBuffer(Rect(0, 0, 1 << 30, 2), 2, 4), std::bad_alloc);
    // The width here is 2^32 - 1, which does not fit in a 32-bit int, so it has to be computed in
    // a wider type to be refused.
    EXPECT_THROW(KWImageBuffer(Rect(INT_MIN, 0, INT_MAX, 1), 1, 1), std::bad_alloc);
#if !defined(__SANITIZE_ADDRESS__)
    // A block no machine can provide: the standard out-of-memory exception.
    try {
        // 536870911 * 4 = 2147483644 bytes still fit the row field, so the failure has to come
        // from allocating about 2^62 bytes. AddressSanitizer's allocator by default stops the
        // process instead of throwing, hence the guard.
        KWImageBuffer huge(Rect(0, 0, 536870911, INT_MAX), 1, 4);
        ADD_FAILURE() << "allocation of " << huge.rowBytes << " x " << INT_MAX << " bytes succeeded";
    } catch (const std::bad_alloc&) {
    }
#endif
}

TEST(KWImageBufferCopy, CopyRectFromClipsToBothBuffers)
{
    KWImageBuffer src(Rect(0, 0, 6, 4), 1, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                *src.At<uint8_t>(x, y, c) = static_cast<uint8_t>(y * 60 + x * 3 + c);
    // The source values run from 0 to 197 and each occurs once, so the 0xee (238) filled in below
    // cannot be mistaken for a copied sample.
    KWImageBuffer dst(Rect(4, 2, 9, 7), 1, 3);
    std::memset(dst.data, 0xee, static_cast<size_t>(dst.rowBytes) * 5);
    dst.CopyRectFrom(Rect(-100, -100, 100, 100), src); // overlap (4, 2, 6, 4)
    for (int y = 2; y < 7; ++y)
        for (int x = 4; x < 9; ++x)
            for (int c = 0; c < 3; ++c) {
                const bool inside = x < 6 && y < 4;
                EXPECT_EQ(*dst.At<uint8_t>(x, y, c), inside ? y * 60 + x * 3 + c : 0xee) << x << "," << y;
            }

    // An empty overlap copies nothing.
    dst.CopyRectFrom(Rect(0, 0, 3, 3), src);
    EXPECT_EQ(*dst.At<uint8_t>(4, 2, 0), 2 * 60 + 4 * 3);

    // Different pixel sizes: each pixel gets the bytes both layouts share, and
    // nothing is read past the narrower source rows.
    KWImageBuffer gray(Rect(0, 0, 3, 1), 1, 1);
    gray.data[0] = 1;
    gray.data[1] = 2;
    gray.data[2] = 3;
    KWImageBuffer rgb(Rect(0, 0, 3, 1), 1, 3);
    std::memset(rgb.data, 0, static_cast<size_t>(rgb.rowBytes));
    // One byte per pixel is shared, and each buffer advances by its own pixel size: gray 2 lands
    // in channel 0 of pixel 1, while channels 1 and 2 keep their 0.
    rgb.CopyRectFrom(rgb.bounds, gray);
    EXPECT_EQ(*rgb.At<uint8_t>(1, 0, 0), 2);
    EXPECT_EQ(*rgb.At<uint8_t>(1, 0, 1), 0);
    EXPECT_EQ(*rgb.At<uint8_t>(2, 0, 0), 3);
}

TEST(PixelFormatTest, Equality)
{
    struct Case {
        PixelFormat a, b;
        bool equal;
    };
    // An unspecified model matches another model if the channels and alpha agree. alphaStraight
    // counts only where there is alpha, and the alpha position does not count at all, so equal
    // formats may still need different sample indices.
    const Case cases[] = {
        {PixelFormat(ColorModelRGB, 3, true, 1), PixelFormat(ColorModelUnspecified, 3, true, 1), true},
        {PixelFormat(ColorModelRGB, 3, true, 1), PixelFormat(ColorModelRGB, 3, true, 0), false},
        {PixelFormat(ColorModelRGB, 3, false, 1), PixelFormat(ColorModelRGB, 3, false, 0), true},
        {PixelFormat(ColorModelRGB, 3, false), PixelFormat(ColorModelLab, 3, false), false},
        {PixelFormat(ColorModelRGB, 3, true, 1, 1), PixelFormat(ColorModelRGB, 3, true, 1, 0), true},
        {PixelFormat(ColorModelUnspecified, 1, false), PixelFormat(ColorModelGray, 1, false), true},
        {PixelFormat(ColorModelUnspecified, 1, false), PixelFormat(ColorModelGray, 1, true), false},
        {PixelFormat(ColorModelCMYK, 4, false), PixelFormat(ColorModelUnspecified, 3, false), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(PixelFormatTest, SamplesPerPixelAndLayout)
{
    const PixelFormat single = PixelFormat::SingleChannel();
    EXPECT_EQ(single.colorModel, 666);
    EXPECT_EQ(single.colorChannels, 1);
    EXPECT_FALSE(single.hasAlpha);
    EXPECT_EQ(single.alphaStraight, 1);
    EXPECT_EQ(single.alphaLast, 1);
    EXPECT_EQ(single.samplesPerPixel, 1);

    PixelFormat f(ColorModelCMYK, 4, true);
    EXPECT_EQ(f.samplesPerPixel, 5);
    EXPECT_EQ(f.AlphaIndex(), 4);
    EXPECT_EQ(f.FirstColorIndex(), 0);
    f.alphaLast = 0;
    EXPECT_EQ(f.AlphaIndex(), 0);
    EXPECT_EQ(f.FirstColorIndex(), 1);
    f.hasAlpha = false;
    // Changing hasAlpha does not recount by itself; without this call samplesPerPixel would stay
    // 5. Moving alpha, as above, leaves the count alone.
    f.UpdateSamplesPerPixel();
    EXPECT_EQ(f.samplesPerPixel, 4);

    EXPECT_EQ(ColorModelChannels(ColorModelLab), 3);
    EXPECT_EQ(ColorModelChannels(ColorModelGray), 1);
    EXPECT_EQ(ColorModelChannels(ColorModelCMYK), 4);
    EXPECT_EQ(ColorModelChannels(ColorModelUnspecified), 0);
}

} // namespace
} // namespace didora
