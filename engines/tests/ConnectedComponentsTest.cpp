#include "engines/ConnectedComponents.h"

#include "engines/tests/MaskFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace didora {
namespace {

using namespace testing_masks;

unsigned short LabelAt(const ConnectedComponents& cc, int x, int y)
{
    return *cc.labels->SampleAddress(x, y);
}

template <typename T>
int Label(ConnectedComponents& cc, const SingleChannelImage<T>& mask, int order, double scale = 1.0)
{
    int status = 99;
    DummyAbortTester abort;
    cc.Label<T>(status, abort, nullptr, mask, order, scale);
    return status;
}

TEST(ConnectedComponentsTest, SinglePixelIsOneComponentFramedByNone)
{
    auto mask = MakeMask<unsigned char>(Rect(10, 20, 18, 26));
    Set<unsigned char>(*mask, 13, 22, 1);
    ConnectedComponents cc;
    ASSERT_EQ(Label(cc, *mask, 0), 0);
    ASSERT_EQ(cc.count, 1);
    ASSERT_EQ(cc.components.size(), 1u);
    EXPECT_EQ(cc.components[0].index, 0);
    EXPECT_EQ(cc.components[0].bounds, Rect(13, 22, 14, 23));
    EXPECT_EQ(cc.components[0].pixelCount, 1);
    // The label image covers the mask grown by one pixel.
    EXPECT_EQ(cc.labels->Bounds(), Rect(9, 19, 19, 27));
    for (int y = 19; y < 27; ++y)
        for (int x = 9; x < 19; ++x)
            EXPECT_EQ(LabelAt(cc, x, y), (x == 13 && y == 22) ? 0 : 65535) << x << "," << y;
}

TEST(ConnectedComponentsTest, CountsAndBoundsOfShapes)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int count;
        std::vector<Rect> bounds;  // in index order
        std::vector<int> pixels;
    };
    const Case cases[] = {
        {"corner contact joins", {"#..", ".#.", "..."}, 1, {Rect(0, 0, 2, 2)}, {2}},
        {"anti-diagonal contact joins", {"..#", ".#.", "..."}, 1, {Rect(1, 0, 3, 2)}, {2}},
        {"one-pixel gap separates", {"#.#", "...", "..."}, 2, {Rect(0, 0, 1, 1), Rect(2, 0, 3, 1)}, {1, 1}},
        {"U shape is one", {"#...#", "#...#", "#####"}, 1, {Rect(0, 0, 5, 3)}, {9}},
        {"W shape is one", {"#.#.#", "#.#.#", "#####"}, 1, {Rect(0, 0, 5, 3)}, {11}},
        {"numbered by first pixel", {"...#.", "#....", "#..##"}, 3, {Rect(3, 0, 4, 1), Rect(0, 1, 1, 3), Rect(3, 2, 5, 3)}, {1, 2, 2}},
        {"ring and island", {"#####", "#...#", "#.#.#", "#...#", "#####"}, 2, {Rect(0, 0, 5, 5), Rect(2, 2, 3, 3)}, {16, 1}},
    };
    for (const Case& c : cases) {
        const int h = static_cast<int>(c.rows.size());
        const int w = static_cast<int>(c.rows[0].size());
        auto mask = MakeMask<unsigned short>(Rect(0, 0, w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set<unsigned short>(*mask, x, y, c.rows[y][x] == '#' ? 32768 : 0);
        ConnectedComponents cc;
        ASSERT_EQ(Label(cc, *mask, 0), 0) << c.name;
        ASSERT_EQ(cc.count, c.count) << c.name;
        ASSERT_EQ(cc.components.size(), static_cast<size_t>(c.count)) << c.name;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(cc.components[i].index, i) << c.name;
            EXPECT_EQ(cc.components[i].bounds, c.bounds[i]) << c.name << " component " << i;
            EXPECT_EQ(cc.components[i].pixelCount, c.pixels[i]) << c.name << " component " << i;
        }
        // Every selected pixel holds its component's index, the rest 65535.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned short l = LabelAt(cc, x, y);
                if (c.rows[y][x] == '#') {
                    ASSERT_LT(l, c.count) << c.name;
                    EXPECT_TRUE(c.bounds[l].ContainsPoint(IntPoint(x, y))) << c.name;
                } else {
                    EXPECT_EQ(l, 65535) << c.name;
                }
            }
        }
    }
}

// Components of 6, 20, 10 and 3 pixels whose tops and bottoms differ.
std::unique_ptr<SingleChannelImage<unsigned char>> FourShapes()
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 40, 30));
    auto box = [&mask](int l, int t, int r, int b) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                Set<unsigned char>(*mask, x, y, 255);
    };
    box(2, 1, 4, 4);    // index 0: 6 pixels, top 1, bottom 4
    box(10, 3, 15, 7);  // index 1: 20 pixels, top 3, bottom 7
    box(20, 5, 30, 6);  // index 2: 10 pixels, top 5, bottom 6
    box(5, 20, 8, 21);  // index 3: 3 pixels, top 20, bottom 21
    return mask;
}

std::vector<int> Indices(const ConnectedComponents& cc)
{
    std::vector<int> v;
    for (const ConnectedComponent& c : cc.components)
        v.push_back(c.index);
    return v;
}

TEST(ConnectedComponentsTest, SortOrders)
{
    auto mask = FourShapes();
    struct Case {
        int order;
        std::vector<int> indices;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}},
        {1, {0, 1, 2, 3}},  // top ascending: 1, 3, 5, 20
        {2, {3, 1, 2, 0}},  // bottom descending: 21, 7, 6, 4
        {3, {3, 0, 2, 1}},  // pixel count ascending: 3, 6, 10, 20
        {4, {1, 2, 0, 3}},  // pixel count descending
        {17, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        ConnectedComponents cc;
        ASSERT_EQ(Label(cc, *mask, c.order), 0);
        EXPECT_EQ(Indices(cc), c.indices) << "order " << c.order;
        // The label image keeps the indices, whatever the order.
        EXPECT_EQ(LabelAt(cc, 2, 1), 0);
        EXPECT_EQ(LabelAt(cc, 12, 5), 1);
        EXPECT_EQ(LabelAt(cc, 25, 5), 2);
        EXPECT_EQ(LabelAt(cc, 6, 20), 3);
    }
}

TEST(ConnectedComponentsTest, ScaleTwoHalvesTheLabelImage)
{
    auto mask = FourShapes();
    ConnectedComponents full;
    ASSERT_EQ(Label(full, *mask, 0, 1.0), 0);
    ConnectedComponents below;
    ASSERT_EQ(Label(below, *mask, 0, 0.5), 0);
    EXPECT_EQ(below.labels->Bounds(), full.labels->Bounds());

    ConnectedComponents half;
    ASSERT_EQ(Label(half, *mask, 0, 2.0), 0);
    // (-1, -1, 41, 31) divided outward by 2.
    EXPECT_EQ(half.labels->Bounds(), Rect(-1, -1, 21, 16));
    for (int y = -1; y < 16; ++y) {
        for (int x = -1; x < 21; ++x) {
            const int sx = 2 * x;
            const int sy = 2 * y;
            const unsigned short expected =
                full.labels->Bounds().ContainsPoint(IntPoint(sx, sy)) ? LabelAt(full, sx, sy) : 65535;
            EXPECT_EQ(LabelAt(half, x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(half.components[1].bounds, Rect(5, 1, 8, 4));  // (10, 3, 15, 7) outward
    EXPECT_EQ(half.components[1].pixelCount, 20);
}

TEST(ConnectedComponentsTest, EmptyMaskReportsMinusOne)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 12, 9));
    ConnectedComponents cc;
    cc.components.resize(3);
    EXPECT_EQ(Label(cc, *mask, 2), -1);
    EXPECT_EQ(cc.count, 0);
    EXPECT_EQ(cc.components.size(), 3u);  // left as it was
    for (int y = -1; y < 10; ++y)
        for (int x = -1; x < 13; ++x)
            EXPECT_EQ(LabelAt(cc, x, y), 0);

    auto nothing = MakeMask<unsigned short>(Rect(4, 4, 4, 4));
    ConnectedComponents none;
    EXPECT_EQ(Label(none, *nothing, 0), -1);
}

TEST(ConnectedComponentsTest, ProgressAndCancellation)
{
    auto mask = FourShapes();
    ConnectedComponents cc;
    RecordingSink sink;
    DummyAbortTester never;
    int status = 5;
    cc.Label<unsigned char>(status, never, &sink, *mask, 3, 1.0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sink.values, (std::vector<double>{0.2, 0.3, 0.4, 1.0}));

    for (int abortAt : {0, 10, 33, 34, 40, 66}) {
        ConnectedComponents c2;
        CountingAbortTester abort(abortAt);
        EXPECT_THROW(c2.Label<unsigned char>(status, abort, nullptr, *mask, 3, 1.0), RenderAbortException) << abortAt;
    }
}

// Marking and resolution in bands of rows (several threads) give the label
// image and records of one thread: shapes across band edges, fewer rows than
// bands, more components than the bands keep records for (serial records),
// more provisional labels than the 16-bit plane holds (the 32-bit plane).
/// A square spiral of 1-pixel lines 2 apart, from the rectangle's edge
/// inward: one component whose turns meet only where the spiral goes round.
void DrawSpiral(SingleChannelImage<unsigned char>& mask, const Rect& r)
{
    int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    while (l <= rr && t <= b) {
        for (int x = l; x <= rr; ++x)
            Set<unsigned char>(mask, x, t, 255);
        for (int y = t; y <= b; ++y)
            Set<unsigned char>(mask, rr, y, 255);
        for (int x = l; x <= rr; ++x)
            Set<unsigned char>(mask, x, b, 255);
        for (int y = t + 2; y <= b; ++y)
            Set<unsigned char>(mask, l, y, 255);
        if (t + 2 <= b)
            Set<unsigned char>(mask, l + 1, t + 2, 255);
        l += 2;
        t += 4;
        rr -= 4;
        b -= 4;
    }
}

/// Nested U shapes (two bars joined at their foot), each starting a row lower
/// and ending higher than the one around it: every U is one component whose
/// bars meet only at its foot.
void DrawNestedUs(SingleChannelImage<unsigned char>& mask, const Rect& r)
{
    for (int k = 0;; ++k) {
        const int left = r.left + 2 * k;
        const int right = r.right - 1 - 2 * k;
        const int top = r.top + k;
        const int foot = r.bottom - 1 - 2 * k;
        if (left >= right || top >= foot)
            break;
        for (int y = top; y <= foot; ++y) {
            Set<unsigned char>(mask, left, y, 255);
            Set<unsigned char>(mask, right, y, 255);
        }
        for (int x = left; x <= right; ++x)
            Set<unsigned char>(mask, x, foot, 255);
    }
}

TEST(ConnectedComponentsTest, BandsOfRowsGiveTheLabelsOfOneThread)
{
    struct Case {
        const char* name;
        Rect bounds;
        int step;  // dots every `step` pixels (0: none)
        int noise; // percent of random pixels set
        int shape; // 1: a spiral, 2: nested U shapes, over the left part
    };
    const Case cases[] = {
        {"fewer rows than bands", Rect(5, -3, 60, 4), 0, 40, 0},  {"noise", Rect(-7, 11, 203, 150), 0, 45, 0},
        {"dense noise", Rect(0, 0, 180, 97), 0, 70, 0},           {"many dots", Rect(0, 0, 600, 500), 2, 0, 0},
        {"dots and noise", Rect(0, 0, 700, 700), 2, 10, 0},       {"spiral", Rect(-3, 4, 230, 301), 0, 0, 1},
        {"spiral beside dots", Rect(0, 0, 300, 260), 5, 0, 1},    {"nested U shapes", Rect(2, -9, 260, 280), 0, 0, 2},
        {"U shapes beside noise", Rect(0, 0, 320, 200), 0, 3, 2},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        auto mask = MakeMask<unsigned char>(c.bounds);
        const Rect shapeRect(c.bounds.left + 1, c.bounds.top + 1, c.bounds.left + c.bounds.Width() * 2 / 3,
                             c.bounds.bottom - 1);
        for (int y = c.bounds.top; y < c.bounds.bottom; ++y)
            for (int x = c.bounds.left; x < c.bounds.right; ++x)
                if (((c.step > 0 && (x - c.bounds.left) % c.step == 0 && (y - c.bounds.top) % c.step == 0) ||
                     static_cast<int>(random() % 100) < c.noise) &&
                    !(c.shape != 0 && shapeRect.ContainsPoint(IntPoint(x, y))))
                    Set<unsigned char>(*mask, x, y, static_cast<unsigned char>(1 + random() % 255));
        if (c.shape == 1)
            DrawSpiral(*mask, shapeRect);
        if (c.shape == 2)
            DrawNestedUs(*mask, shapeRect);
        DummyAbortTester abort;
        int status = 99;
        ConnectedComponents one;
        one.Label<unsigned char>(status, abort, nullptr, *mask, ConnectedComponents::ByBottomDescending, 1.0, 1);
        ASSERT_EQ(status, 0) << c.name;
        for (const int threads : {2, 3, 8}) {
            ConnectedComponents many;
            many.Label<unsigned char>(status, abort, nullptr, *mask, ConnectedComponents::ByBottomDescending, 1.0,
                                      threads);
            ASSERT_EQ(status, 0) << c.name;
            ASSERT_EQ(many.count, one.count) << c.name << " threads " << threads;
            ASSERT_EQ(many.components.size(), one.components.size()) << c.name;
            for (size_t i = 0; i < one.components.size(); ++i) {
                EXPECT_EQ(many.components[i].index, one.components[i].index) << c.name << " " << i;
                EXPECT_EQ(many.components[i].bounds, one.components[i].bounds) << c.name << " " << i;
                EXPECT_EQ(many.components[i].pixelCount, one.components[i].pixelCount) << c.name << " " << i;
            }
            const Rect b = one.labels->Bounds();
            ASSERT_EQ(many.labels->Bounds(), b) << c.name;
            int differing = 0;
            for (int y = b.top; y < b.bottom; ++y)
                for (int x = b.left; x < b.right; ++x)
                    differing += LabelAt(many, x, y) != LabelAt(one, x, y);
            EXPECT_EQ(differing, 0) << c.name << " threads " << threads;
        }
    }
}

// 100,000 separate dots: more components than the label image can number.
// (With a linear scan per equivalence this alone would run for minutes.)
TEST(ConnectedComponentsTest, HundredThousandDotsAreLabelledQuicklyWithoutMerging)
{
    const int columns = 400;
    const int rows = 250;
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 2 * columns, 2 * rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            Set<unsigned char>(*mask, 2 * i, 2 * j, 255);
    for (const int threads : {1, 3, 8}) {
        ConnectedComponents cc;
        int status = 99;
        DummyAbortTester abort;
        cc.Label<unsigned char>(status, abort, nullptr, *mask, 0, 1.0, threads);
        ASSERT_EQ(status, 0);

        // The first 65535 dots in raster order are components 0..65534; the
        // rest are left out whole.
        ASSERT_EQ(cc.count, ConnectedComponents::kMaxComponents) << "threads " << threads;
        ASSERT_EQ(cc.components.size(), static_cast<size_t>(ConnectedComponents::kMaxComponents));
        for (int k = 0; k < cc.count; k += 997) {
            const int x = 2 * (k % columns);
            const int y = 2 * (k / columns);
            EXPECT_EQ(cc.components[k].bounds, Rect(x, y, x + 1, y + 1)) << k << " threads " << threads;
            EXPECT_EQ(cc.components[k].pixelCount, 1);
            EXPECT_EQ(LabelAt(cc, x, y), k) << "threads " << threads;
        }
        EXPECT_EQ(LabelAt(cc, 2 * (65534 % columns), 2 * (65534 / columns)), 65534) << "threads " << threads;
        EXPECT_EQ(LabelAt(cc, 2 * (65535 % columns), 2 * (65535 / columns)), 65535) << "threads " << threads;
        EXPECT_EQ(LabelAt(cc, 2 * (columns - 1), 2 * (rows - 1)), 65535) << "threads " << threads;
    }
}

// More than 65534 provisional labels that end in few components.
TEST(ConnectedComponentsTest, ManyProvisionalLabelsMergeCorrectly)
{
    // A comb: 70,000 teeth on row 0 joined by a bar on row 2, plus one dot
    // after the teeth that opens the last label.
    const int teeth = 70000;
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 2 * teeth + 4, 4));
    for (int i = 0; i < teeth; ++i) {
        Set<unsigned char>(*mask, 2 * i, 0, 255);
        Set<unsigned char>(*mask, 2 * i, 1, 255);
    }
    for (int x = 0; x < 2 * teeth; ++x)
        Set<unsigned char>(*mask, x, 2, 255);
    Set<unsigned char>(*mask, 2 * teeth + 2, 0, 255);
    // In bands of rows, the teeth's band runs out of labels on its own and
    // the whole mask is labelled as by one thread.
    for (const int threads : {1, 8}) {
        ConnectedComponents cc;
        int status = 99;
        DummyAbortTester abort;
        cc.Label<unsigned char>(status, abort, nullptr, *mask, 4, 1.0, threads);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(cc.count, 2) << "threads " << threads;
        EXPECT_EQ(cc.components[0].index, 0);
        EXPECT_EQ(cc.components[0].pixelCount, 2 * teeth + 2 * teeth);
        EXPECT_EQ(cc.components[0].bounds, Rect(0, 0, 2 * teeth - 1 + 1, 3));
        EXPECT_EQ(cc.components[1].index, 1);
        EXPECT_EQ(cc.components[1].bounds, Rect(2 * teeth + 2, 0, 2 * teeth + 3, 1));
        EXPECT_EQ(LabelAt(cc, 2 * teeth + 2, 0), 1) << "threads " << threads;
        EXPECT_EQ(LabelAt(cc, 2 * (teeth - 1), 0), 0) << "threads " << threads;
    }
}

} // namespace
} // namespace didora
