#include "image/core/ShelfImage.h"

#include "image/core/SingleChannelImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace didora {
namespace {

const PixelFormat kRgba(ColorModelRGB, 3, true);

/// Where an image's pixels begin and end (one past the last byte).
template <typename ImageT>
std::pair<const uint8_t*, const uint8_t*> Extent(const ImageT& image)
{
    const auto* first = reinterpret_cast<const uint8_t*>(image.Data());
    return {first, first + static_cast<int64_t>(image.Height()) * image.rowStep * sizeof(*image.Data())};
}

TEST(ShelfImage, LaysOutPixelsAsAnImageOfItsOwn)
{
    PixelShelf shelf;
    const struct {
        Rect bounds;
        PixelFormat format;
    } cases[] = {{Rect(-3, 7, 30, 19), kRgba}, {Rect(0, 0, 5, 3), PixelFormat(ColorModelGray, 1, false)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bounds));
        ShelfImage<Image<unsigned short>> shelved(&shelf, c.format, c.bounds);
        ShelfImage<Image<unsigned short>> own(nullptr, c.format, c.bounds);
        const Image<unsigned short> reference(c.format, c.bounds);
        for (const Image<unsigned short>* image : {&*shelved, &*own}) {
            EXPECT_EQ(image->Bounds(), reference.Bounds());
            EXPECT_EQ(image->rowStep, reference.rowStep);
            EXPECT_EQ(image->pixelStep, reference.pixelStep);
            EXPECT_EQ(image->format.samplesPerPixel, reference.format.samplesPerPixel);
        }
        // Every pixel can be written and read back.
        Image<unsigned short>& image = *shelved;
        for (int32_t y = c.bounds.top; y < c.bounds.bottom; ++y)
            for (int32_t x = c.bounds.left; x < c.bounds.right; ++x)
                for (int32_t s = 0; s < image.format.samplesPerPixel; ++s)
                    image.PixelAddress(x, y)[s] = static_cast<unsigned short>(x * 31 + y * 7 + s);
        for (int32_t y = c.bounds.top; y < c.bounds.bottom; ++y)
            for (int32_t x = c.bounds.left; x < c.bounds.right; ++x)
                for (int32_t s = 0; s < image.format.samplesPerPixel; ++s)
                    ASSERT_EQ(image.PixelAddress(x, y)[s], static_cast<unsigned short>(x * 31 + y * 7 + s));
    }
    ShelfImage<SingleChannelImage<float>> field(&shelf, PixelFormat::SingleChannel(), Rect(1, 2, 41, 12));
    EXPECT_EQ(field->Bounds(), Rect(1, 2, 41, 12));
    EXPECT_EQ(field->rowStep, 40);
    *field->SampleAddress(40, 11) = 2.5f;
    EXPECT_EQ(field->GetValue(IntPoint(40, 11)), 2.5f);
    EXPECT_EQ(field->GetValue(IntPoint(41, 11)), 0.0f); // outside
}

TEST(ShelfImage, CellsHandTheirMemoryOnAndNeverShareIt)
{
    PixelShelf shelf;
    const Rect cell(0, 0, 300, 200);
    std::set<const uint8_t*> colourBlocks;
    {
        // Images alive at once never overlap.
        ShelfImage<Image<unsigned char>> a(&shelf, kRgba, cell);
        ShelfImage<Image<unsigned char>> b(&shelf, kRgba, cell);
        ShelfImage<SingleChannelImage<float>> c(&shelf, PixelFormat::SingleChannel(), cell.Inflated(1));
        const auto ea = Extent(*a), eb = Extent(*b), ec = Extent(*c);
        EXPECT_TRUE(ea.second <= eb.first || eb.second <= ea.first);
        EXPECT_TRUE(ea.second <= ec.first || ec.second <= ea.first);
        EXPECT_TRUE(eb.second <= ec.first || ec.second <= eb.first);
        colourBlocks = {ea.first, eb.first};
        EXPECT_EQ(shelf.KeptCount(), 0u);
    }
    EXPECT_EQ(shelf.KeptCount(), 3u); // all three are back

    // The next cells take those blocks, the smallest that holds each: the
    // colour planes' (a block has room for a cell a row and a column larger),
    // not the larger one of the heights.
    {
        ShelfImage<Image<unsigned char>> a(&shelf, kRgba, Rect(0, 0, 301, 201));
        ShelfImage<Image<unsigned char>> b(&shelf, kRgba, Rect(0, 0, 299, 200));
        EXPECT_EQ((std::set<const uint8_t*>{Extent(*a).first, Extent(*b).first}), colourBlocks);
        EXPECT_EQ(shelf.KeptCount(), 1u);
        // A larger image than any kept block gets a new one.
        ShelfImage<Image<unsigned char>> big(&shelf, kRgba, Rect(0, 0, 600, 400));
        EXPECT_EQ(shelf.KeptCount(), 1u);
        EXPECT_EQ(colourBlocks.count(Extent(*big).first), 0u);
    }
    EXPECT_EQ(shelf.KeptCount(), 4u);
}

} // namespace
} // namespace didora
