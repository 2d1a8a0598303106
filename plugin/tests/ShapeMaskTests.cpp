// The shape mask from transparency, selection or filter rectangle.

#include "plugin/tests/PluginTestSupport.h"

#include "plugin/HostRecord.h"
#include "plugin/ShapeMask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;

namespace {

// Checks which mask BuildShapeMask makes from a host layer, and how its bounds, sample values and
// flags come out at each depth. A test prepares a HostDocument, hands it to a RecordScope that
// plays the host, and calls Build, which gathers the result code and the outputs in one value. The
// document is moved into the scope, so changes to it come first, and the scope must be alive while
// Build runs. The last tests call NonZeroBounds directly on buffers filled by hand and need no
// host.
struct Built {
    int32_t result = 0;
    std::unique_ptr<KWImageBuffer> mask;
    // Both flags start as the opposite of what a fully transparent layer must give, so that test
    // also proves they were written.
    bool transparencyIsMask = true;
    bool maskCoversAll = false;
};

// Takes no document: the input is whatever RecordScope is alive at the call.
Built Build()
{
    Built b;
    b.result = BuildShapeMask(b.mask, true, b.transparencyIsMask, b.maskCoversAll);
    return b;
}

// Reads a sample by image coordinates, not by offsets into the mask: with bounds that start at (5,
// 2), the first sample is At(5, 2). Nothing checks the range, so callers stay inside the bounds.
// The memcpy avoids any demand on alignment.
template <typename T>
T At(const KWImageBuffer& b, int32_t x, int32_t y)
{
    T v;
    std::memcpy(&v, b.SampleAddress(x, y), sizeof v);
    return v;
}

void SetAlpha(HostDocument& d, double (*alpha)(int32_t x, int32_t y))
{
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < d.width; ++x) {
            // The transparency plane follows the colour planes, so its index equals their count.
            uint8_t* p = d.SampleAddress(x, y, d.ColorPlanes());
            const double a = alpha(x, y);
            if (d.depth == 8) {
                *p = uint8_t(a * 255);
            } else if (d.depth == 16) {
                // Full scale at 16 bits is 32768, not 65535: an alpha of 0.5 is stored as 16384.
                const uint16_t v = uint16_t(a * 32768);
                std::memcpy(p, &v, 2);
            } else {
                const float v = float(a);
                std::memcpy(p, &v, 4);
            }
        }
}

HostDocument Layer(int32_t depth, double (*alpha)(int32_t, int32_t))
{
    HostDocument d = MakeSyntheticDocument(24, 16, DocumentColor::RGB, depth, true);
    SetAlpha(d, alpha);
    return d;
}

} // namespace

TEST(ShapeMask, FullyTransparentLayerHasNoTransparencyMask)
{
    for (int32_t depth : {8, 16, 32}) {
        {
            RecordScope scope(Layer(depth, [](int32_t, int32_t) { return 0.0; }));
            const Built b = Build();
            EXPECT_EQ(b.result, 0);
            EXPECT_FALSE(b.transparencyIsMask);
            EXPECT_TRUE(b.maskCoversAll);
            EXPECT_EQ(b.mask, nullptr) << depth;
        }
        HostDocument d = Layer(depth, [](int32_t, int32_t) { return 0.0; });
        // With a filter rectangle smaller than the layer, the empty transparency gives way to a
        // mask of that rectangle. Over the whole layer, as above, no mask is made at all.
        d.filterRect = Rect(2, 3, 10, 9);
        RecordScope scope(std::move(d));
        const Built b = Build();
        ASSERT_NE(b.mask, nullptr);
        EXPECT_EQ(b.mask->bounds, Rect(2, 3, 10, 9));
        EXPECT_EQ(b.mask->bytesPerSample, depth / 8);
        EXPECT_TRUE(b.maskCoversAll);
    }
}

TEST(ShapeMask, OpaqueLayerCoversItsWholeExtent)
{
    for (int32_t depth : {8, 16, 32}) {
        RecordScope scope(Layer(depth, [](int32_t, int32_t) { return 1.0; }));
        const Built b = Build();
        EXPECT_EQ(b.result, 0);
        EXPECT_TRUE(b.transparencyIsMask);
        EXPECT_TRUE(b.maskCoversAll) << depth;
        ASSERT_NE(b.mask, nullptr);
        EXPECT_EQ(b.mask->bounds, Rect(0, 0, 24, 16));
    }
}

TEST(ShapeMask, SoftTransparencyIsCopiedOverItsNonZeroBounds)
{
    // A ramp from 0.1 at x = 5 to 1.0 at x = 14. Right and bottom edges are exclusive, so the
    // non-zero samples end at 15 and 9.
    auto alpha = [](int32_t x, int32_t y) { return (x >= 5 && x < 15 && y >= 2 && y < 9) ? (x - 4) / 10.0 : 0.0; };
    {
        RecordScope scope(Layer(16, alpha));
        const Built b = Build();
        ASSERT_NE(b.mask, nullptr);
        EXPECT_EQ(b.mask->bounds, Rect(5, 2, 15, 9));
        EXPECT_FALSE(b.maskCoversAll);
        EXPECT_EQ(b.mask->rowBytes % 4, 0);
        // 16-bit transparency keeps its 0..32768 values.
        EXPECT_EQ(At<uint16_t>(*b.mask, 14, 8), 32768);
        // At x = 9 the ramp gives (9 - 4) / 10 = 0.5, thus 16384.
        EXPECT_EQ(At<uint16_t>(*b.mask, 9, 4), uint16_t(0.5 * 32768));
    }
    RecordScope scope(Layer(32, alpha));
    const Built b = Build();
    ASSERT_NE(b.mask, nullptr);
    EXPECT_FLOAT_EQ(At<float>(*b.mask, 9, 4), 0.5f);
}

TEST(ShapeMask, SelectionOfTheWholeImageShrinksToTheSelectedPixels)
{
    HostDocument d = MakeSyntheticDocument(24, 16, DocumentColor::RGB, 8, false);
    SelectRect(d, Rect(0, 0, 24, 16));
    // The selection's rectangle still spans the whole image while its samples are cleared, so the
    // bounds must be found from the samples.
    std::fill(d.selection->begin(), d.selection->end(), 0);
    for (int32_t y = 4; y < 10; ++y)
        for (int32_t x = 3; x < 7; ++x)
            (*d.selection)[size_t(y * 24 + x)] = 255;
    d.filterRect = Rect(0, 0, 24, 16);
    RecordScope scope(std::move(d));
    const Built b = Build();
    ASSERT_NE(b.mask, nullptr);
    EXPECT_EQ(b.mask->bounds, Rect(3, 4, 7, 10));
    // Coverage is judged within the shrunken bounds, where every sample is 255, and not over the
    // whole image.
    EXPECT_TRUE(b.maskCoversAll);
    EXPECT_FALSE(b.transparencyIsMask);
}

TEST(ShapeMask, SelectionSamplesAreConvertedToTheHostDepth)
{
    const struct {
        int32_t depth;
        uint8_t selected;
    } cases[] = {{8, 1}, {16, 1}, {32, 1}, {16, 254}, {16, 255}};
    for (const auto& c : cases) {
        HostDocument d = MakeSyntheticDocument(10, 10, DocumentColor::Gray, c.depth, false);
        SelectRect(d, Rect(2, 2, 6, 6));
        // The selection plane is as large as the image, so it is indexed by the full row width of
        // 10 even though the rectangle is smaller.
        for (int32_t y = 2; y < 6; ++y)
            for (int32_t x = 2; x < 6; ++x)
                (*d.selection)[size_t(y * 10 + x)] = c.selected;
        RecordScope scope(std::move(d));
        const Built b = Build();
        ASSERT_EQ(b.result, 0);
        ASSERT_NE(b.mask, nullptr);
        EXPECT_EQ(b.mask->bounds, Rect(2, 2, 6, 6));
        if (c.depth == 8)
            EXPECT_EQ(At<uint8_t>(*b.mask, 3, 3), c.selected);
        else if (c.depth == 16)
            EXPECT_EQ(At<uint16_t>(*b.mask, 3, 3), (c.selected * 32768 + 128) / 255);
        else
            EXPECT_FLOAT_EQ(At<float>(*b.mask, 3, 3), c.selected / 255.0f);
        // Even 254 does not count as covered.
        EXPECT_EQ(b.maskCoversAll, c.selected == 255);
    }
}

TEST(ShapeMask, FilterRectangleSmallerThanTheImage)
{
    HostDocument d = MakeSyntheticDocument(20, 20, DocumentColor::RGB, 16, false);
    d.filterRect = Rect(4, 5, 11, 12);
    RecordScope scope(std::move(d));
    const Built b = Build();
    ASSERT_NE(b.mask, nullptr);
    EXPECT_EQ(b.mask->bounds, Rect(4, 5, 11, 12));
    for (int32_t y = 5; y < 12; ++y)
        for (int32_t x = 4; x < 11; ++x)
            ASSERT_EQ(At<uint16_t>(*b.mask, x, y), 32768);
    EXPECT_TRUE(b.maskCoversAll);
    EXPECT_FALSE(b.transparencyIsMask);
}

TEST(ShapeMask, FailuresAndUnsupportedDepths)
{
    {
        HostOptions options;
        // The host's own error, -128, is not passed on: the result is 1 and no mask is left.
        options.advanceFailures = {{1, -128}};
        RecordScope scope(Layer(8, [](int32_t, int32_t) { return 1.0; }), options);
        const Built b = Build();
        EXPECT_EQ(b.result, 1);
        EXPECT_EQ(b.mask, nullptr);
    }
    RecordScope scope(MakeSyntheticDocument(4, 4, DocumentColor::RGB, 8, false));
    // Changed in the record, since the document is made with a supported depth. The result, -1,
    // differs from that of a host failure.
    scope.record().depth = 24;
    EXPECT_EQ(Build().result, -1);
}

TEST(ShapeMask, NonZeroBoundsOfNothingIsTheEmptyRectangle)
{
    KWImageBuffer b(Rect(3, 3, 9, 9), 4, 1);
    for (int32_t y = 3; y < 9; ++y)
        for (int32_t x = 3; x < 9; ++x) {
            const float v = (x == 5 && y == 7) ? -1.0f : 0.0f;
            std::memcpy(b.SampleAddress(x, y), &v, 4);
        }
    EXPECT_EQ(NonZeroBounds<float>(b), Rect()); // negative floats are not "above 0"
    const float one = 0.25f;
    std::memcpy(b.SampleAddress(8, 3), &one, 4);
    // The -1 at (5, 7) is still in the buffer. Had it counted, the bounds would be (5, 3, 9, 8).
    EXPECT_EQ(NonZeroBounds<float>(b), Rect(8, 3, 9, 4));
}

TEST(ShapeMask, NonZeroBoundsJoinsEveryRowsExtent)
{
    // Rows of a 10 x 6 plane at (2, 1) that hold non-zero samples, and the
    // bounds of them all.
    struct Case {
        std::vector<IntPoint> set;
        Rect bounds;
    };
    const std::vector<Case> cases = {
        {{{2, 1}}, Rect(2, 1, 3, 2)},                            // the first sample
        {{{11, 6}}, Rect(11, 6, 12, 7)},                         // the last sample
        {{{4, 2}, {9, 2}}, Rect(4, 2, 10, 3)},                   // two apart in one row
        {{{7, 2}, {3, 4}, {10, 5}}, Rect(3, 2, 11, 6)},          // each row sets one side
        {{{5, 3}, {6, 3}, {5, 5}}, Rect(5, 3, 7, 6)},            // an empty row between
        {{{2, 1}, {11, 1}, {2, 6}, {11, 6}}, Rect(2, 1, 12, 7)}, // the four corners
    };
    for (const Case& c : cases) {
        // The plane does not start at (0, 0), so mixing up buffer offsets and image coordinates
        // would show in the bounds.
        KWImageBuffer b(Rect(2, 1, 12, 7), 1, 1);
        // Cleared row by row, ten samples each, because rows may be padded.
        for (int32_t y = 1; y < 7; ++y)
            std::memset(b.SampleAddress(2, y), 0, 10);
        for (const IntPoint& p : c.set)
            *b.SampleAddress(p.x, p.y) = 9;
        EXPECT_EQ(NonZeroBounds<unsigned char>(b), c.bounds) << c.bounds.left << "," << c.bounds.top;
    }
}
