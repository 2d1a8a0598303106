/*
 * Walks images, single-channel images and bare rectangles by rows and by columns, and checks the
 * visiting order, the address at each step, the line starts and the progress reports. The Walk
 * template drives any walker through BeginRect, IsValid and Next, and its record is compared with
 * a fixed list of points. Progress goes to a sink once per finished line, not per pixel, and is
 * scaled into the range given at the start. The later tests cover empty rectangles, negative
 * origins, writing through a walker and walking through the interface.
 */
#include "image/core/Image.h"
#include "image/core/RectIterator.h"
#include "image/core/SingleChannelImage.h"

#include "image/tests/core/ImageTestSupport.h"
#include "image/tests/core/RectPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;

// Keeps each report in order, so a missing or extra one shows up as a wrong count.
class RecordingSink : public ProgressUpdateSink {
public:
    void SetProgress(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

using Points = std::vector<std::pair<int, int>>;

/// Walks with any walker, recording positions, line starts and what the
/// current pointer addresses.
template <typename Walker, typename Address>
Points Walk(Walker& w, const Rect& r, ProgressUpdateSink* sink, double from, double to, Address&& address,
            std::vector<bool>* lineStarts = nullptr)
{
    Points visited;
    for (w.BeginRect(r, sink, from, to); w.IsValid(); w.Next()) {
        visited.emplace_back(w.x, w.y);
        // The caller supplies the address check because walkers differ: some expose pixel.data,
        // some current, and the bare rectangle walker has no pixel at all.
        EXPECT_TRUE(address(w)) << "pointer at (" << w.x << "," << w.y << ")";
        if (lineStarts)
            lineStarts->push_back(w.AtLineStart());
    }
    return visited;
}

// Both lists cover Rect(5, 7, 8, 9). Right and bottom are excluded, so x runs from 5 to 7 and y
// from 7 to 8, which makes 3 * 2 = 6 points.
const Points kRowOrder = {{5, 7}, {6, 7}, {7, 7}, {5, 8}, {6, 8}, {7, 8}};
const Points kColumnOrder = {{5, 7}, {5, 8}, {6, 7}, {6, 8}, {7, 7}, {7, 8}};

TEST(ImageIterators, OrderProgressAndLineStarts)
{
    // The origin is not (0, 0), so a walker that forgot to subtract it would point at the wrong
    // pixel.
    Image<uint8_t> image(Rgba(), Rect(3, 4, 10, 10));
    const Rect r(5, 7, 8, 9); // 3 x 2
    {
        Image<uint8_t>::LeftToRightTopToBottomIterator it(image);
        RecordingSink sink;
        std::vector<bool> starts;
        const Points visited =
            Walk(it, r, &sink, 0.2, 0.6, [&](auto& w) { return w.pixel.data == image.PixelAddress(w.x, w.y); },
                 &starts);
        EXPECT_EQ(visited, kRowOrder);
        EXPECT_EQ(starts, (std::vector<bool>{true, false, false, true, false, false}));
        // Two rows make two reports: 0.2 + 0.4 * 1/2 = 0.4 after the first, and the end value 0.6
        // after the second.
        ASSERT_EQ(sink.values.size(), 2u);
        EXPECT_DOUBLE_EQ(sink.values[0], 0.4);
        EXPECT_DOUBLE_EQ(sink.values[1], 0.6);
        EXPECT_EQ(it.x, 5); // stands at (left, bottom) after the walk
        EXPECT_EQ(it.y, 9);
    }
    {
        Image<uint8_t>::TopToBottomLeftToRightIterator it(image);
        RecordingSink sink;
        std::vector<bool> starts;
        const Points visited =
            Walk(it, r, &sink, 0.2, 0.6, [&](auto& w) { return w.pixel.data == image.PixelAddress(w.x, w.y); },
                 &starts);
        EXPECT_EQ(visited, kColumnOrder);
        EXPECT_EQ(starts, (std::vector<bool>{true, false, true, false, true, false}));
        ASSERT_EQ(sink.values.size(), 3u);
        // After k columns 2k of the 6 points are done, so the reports are about 0.333, 0.467 and
        // 0.6.
        for (int k = 1; k <= 3; ++k)
            EXPECT_DOUBLE_EQ(sink.values[k - 1], 0.2 + 0.4 * (2.0 * k / 6.0));
        // Compared exactly: the last report must equal the end of the range, with no rounding
        // error left over.
        EXPECT_EQ(sink.values.back(), 0.6);
    }
    {
        Image<uint16_t> image16(Rgb(), Rect(3, 4, 10, 10));
        Image<uint16_t>::LeftToRightTopToBottomConstIterator it(image16);
        RecordingSink sink;
        const Points visited =
            Walk(it, r, &sink, 0.0, 1.0, [&](auto& w) { return w.pixel.data == image16.PixelAddress(w.x, w.y); });
        EXPECT_EQ(visited, kRowOrder);
        EXPECT_EQ(sink.values, (std::vector<double>{0.5, 1.0}));
    }
}

TEST(ImageIterators, SingleChannelAndRectWalkers)
{
    SingleChannelImage<float> image(Rect(0, 0, 12, 12));
    const Rect r(5, 7, 8, 9);
    auto at = [&](auto& w) { return w.current == image.PixelAddress(w.x, w.y); };
    {
        SingleChannelImage<float>::LeftToRightTopToBottomIterator it(image);
        RecordingSink sink;
        EXPECT_EQ(Walk(it, r, &sink, 0.0, 1.0, at), kRowOrder);
        EXPECT_EQ(sink.values, (std::vector<double>{0.5, 1.0}));
    }
    {
        SingleChannelImage<float>::TopToBottomLeftToRightIterator it(image);
        // The null sink shows that a walk works without anyone listening to its progress.
        EXPECT_EQ(Walk(it, r, nullptr, 0.0, 1.0, at), kColumnOrder);
    }
    {
        SingleChannelImage<float>::LeftToRightTopToBottomConstIterator it(image);
        EXPECT_EQ(Walk(it, r, nullptr, 0.0, 1.0, at), kRowOrder);
    }
    {
        // With a two-float element, the pointer must advance by whole vectors, not by single
        // floats.
        SingleChannelImage<Vector2<float>> vectors(Rect(0, 0, 12, 12));
        SingleChannelImage<Vector2<float>>::LeftToRightTopToBottomIterator it(vectors);
        EXPECT_EQ(Walk(it, r, nullptr, 0.0, 1.0,
                       [&](auto& w) { return w.current == vectors.PixelAddress(w.x, w.y); }),
                  kRowOrder);
    }
    {
        RectIteratorLeftToRightTopToBottom it;
        // A walker that was never started must not claim to stand on a point.
        EXPECT_FALSE(it.IsValid());
        RecordingSink sink;
        EXPECT_EQ(Walk(it, r, &sink, 1.0, 0.0, [](auto&) { return true; }), kRowOrder);
        EXPECT_EQ(sink.values, (std::vector<double>{0.5, 0.0})); // ranges may run backwards
    }
}

TEST(ImageIterators, EmptyRectanglesEndAtOnceWithoutProgress)
{
    Image<uint8_t> image(Rgb(), Rect(0, 0, 10, 10));
    SingleChannelImage<uint16_t> mask(Rect(0, 0, 10, 10));
    // In order: no height, no width, both sides reversed, and a default-constructed rectangle.
    const Rect empties[] = {Rect(2, 2, 5, 2), Rect(2, 2, 2, 5), Rect(5, 5, 2, 2), Rect()};
    for (const Rect& e : empties) {
        SCOPED_TRACE(testing::Message() << e.left << "," << e.top << "," << e.right << "," << e.bottom);
        RecordingSink sink;
        Image<uint8_t>::LeftToRightTopToBottomIterator rows(image);
        Image<uint8_t>::TopToBottomLeftToRightIterator columns(image);
        Image<uint8_t>::LeftToRightTopToBottomConstIterator constRows(image);
        SingleChannelImage<uint16_t>::LeftToRightTopToBottomIterator maskRows(mask);
        SingleChannelImage<uint16_t>::TopToBottomLeftToRightIterator maskColumns(mask);
        SingleChannelImage<uint16_t>::LeftToRightTopToBottomConstIterator maskConst(mask);
        RectIteratorLeftToRightTopToBottom points;
        // Each walker first finishes a real walk, so a stale rectangle cannot
        // make the empty one look valid.
        const Rect full(0, 0, 4, 4);
        auto check = [&](auto& w) {
            // The full walk gets no sink, so whatever the sink records can only come from the
            // empty rectangle.
            for (w.BeginRect(full, nullptr, 0.0, 1.0); w.IsValid(); w.Next()) {
            }
            w.BeginRect(e, &sink, 0.0, 1.0);
            EXPECT_FALSE(w.IsValid());
        };
        check(rows);
        check(columns);
        check(constRows);
        check(maskRows);
        check(maskColumns);
        check(maskConst);
        check(points);
        // No line is finished, so nothing is reported, not even the end value 1.0.
        EXPECT_TRUE(sink.values.empty());
    }
}

TEST(ImageIterators, BeginWalksTheWholeImageFromNegativeOrigin)
{
    // x runs from -2 to 0 and y from -3 to -2, again 3 * 2 points.
    Image<uint16_t> image(Rgba(), Rect(-2, -3, 1, -1));
    Image<uint16_t>::LeftToRightTopToBottomIterator it(image);
    Points visited;
    int n = 0;
    for (it.Begin(nullptr, 0.0, 1.0); it.IsValid(); it.Next()) {
        visited.emplace_back(it.x, it.y);
        // The count is raised before the write, so the first pixel, (-2, -3), holds 1 and the
        // last, (0, -2), holds 6 in all four samples.
        it.pixel.Fill(static_cast<uint16_t>(++n)); // writes through the view
    }
    EXPECT_EQ(visited, (Points{{-2, -3}, {-1, -3}, {0, -3}, {-2, -2}, {-1, -2}, {0, -2}}));
    EXPECT_EQ(GetPixel(image, 0, -2), (std::vector<int>{6, 6, 6, 6}));
    EXPECT_EQ(GetPixel(image, -2, -3), (std::vector<int>{1, 1, 1, 1}));

    // Before any walk the pixel is a value of its own in the image's format.
    Image<uint16_t>::TopToBottomLeftToRightIterator fresh(image);
    // The pixel points at its own storage, so using it before a walk does not touch the image.
    EXPECT_EQ(fresh.pixel.data, fresh.pixel.storage);
    EXPECT_EQ(fresh.pixel.format.samplesPerPixel, 4);
    EXPECT_EQ(fresh.rect, Rect());
    EXPECT_EQ(fresh.sink, nullptr);
}

TEST(ImageIterators, WalkThroughTheInterface)
{
    // Engines hold walkers by their interface; the virtual calls walk the same way.
    SingleChannelImage<uint8_t> mask(Rect(0, 0, 3, 2));
    SingleChannelImage<uint8_t>::TopToBottomLeftToRightIterator concrete(mask);
    SingleChannelImage<uint8_t>::IteratorInterface& it = concrete;
    int n = 0;
    for (it.Begin(); it.IsValid(); it.Next())
        *it.current = static_cast<uint8_t>(n++);
    // Columns come first, so (0, 0) and (0, 1) get 0 and 1, (1, 0) gets 2 and the last point, (2,
    // 1), gets 5. A row walk would have put 3 at (0, 1).
    EXPECT_EQ(*mask.PixelAddress(0, 1), 1);
    EXPECT_EQ(*mask.PixelAddress(1, 0), 2);
    EXPECT_EQ(*mask.PixelAddress(2, 1), 5);
}

} // namespace
} // namespace didora
