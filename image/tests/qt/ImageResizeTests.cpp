/*
 * Checks that a resize split into tiles gives the same pixels as one Resample call over the whole
 * destination. The tests build up from the parts: result codes and how tile results fold into one,
 * the cells that MakeScaleTiles cuts and ScaleTile fills, then ResizeImage as a whole.
 * CheckTiledEqualsUntiled does the main comparison and is repeated with one worker thread and with
 * a helper pool that holds its jobs back. Both pools are shared by the whole process, so a test
 * that changes one puts it back before it ends. The remaining tests cover padded rows, refused
 * arguments, a process without an application and an empty destination.
 */
#include "image/qt/ImageResize.h"

#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/ParallelFor.h"
#include "image/core/ResizeKernels.h"
#include "image/tests/core/ResampleTestSupport.h"
#include "image/tests/qt/ScopedTestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace didora {
namespace {

using namespace resample_testing;

// Four codes pass through unchanged: 0, 1, -1 and -108. -12100 is folded into -108 and -128 into
// 1, while the other listed codes come out as -1.
TEST(KWResultCodes, FromCode)
{
    struct Case {
        int32_t code;
        int32_t result;
    };
    // Neighbours such as 2, -2 and -109 are listed to show that codes are matched exactly and not
    // by range or sign: -108 survives, -109 becomes -1.
    const Case cases[] = {{0, 0}, {1, 1}, {-1, -1}, {-108, -108}, {-12100, -108}, {-128, 1},
                          {2, -1}, {-2, -1}, {-109, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(KWResult::FromCode(c.code).Code(), c.result) << c.code;
}

// Tile results are folded in list order, so a later failure replaces an earlier one while a later
// success does not clear it.
TEST(ImageResizeReduce, LastFailingTileDecides)
{
    struct Case {
        std::vector<int32_t> tiles;
        int32_t result;
    };
    const Case cases[] = {
        {{}, 0},
        {{0, 0, 0}, 0},
        {{0, -1, 0}, -1},
        {{-108}, -108},
        {{-108, -1}, -1},
        {{-1, -108, 0}, -108},
        {{1}, -1},         // a cancelled tile counts as failed
        {{-108, 1}, -1},
        {{-108, 7, 0}, -108}, // other codes leave the result alone
    };
    for (const Case& c : cases) {
        // Starts out as success, which is why an empty list gives 0. For {-1, -108, 0} it goes to
        // -1, then to -108, and the final 0 leaves it there.
        KWResult acc;
        for (int32_t t : c.tiles)
            ImageResize::ReduceResult(acc, KWResult(t));
        EXPECT_EQ(acc.Code(), c.result);
    }
}

// ---- Tiles -------------------------------------------------------------------

TEST(MakeScaleTiles, CellsCoverTheDestinationOnce)
{
    struct Case {
        Rect bounds;
        int32_t n;
        size_t tiles;
    };
    // A count of 0 or below is treated as one tile. A side must be at least n pixels long for the
    // split: 8x8 with n 8 still gives eight tiles, 7x100 falls back to one.
    const Case cases[] = {
        {Rect(0, 0, 100, 80), 1, 1},  {Rect(0, 0, 100, 80), 2, 2},  {Rect(-5, 7, 95, 87), 8, 8},
        {Rect(0, 0, 37, 11), 8, 8},   {Rect(0, 0, 100, 80), 0, 1},  {Rect(0, 0, 100, 80), -3, 1},
        // Narrower or lower than n: one tile, never overlapping cells.
        {Rect(0, 0, 3, 2), 8, 1},     {Rect(0, 0, 7, 100), 8, 1},   {Rect(0, 0, 100, 7), 8, 1},
        {Rect(0, 0, 8, 8), 8, 8},
    };
    for (const Case& c : cases) {
        auto dst = MakeSharedImage(new Image<unsigned char>(Rgba(), c.bounds));
        auto src = MakeSharedImage(new Image<unsigned char>(Rgba(), Rect(0, 0, 10, 10)));
        const auto tiles = MakeScaleTiles<unsigned char>(dst, src, Rect(0, 0, 10, 10), c.bounds, 1, c.n);
        ASSERT_EQ(tiles.size(), c.tiles) << c.bounds.Width() << "x" << c.bounds.Height() << " n " << c.n;
        // One counter per destination pixel, indexed relative to the bounds so that negative
        // origins work. For Rect(-5, 7, 95, 87), pixel (-5, 7) is counter 0 and (94, 86) is 79 *
        // 100 + 99 = 7999.
        std::vector<int> covered(static_cast<size_t>(c.bounds.Area()), 0);
        for (const auto& tile : tiles) {
            EXPECT_EQ(tile->src, src);
            // Tiles carry the whole source and destination rectangles, not their own share of
            // them. The scale and phase therefore stay those of the full resize, and a cell merely
            // limits which pixels are written.
            EXPECT_EQ(tile->srcRect, Rect(0, 0, 10, 10));
            EXPECT_EQ(tile->dstRect, c.bounds);
            EXPECT_EQ(tile->filter, 1);
            const Rect cell = tile->dst->Bounds();
            // The view points into the destination's own pixels.
            EXPECT_EQ(tile->dst->PixelAddress(cell.left, cell.top), dst->PixelAddress(cell.left, cell.top));
            // A cell is narrower than the image but must still step over full destination rows, or
            // its second row would land in the wrong place.
            EXPECT_EQ(tile->dst->rowStep, dst->rowStep);
            // The view borrows its pixels; releasing them stays the business of dst.
            EXPECT_FALSE(tile->dst->buffer.owns);
            for (int y = cell.top; y < cell.bottom; ++y)
                for (int x = cell.left; x < cell.right; ++x)
                    ++covered[static_cast<size_t>((y - c.bounds.top) * c.bounds.Width() + (x - c.bounds.left))];
        }
        // A count of 0 would be a gap between cells, and 2 an overlap that two threads could write
        // at the same time.
        for (size_t i = 0; i < covered.size(); ++i)
            ASSERT_EQ(covered[i], 1) << "pixel " << i << " of " << c.bounds.Width() << "x" << c.bounds.Height();
    }
}

TEST(MakeScaleTiles, EmptyDestinationGivesNoTiles)
{
    auto dst = MakeSharedImage(new Image<unsigned char>(Rgba(), Rect(0, 0, 0, 5)));
    auto src = MakeSharedImage(new Image<unsigned char>(Rgba(), Rect(0, 0, 10, 10)));
    // The image is 0 pixels wide although the mapping rectangle is 1x1, so it is the image's own
    // bounds that decide whether there is work.
    EXPECT_TRUE(MakeScaleTiles<unsigned char>(dst, src, src->Bounds(), Rect(0, 0, 1, 1), 1, 4).empty());
    EXPECT_TRUE(MakeScaleTiles<unsigned char>(nullptr, src, src->Bounds(), Rect(0, 0, 1, 1), 1, 4).empty());
}

// The test gives up its own references before the tiles run, as happens when a caller lets go of
// the images while tiles are still waiting.
TEST(MakeScaleTiles, TilesKeepTheirDestinationAlive)
{
    auto dst = MakeSharedImage(new Image<unsigned short>(Rgb(), Rect(0, 0, 40, 30)));
    auto src = MakeSharedImage(new Image<unsigned short>(Rgb(), Rect(0, 0, 80, 60)));
    FillAll(*src, 1000);
    auto tiles = MakeScaleTiles<unsigned short>(dst, src, src->Bounds(), dst->Bounds(), 1, 4);
    // A plain pointer, so that it does not keep the image alive itself. It may be read for as long
    // as `tiles` exists.
    const Image<unsigned short>* raw = dst.get();
    dst.reset();
    src.reset();
    for (const auto& tile : tiles)
        EXPECT_EQ(ImageResize::ScaleTile<unsigned short>()(tile).Code(), 0);
    // A source filled with one value must stay at that value after filtering. The last sample of
    // the bottom right pixel is checked, which the last cell has to have reached.
    EXPECT_EQ(raw->PixelAddress(39, 29)[2], 1000);
}

// A missing tile and a tile whose images were never set both come back as -1 instead of being
// dereferenced.
TEST(ScaleTile, FailsWithoutImages)
{
    const ImageResize::ScaleTile<unsigned char> run;
    EXPECT_EQ(run(nullptr).Code(), -1);
    auto tile = boost::shared_ptr<ImageResize::ScaleTileData<unsigned char>>(
        new ImageResize::ScaleTileData<unsigned char>());
    EXPECT_EQ(run(tile).Code(), -1);
}

// ---- ResizeImage ---------------------------------------------------------------

/// Resizes run on the global thread pool, which lives with the application.
class ResizeImageTest : public ::testing::Test {
private:
    // GoogleTest builds a new fixture object for each test, so this member is created before the
    // test body and destroyed after it.
    testing_support::ScopedTestApplication m_app;
};

// srcRect is mapped onto dstRect, while the two bounds say which pixels are stored. The rectangles
// may be smaller or larger than the bounds, which the cases below use.
struct TiledCase {
    const char* name;
    Rect srcBounds;
    Rect srcRect;
    Rect dstBounds;
    Rect dstRect;
};

// Sizes are mostly uneven, so scale factors are fractions: 203 to 50 is 4.06. In "part of a larger
// mapping" 160x120 maps onto 80x60, but the destination stores just columns 10 to 59 and rows 10
// to 40 of it.
const TiledCase kTiledCases[] = {
    {"reduce", Rect(0, 0, 203, 151), Rect(0, 0, 203, 151), Rect(0, 0, 50, 37), Rect(0, 0, 50, 37)},
    {"enlarge", Rect(0, 0, 31, 23), Rect(0, 0, 31, 23), Rect(0, 0, 97, 71), Rect(0, 0, 97, 71)},
    {"offsets and an inner rect", Rect(-20, 10, 180, 140), Rect(0, 20, 150, 120), Rect(5, 5, 66, 46),
     Rect(5, 5, 66, 46)},
    {"part of a larger mapping", Rect(0, 0, 160, 120), Rect(0, 0, 160, 120), Rect(10, 10, 60, 41),
     Rect(0, 0, 80, 60)},
    {"tiny destination", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), Rect(0, 0, 3, 2), Rect(0, 0, 3, 2)},
    {"one row", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), Rect(0, 0, 60, 1), Rect(0, 0, 60, 1)},
    {"equal sizes copy", Rect(0, 0, 60, 50), Rect(10, 10, 60, 50), Rect(0, 0, 50, 40), Rect(0, 0, 50, 40)},
};

// Takes the direct Resample call as the reference and compares ResizeImage with it for 1, 2 and 8
// tiles. Seven cases, six filters and three tile counts make 126 comparisons per call.
template <typename T>
void CheckTiledEqualsUntiled(const PixelFormat& format, int max)
{
    // ResizeImage takes the depth as bytes per sample, which must agree with T because the buffers
    // are passed on without their type.
    const int32_t depth = sizeof(T) == 1 ? 1 : 2;
    for (const TiledCase& c : kTiledCases)
        for (int filter = 0; filter <= 5; ++filter) {
            Image<T> src(format, c.srcBounds);
            // The source is made once per filter, so the three tile counts are compared against
            // the same reference. Noise makes a shift by one pixel visible, which a flat image
            // would hide.
            FillNoise(src, static_cast<uint32_t>(filter + 3), max);
            Image<T> untiled(format, c.dstBounds);
            // Both destinations start from the same value, so a pixel that one side writes and the
            // other leaves alone shows up as a difference.
            FillAll(untiled, 5);
            untiled.Resample(src, c.srcRect, c.dstRect, filter);
            for (int32_t n : {1, 2, 8}) {
                Image<T> tiled(format, c.dstBounds);
                FillAll(tiled, 5);
                const KWResult r = ResizeImage(tiled.buffer, src.buffer, depth, format, c.srcRect, c.dstRect, filter, n);
                EXPECT_EQ(r.Code(), 0);
                EXPECT_EQ(CompareImages(untiled, tiled), "")
                    << c.name << ", filter " << filter << ", " << n << " tiles, " << format.samplesPerPixel
                    << " samples of " << sizeof(T) << " bytes";
            }
        }
}

TEST_F(ResizeImageTest, TiledEqualsUntiled8Bit)
{
    CheckTiledEqualsUntiled<unsigned char>(Rgba(), 255);
    CheckTiledEqualsUntiled<unsigned char>(Rgb(), 255);
}

TEST_F(ResizeImageTest, TiledEqualsUntiled16Bit)
{
    CheckTiledEqualsUntiled<unsigned short>(Rgb(), 32768);
    CheckTiledEqualsUntiled<unsigned short>(Gray(), 32768);
}

TEST_F(ResizeImageTest, TiledEqualsUntiledOnOneWorkerThread)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // The limit belongs to the global pool and would carry over to later tests. The helper uses
    // EXPECT checks, which do not return early, so a mismatch still reaches the line that restores
    // it.
    const int previous = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    CheckTiledEqualsUntiled<unsigned char>(Rgba(), 255);
    pool->setMaxThreadCount(previous);
}

/// A helper pool whose threads are all taken by long work: what it is given
/// waits in its queue until the test lets it run.
class HeldHelperPool : public HelperPool {
public:
    // Claims success without running the job, so the caller must believe that help is on its way.
    bool Start(std::function<void()> job) override
    {
        queued.push_back(std::move(job));
        return true;
    }
    // Reports several threads so that the resize finds it worthwhile to ask for helpers at all.
    int ThreadCount() const override { return 8; }
    std::vector<std::function<void()>> queued;
};

TEST_F(ResizeImageTest, TiledEqualsUntiledWhileEveryHelperIsBusy)
{
    // The display is resized on the UI thread while a render keeps the pool
    // busy: the call must finish on its own thread, not wait for the queue.
    HeldHelperPool held;
    // `held` is a local object, so the pointer has to be taken back before the test ends.
    SetHelperPool(&held);
    CheckTiledEqualsUntiled<unsigned char>(Rgba(), 255);
    SetHelperPool(nullptr);
    EXPECT_FALSE(held.queued.empty()); // the helpers were asked for
    // The resizes that queued these jobs have returned and their images are gone, so a late job
    // can rely on nothing but state it keeps alive itself.
    for (const auto& job : held.queued)
        job(); // late helpers find nothing left and end
}

TEST_F(ResizeImageTest, PointSamplingWithIdenticalBoundsDiffersOnlyWhenTiled)
{
    // The one documented exception: the untiled call copies the source, tiles
    // (whose bounds are cells) point-sample.
    Image<unsigned char> src(Gray(), Rect(0, 0, 40, 40));
    FillNoise(src, 9, 255);
    Image<unsigned char> one(Gray(), Rect(0, 0, 40, 40));
    Image<unsigned char> many(Gray(), Rect(0, 0, 40, 40));
    // The rectangles ask for a doubling, 20x20 to 40x40, yet both images have the same bounds.
    // With filter 5 and one tile the result is therefore the source unchanged.
    EXPECT_EQ(ResizeImage(one.buffer, src.buffer, 1, Gray(), Rect(0, 0, 20, 20), Rect(0, 0, 40, 40), 5, 1).Code(), 0);
    // Cut into cells, the destination no longer has the source's bounds, so the doubling is
    // carried out.
    EXPECT_EQ(ResizeImage(many.buffer, src.buffer, 1, Gray(), Rect(0, 0, 20, 20), Rect(0, 0, 40, 40), 5, 4).Code(), 0);
    EXPECT_EQ(CompareImages(src, one), "");
    EXPECT_NE(CompareImages(src, many), "");
}

TEST_F(ResizeImageTest, BuffersLaidOutElsewhere)
{
    // Host buffers: rows longer than needed, pixels read through the given format.
    const int32_t rowBytes = 64;
    // A source row uses 20 * 3 = 60 of its 64 bytes and a destination row 9 * 3 = 27, so treating
    // rows as tightly packed would shift each row after the first.
    std::vector<unsigned char> srcMemory(static_cast<size_t>(rowBytes) * 20);
    std::vector<unsigned char> dstMemory(static_cast<size_t>(rowBytes) * 7, 3);
    // The pattern repeats after 251 bytes, which does not fit the 64-byte rows: row 0 starts with
    // 0, row 1 with 448 % 251 = 197.
    for (size_t i = 0; i < srcMemory.size(); ++i)
        srcMemory[i] = static_cast<unsigned char>(i * 7 % 251);
    KWImageBuffer srcBuffer(srcMemory.data(), rowBytes, 1, 3, Rect(0, 0, 20, 20));
    KWImageBuffer dstBuffer(dstMemory.data(), rowBytes, 1, 3, Rect(0, 0, 9, 7));
    ASSERT_EQ(ResizeImage(dstBuffer, srcBuffer, 1, Rgb(), Rect(0, 0, 20, 20), Rect(0, 0, 9, 7), 3, 8).Code(), 0);

    Image<unsigned char> srcImage(Rgb(), srcBuffer);
    Image<unsigned char> expected(Rgb(), Rect(0, 0, 9, 7));
    expected.Resample(srcImage, Rect(0, 0, 20, 20), Rect(0, 0, 9, 7), 3);
    Image<unsigned char> actual(Rgb(), dstBuffer);
    EXPECT_EQ(CompareImages(expected, actual), "");
    // Padding past the last pixel of each row stays as it was.
    for (int y = 0; y < 7; ++y)
        for (int i = 27; i < rowBytes; ++i)
            ASSERT_EQ(dstMemory[static_cast<size_t>(y * rowBytes + i)], 3);
}

// Each case breaks one condition and expects -1 with the destination untouched. All 1000 bytes are
// compared, including the 600 behind the 10x10 image.
TEST_F(ResizeImageTest, RefusedArgumentsWriteNothing)
{
    std::vector<unsigned char> srcMemory(4000, 100);
    std::vector<unsigned char> dstMemory(1000, 7);
    struct Case {
        const char* name;
        int32_t depth;
        KWImageBuffer src;
        KWImageBuffer dst;
    };
    // Twenty pixels of 4 bytes need 80 bytes, so rows of 60 are too short. With depth 2 a pixel of
    // 3 bytes cannot hold whole samples, and a 3-byte source does not match a 4-byte destination.
    const Case cases[] = {
        {"float depth", 4, KWImageBuffer(srcMemory.data(), 80, 1, 4, Rect(0, 0, 20, 20)),
         KWImageBuffer(dstMemory.data(), 40, 1, 4, Rect(0, 0, 10, 10))},
        {"depth 0", 0, KWImageBuffer(srcMemory.data(), 80, 1, 4, Rect(0, 0, 20, 20)),
         KWImageBuffer(dstMemory.data(), 40, 1, 4, Rect(0, 0, 10, 10))},
        {"rows too short", 1, KWImageBuffer(srcMemory.data(), 60, 1, 4, Rect(0, 0, 20, 20)),
         KWImageBuffer(dstMemory.data(), 40, 1, 4, Rect(0, 0, 10, 10))},
        {"null source", 1, KWImageBuffer(nullptr, 80, 1, 4, Rect(0, 0, 20, 20)),
         KWImageBuffer(dstMemory.data(), 40, 1, 4, Rect(0, 0, 10, 10))},
        {"odd bytes for 16-bit", 2, KWImageBuffer(srcMemory.data(), 80, 1, 3, Rect(0, 0, 20, 20)),
         KWImageBuffer(dstMemory.data(), 40, 1, 4, Rect(0, 0, 10, 10))},
        {"pixel sizes differ", 1, KWImageBuffer(srcMemory.data(), 80, 1, 3, Rect(0, 0, 20, 20)),
         KWImageBuffer(dstMemory.data(), 40, 1, 4, Rect(0, 0, 10, 10))},
    };
    for (const Case& c : cases) {
        KWImageBuffer dst(c.dst);
        EXPECT_EQ(ResizeImage(dst, c.src, c.depth, Rgba(), Rect(0, 0, 20, 20), Rect(0, 0, 10, 10), 1, 4).Code(), -1)
            << c.name;
        for (unsigned char v : dstMemory)
            ASSERT_EQ(v, 7) << c.name;
    }
}

TEST(ResizeImageWithoutApplication, RunsTheTilesOnTheCallingThread)
{
    // A plain TEST, so no fixture provides an application. If one is alive all the same, the
    // situation under test cannot be set up.
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application object is alive";
    {
        // Destroying an application takes the global pool with it.
        testing_support::ScopedTestApplication app;
    }
    Image<unsigned char> src(Rgb(), Rect(0, 0, 64, 48));
    FillNoise(src, 12, 255);
    Image<unsigned char> untiled(Rgb(), Rect(0, 0, 20, 15));
    untiled.Resample(src, src.Bounds(), untiled.Bounds(), 1);
    Image<unsigned char> tiled(Rgb(), Rect(0, 0, 20, 15));
    // The images are compared right after the call, so all tiles must be finished by the time it
    // returns, even with no pool to run them.
    EXPECT_EQ(ResizeImage(tiled.buffer, src.buffer, 1, Rgb(), src.Bounds(), tiled.Bounds(), 1, 8).Code(), 0);
    EXPECT_EQ(CompareImages(untiled, tiled), "");
}

TEST_F(ResizeImageTest, EmptyDestinationIsDone)
{
    std::vector<unsigned char> srcMemory(1600, 100);
    KWImageBuffer src(srcMemory.data(), 80, 1, 4, Rect(0, 0, 20, 20));
    // A null pointer is no error here because there is nothing to write: the empty bounds win over
    // the 10x10 mapping rectangle, and the call reports success.
    KWImageBuffer dst(nullptr, 0, 1, 4, Rect(0, 0, 0, 0));
    EXPECT_EQ(ResizeImage(dst, src, 1, Rgba(), src.bounds, Rect(0, 0, 10, 10), 1, 8).Code(), 0);
}

} // namespace
} // namespace didora
