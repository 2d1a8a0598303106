/*
 * Exercises ImagePyramid, which keeps an image together with successively halved copies and, if
 * given one, a mask halved alongside. Start makes level 0 available at once and has the smaller
 * levels built in the background, where each finished level needs a turn of the event loop before
 * the next step. The tests therefore start a build, turn the loop until PyramidCompleted has been
 * seen, and then inspect the fields directly. levelsReady is the shared state to watch: it limits
 * which levels LevelForRect hands out and decides what ReadIsFinal answers. Other tests interrupt
 * a build with Clear or destruction, or bypass it with MakeLevels and Adopt.
 */
#include "image/qt/ImagePyramid.h"

#include "image/core/ResizeKernels.h"
#include "image/tests/core/ResampleTestSupport.h"
#include "image/tests/qt/ScopedTestApplication.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace didora {
namespace {

using namespace resample_testing;

/// The pyramid's watcher delivers its steps through the event loop, so each
/// test runs with an application object.
class ImagePyramidTest : public ::testing::Test {
protected:
    /// Turns the event loop until the pyramid signals completion; false on
    /// time-out.
    static bool WaitForCompletion(QSignalSpy& spy)
    {
        // A spy that already holds a signal ends the wait immediately, so a spy used for a second
        // build must be cleared first. The 20 second limit turns a stalled build into a failed
        // test instead of a hang.
        QElapsedTimer timer;
        timer.start();
        while (spy.count() == 0 && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return spy.count() > 0;
    }

    /// Turns the event loop for a while (deliveries that might still be queued).
    static void TurnEventLoop(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        // Runs for the full time even when nothing arrives, because its callers check that no
        // further signal or state change comes.
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    }

    // Noise makes a wrongly chosen source level or a misplaced tile show up in the sample
    // comparisons, which a flat image would hide. The seed keeps the content the same from run to
    // run.
    static ImagePyramid::ImagePtr MakeInput(const Rect& bounds, uint32_t seed)
    {
        auto image = MakeSharedImage(new Image<unsigned char>(Rgba(), bounds));
        FillNoise(*image, seed, 255);
        return image;
    }

private:
    // As a fixture member the application outlives the locals of each test body, so a pyramid is
    // destroyed while the application still exists.
    testing_support::ScopedTestApplication m_app;
};

TEST_F(ImagePyramidTest, LevelCount)
{
    struct Case {
        Rect bounds;
        int32_t count;
    };
    // The expected counts follow the shorter side: the whole part of its base-2 logarithm less 4,
    // and at least 1. A side of 600 gives 9 - 4 = 5, 127 gives 6 - 4 = 2 and 128 gives 7 - 4 = 3.
    // Empty and inverted rectangles still count one level. The 8192 case pins the single-precision
    // result, 12 - 4 = 8, so computing in double precision would change it.
    const Case cases[] = {
        {Rect(0, 0, 1000, 600), 5}, {Rect(0, 0, 600, 1000), 5}, {Rect(0, 0, 63, 5000), 1},
        {Rect(0, 0, 64, 64), 2},    {Rect(0, 0, 127, 127), 2},  {Rect(0, 0, 128, 128), 3},
        {Rect(0, 0, 4096, 5000), 8}, // log2 gives 12.0 exactly
        {Rect(0, 0, 8192, 8192), 8}, // single precision gives 12.999999
        {Rect(0, 0, 16384, 9000), 9}, {Rect(0, 0, 1, 1), 1}, {Rect(0, 0, 0, 0), 1},
        {Rect(10, 10, 0, 0), 1},    {Rect(-500, -300, 500, 300), 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePyramid::LevelCount(c.bounds), c.count) << c.bounds.Width() << "x" << c.bounds.Height();
}

TEST_F(ImagePyramidTest, BuildsHalvedLevelsFromEachOther)
{
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    const auto input = MakeInput(Rect(0, 0, 1000, 600), 1);
    ASSERT_EQ(pyramid.Start(input, nullptr).Code(), 0);
    // Only a lower bound holds here, since level 0 is ready when Start returns and the rest
    // follows later.
    EXPECT_GE(pyramid.levelsReady, 1);
    ASSERT_TRUE(WaitForCompletion(completed));
    EXPECT_EQ(completed.count(), 1);

    const Rect expected[] = {Rect(0, 0, 1000, 600), Rect(0, 0, 500, 300), Rect(0, 0, 250, 150),
                             Rect(0, 0, 125, 75), Rect(0, 0, 63, 38)};
    ASSERT_EQ(pyramid.levels.size(), 5u);
    EXPECT_EQ(pyramid.levelsReady, 5);
    EXPECT_EQ(pyramid.levels[0], input); // shared, not copied
    EXPECT_TRUE(pyramid.masks.empty());
    EXPECT_TRUE(pyramid.pendingTiles.empty());
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(pyramid.levels[k]->Bounds(), expected[k]) << k;
        EXPECT_TRUE(pyramid.levels[k]->format == input->format);
        if (k == 0)
            continue;
        // Each level is the previous one reduced with the tent filter.
        Image<unsigned char> direct(Rgba(), expected[k]);
        // The source is the pyramid's own previous level, not the input. Reducing straight from
        // the input would skip the rounding done at each step and could give different samples.
        direct.Resample(*pyramid.levels[k - 1], expected[k - 1], expected[k], ResizeFilterTent);
        EXPECT_EQ(CompareImages(direct, *pyramid.levels[k]), "") << "level " << k;
    }
    // A second completion signal could still be queued, so the loop is turned once more before
    // counting again.
    TurnEventLoop(30);
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(ImagePyramidTest, HalvingRoundsUpFromAnyOrigin)
{
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    ASSERT_EQ(pyramid.Start(MakeInput(Rect(-101, 33, 200, 290), 2), nullptr).Code(), 0);
    ASSERT_TRUE(WaitForCompletion(completed));
    // (v + 1) / 2 with truncation toward zero, side by side.
    const Rect expected[] = {Rect(-101, 33, 200, 290), Rect(-50, 17, 100, 145), Rect(-24, 9, 50, 73),
                             Rect(-11, 5, 25, 37)};
    // The left edge runs -101, -50, -24, -11: (-101 + 1) / 2 is -50, then -49 / 2 truncates to -24
    // and -23 / 2 to -11. Rounding down instead would move the negative edges by a pixel. The
    // shorter side is 257, hence four levels.
    ASSERT_EQ(pyramid.levels.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(pyramid.levels[k]->Bounds(), expected[k]) << k;
}

TEST_F(ImagePyramidTest, MaskLevelsFollowTheImageLevels)
{
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    const auto input = MakeInput(Rect(0, 0, 300, 200), 3);
    // The mask covers only part of the input; the rest of mask level 0 is 0.
    Image<unsigned char> mask(PixelFormat::SingleChannel(), Rect(100, 50, 400, 150));
    // A constant nonzero value makes covered pixels distinguishable from the zero fill around
    // them.
    FillAll(mask, 200);
    ASSERT_EQ(pyramid.Start(input, &mask).Code(), 0);
    EXPECT_TRUE(pyramid.hasMask);
    ASSERT_TRUE(WaitForCompletion(completed));

    ASSERT_EQ(pyramid.masks.size(), pyramid.levels.size());
    ASSERT_EQ(pyramid.levels.size(), 3u);
    for (size_t k = 0; k < pyramid.masks.size(); ++k) {
        EXPECT_EQ(pyramid.masks[k]->Bounds(), pyramid.levels[k]->Bounds()) << k;
        EXPECT_EQ(pyramid.masks[k]->pixelStep, 1);
    }
    // Input and mask overlap in (100,50,300,150). The four samples are a corner outside it, its
    // first and last pixels, and the pixel just below the last one, as the bottom edge is
    // exclusive.
    const Image<unsigned char>& m0 = *pyramid.masks[0];
    EXPECT_EQ(*m0.PixelAddress(0, 0), 0);
    EXPECT_EQ(*m0.PixelAddress(100, 50), 200);
    EXPECT_EQ(*m0.PixelAddress(299, 149), 200);
    EXPECT_EQ(*m0.PixelAddress(299, 150), 0);
    // Mask levels are reduced from the previous mask level with the same filter as the image
    // levels.
    for (size_t k = 1; k < pyramid.masks.size(); ++k) {
        Image<unsigned char> direct(PixelFormat::SingleChannel(), pyramid.masks[k]->Bounds());
        direct.Resample(*pyramid.masks[k - 1], pyramid.masks[k - 1]->Bounds(), direct.Bounds(), ResizeFilterTent);
        EXPECT_EQ(CompareImages(direct, *pyramid.masks[k]), "") << "mask level " << k;
    }
}

TEST_F(ImagePyramidTest, SmallInputsCompleteWithinStart)
{
    for (const Rect& bounds : {Rect(0, 0, 63, 500), Rect(0, 0, 1, 1), Rect(0, 0, 0, 0)}) {
        ImagePyramid pyramid;
        QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
        ASSERT_EQ(pyramid.Start(MakeInput(bounds, 4), nullptr).Code(), 0);
        // With a single level there is nothing to build, so the signal is emitted inside Start,
        // before any turn of the event loop. A listener must be connected before Start is called.
        EXPECT_EQ(completed.count(), 1) << bounds.Width() << "x" << bounds.Height();
        EXPECT_EQ(pyramid.levelsReady, 1);
        EXPECT_EQ(pyramid.levels.size(), 1u);
        TurnEventLoop(10);
        EXPECT_EQ(completed.count(), 1);
    }
}

TEST_F(ImagePyramidTest, LevelForRect)
{
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    ASSERT_EQ(pyramid.Start(MakeInput(Rect(0, 0, 1000, 600), 5), nullptr).Code(), 0);
    ASSERT_TRUE(WaitForCompletion(completed));

    struct Case {
        Rect request;
        int level;
    };
    // The estimate is the whole part of log2(600) minus log2 of the request's shorter side. A
    // height of 150 gives exactly 2, and 151 falls just short, giving 1. The estimated level must
    // also be large enough: level 2 is 250 wide, so 252 passes with the slack while 253 moves to
    // level 1.
    const Case cases[] = {
        {Rect(0, 0, 250, 150), 2},   {Rect(0, 0, 252, 150), 2}, // within the 2-pixel slack
        {Rect(0, 0, 253, 150), 1},                              // too wide for level 2
        {Rect(0, 0, 251, 151), 1},                              // the estimate already gives 1
        {Rect(0, 0, 20, 10), 4},                                // the estimate 5 limited to the last level
        {Rect(0, 0, 1000, 600), 0},  {Rect(0, 0, 500, 300), 1},
        {Rect(0, 0, 63, 38), 3}, // log2(600) - log2(38) = 3.98: the estimate stops at level 3
        {Rect(0, 0, 1001, 600), 0},                             // larger than level 0
        {Rect(-1, 0, 20, 10), 0},                               // not inside level 0
        {Rect(0, 0, 0, 0), 0},                                  // empty: estimate 0
    };
    for (const Case& c : cases) {
        const auto level = pyramid.LevelForRect(c.request);
        ASSERT_TRUE(level);
        // Compares pointers, so the pyramid has to hand out the stored level itself and not a copy
        // with equal samples.
        EXPECT_EQ(level, pyramid.levels[static_cast<size_t>(c.level)])
            << c.request.Width() << "x" << c.request.Height() << " gave " << level->Width() << "x"
            << level->Height();
    }

    // Only finished levels are handed out: while level 3 is being built,
    // nothing above level 2.
    pyramid.levelsReady = 3;
    // Setting the counter by hand imitates a half-finished build without depending on thread
    // timing. The estimates here are 5 and 3, and both are held to the last ready level, index 2.
    EXPECT_EQ(pyramid.LevelForRect(Rect(0, 0, 20, 10)), pyramid.levels[2]);
    EXPECT_EQ(pyramid.LevelForRect(Rect(0, 0, 60, 40)), pyramid.levels[2]);
    pyramid.levelsReady = 1;
    EXPECT_EQ(pyramid.LevelForRect(Rect(0, 0, 20, 10)), pyramid.levels[0]);
    pyramid.levelsReady = 0;
    // With no level ready the result is a null pointer, which callers have to expect.
    EXPECT_FALSE(pyramid.LevelForRect(Rect(0, 0, 20, 10)));

    // A read is final (has the bytes it will have once every level is
    // there) when the level it will take is finished: levels finished
    // against requests whose level, once all five are there, is 2 (250 x
    // 150), 0 (larger than level 1) and 4.
    struct Final {
        int32_t ready;
        Rect request;
        bool final;
    };
    // A level with index n is finished once levelsReady is at least n + 1. The 250 x 150 request
    // settles on level 2, so it becomes final at 3 and not at 2, and the 20 x 10 request on level
    // 4 needs all five.
    const Final finals[] = {
        {1, Rect(0, 0, 250, 150), false}, {2, Rect(0, 0, 250, 150), false}, {3, Rect(0, 0, 250, 150), true},
        {5, Rect(0, 0, 250, 150), true},  {1, Rect(0, 0, 600, 400), true},  {4, Rect(0, 0, 20, 10), false},
        {5, Rect(0, 0, 20, 10), true},    {1, Rect(-1, 0, 20, 10), true}, // outside level 0: level 0 always
    };
    for (const Final& f : finals) {
        pyramid.levelsReady = f.ready;
        EXPECT_EQ(pyramid.ReadIsFinal(f.request), f.final)
            << f.ready << " levels, " << f.request.Width() << "x" << f.request.Height();
    }
    // No build at all: reads take the input itself and stay so.
    ImagePyramid empty;
    EXPECT_TRUE(empty.ReadIsFinal(Rect(0, 0, 250, 150)));
}

TEST_F(ImagePyramidTest, LevelsMadeOnAnotherThreadAreTheBuiltLevelsAndAdoptedComplete)
{
    // Odd sizes and an origin away from 0, where halving rounds up.
    for (const Rect bounds : {Rect(0, 0, 1000, 600), Rect(3, 7, 1287, 923), Rect(0, 0, 127, 300)}) {
        const auto input = MakeInput(bounds, 11);
        ImagePyramid built;
        QSignalSpy builtDone(&built, &ImagePyramid::PyramidCompleted);
        ASSERT_EQ(built.Start(input, nullptr).Code(), 0);
        ASSERT_TRUE(WaitForCompletion(builtDone));

        std::vector<ImagePyramid::ImagePtr> made;
        std::thread worker([&] { made = ImagePyramid::MakeLevels(input); });
        // Joining first makes the vector written by the worker visible here before it is read.
        worker.join();
        ASSERT_EQ(made.size(), built.levels.size()) << bounds.Width();
        EXPECT_EQ(made[0], input);
        // Level 0 is skipped because both pyramids share the input image there.
        for (size_t k = 1; k < made.size(); ++k) {
            ASSERT_EQ(made[k]->Bounds(), built.levels[k]->Bounds()) << k;
            EXPECT_EQ(CompareImages(*made[k], *built.levels[k]), "") << bounds.Width() << " level " << k;
        }

        ImagePyramid adopted;
        QSignalSpy adoptedDone(&adopted, &ImagePyramid::PyramidCompleted);
        adopted.Adopt(made);
        // Adopt emits the signal during the call, as no event loop turn lies between the two
        // lines.
        EXPECT_EQ(adoptedDone.count(), 1);
        EXPECT_EQ(adopted.levelsReady, static_cast<int32_t>(made.size()));
        // Reads choose the same level as from the built pyramid.
        const Rect request(0, 0, 40, 30);
        EXPECT_TRUE(adopted.ReadIsFinal(request));
        // Beyond level 0 the two pyramids hold different image objects, so the choice is compared
        // by its index. For the bounds starting at (3,7) the request lies partly outside level 0,
        // and the index is 0.
        const auto chosen = std::find(built.levels.begin(), built.levels.end(), built.LevelForRect(request));
        ASSERT_NE(chosen, built.levels.end());
        EXPECT_EQ(adopted.LevelForRect(request), made[size_t(chosen - built.levels.begin())]);
    }
    EXPECT_TRUE(ImagePyramid::MakeLevels(ImagePyramid::ImagePtr()).empty());
    ImagePyramid none;
    QSignalSpy noneDone(&none, &ImagePyramid::PyramidCompleted);
    // An empty list leaves the pyramid without levels and announces nothing.
    none.Adopt({});
    EXPECT_EQ(noneDone.count(), 0);
    EXPECT_EQ(none.levelsReady, 0);
}

TEST_F(ImagePyramidTest, ClearStopsARunningBuild)
{
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    Image<unsigned char> mask(PixelFormat::SingleChannel(), Rect(0, 0, 10, 10));
    FillAll(mask, 9);
    ASSERT_EQ(pyramid.Start(MakeInput(Rect(0, 0, 1500, 1200), 6), &mask).Code(), 0);
    // No event loop turn comes between Start and Clear, so the first background run has not been
    // followed up when it is stopped.
    pyramid.Clear();
    EXPECT_FALSE(pyramid.watcher.isRunning());
    EXPECT_FALSE(pyramid.future.isRunning());
    EXPECT_EQ(pyramid.levelsReady, 0);
    EXPECT_TRUE(pyramid.levels.empty());
    EXPECT_TRUE(pyramid.masks.empty());
    EXPECT_TRUE(pyramid.pendingTiles.empty());
    EXPECT_TRUE(pyramid.pendingMaskTiles.empty());
    EXPECT_FALSE(pyramid.hasMask);
    // A completion still queued from the cleared build changes nothing.
    TurnEventLoop(50);
    EXPECT_EQ(pyramid.levelsReady, 0);
    EXPECT_TRUE(pyramid.levels.empty());
    EXPECT_EQ(completed.count(), 0);
    EXPECT_FALSE(pyramid.LevelForRect(Rect(0, 0, 20, 10)));

    // The pyramid can be built again afterwards.
    ASSERT_EQ(pyramid.Start(MakeInput(Rect(0, 0, 300, 300), 7), nullptr).Code(), 0);
    // The spy is still empty after the cleared build, so this wait can only end with the new
    // build's signal.
    ASSERT_TRUE(WaitForCompletion(completed));
    EXPECT_EQ(pyramid.levelsReady, 4);
}

TEST_F(ImagePyramidTest, ClearAfterAFinishedLevelIgnoresItsQueuedCompletion)
{
    // The level's run has finished but its completion still waits in the
    // event queue when the pyramid is cleared.
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    ASSERT_EQ(pyramid.Start(MakeInput(Rect(0, 0, 400, 300), 11), nullptr).Code(), 0);
    // Waiting on the future blocks without turning the event loop. The run is over, yet the
    // pyramid has not acted on it, which is exactly the state Clear has to cope with.
    pyramid.future.waitForFinished();
    EXPECT_EQ(pyramid.future.result().Code(), 0);
    pyramid.Clear();
    TurnEventLoop(30);
    // Had the queued completion been acted on, the counter would have moved or a next level would
    // have been started.
    EXPECT_EQ(pyramid.levelsReady, 0);
    EXPECT_TRUE(pyramid.levels.empty());
    EXPECT_TRUE(pyramid.pendingTiles.empty());
    EXPECT_EQ(completed.count(), 0);
}

TEST_F(ImagePyramidTest, RestartAfterCompletion)
{
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    ASSERT_EQ(pyramid.Start(MakeInput(Rect(0, 0, 400, 300), 8), nullptr).Code(), 0);
    ASSERT_TRUE(WaitForCompletion(completed));
    // Without this the first build's signal would satisfy the next wait at once, and the levels
    // would be checked too early.
    completed.clear();
    const auto second = MakeInput(Rect(0, 0, 130, 140), 9);
    ASSERT_EQ(pyramid.Start(second, nullptr).Code(), 0);
    ASSERT_TRUE(WaitForCompletion(completed));
    ASSERT_EQ(pyramid.levels.size(), 3u);
    EXPECT_EQ(pyramid.levels[0], second);
    EXPECT_EQ(pyramid.levels[1]->Bounds(), Rect(0, 0, 65, 70));
    EXPECT_EQ(pyramid.levels[2]->Bounds(), Rect(0, 0, 33, 35));
}

TEST_F(ImagePyramidTest, DestroyingWhileBuildingWaitsForTheTiles)
{
    // Repeated because the moment of destruction relative to the running tiles varies with thread
    // timing.
    for (int i = 0; i < 5; ++i) {
        const auto input = MakeInput(Rect(0, 0, 1600, 1400), 10);
        Image<unsigned char> mask(PixelFormat::SingleChannel(), Rect(0, 0, 1600, 1400));
        FillAll(mask, 255);
        std::unique_ptr<ImagePyramid> pyramid(new ImagePyramid());
        ASSERT_EQ(pyramid->Start(input, &mask).Code(), 0);
        // Start creates the whole list before it returns, so levels and masks can be indexed while
        // they are still being filled.
        ASSERT_EQ(pyramid->levels.size(), 6u);
        // Weak pointers watch the memory without keeping it alive. Level 0 would not do for this,
        // as the test's own pointer keeps the input.
        const boost::weak_ptr<Image<unsigned char>> level1 = pyramid->levels[1];
        const boost::weak_ptr<Image<unsigned char>> mask1 = pyramid->masks[1];
        pyramid.reset();
        // No tile is left running: the level memory is gone with the pyramid.
        EXPECT_TRUE(level1.expired());
        EXPECT_TRUE(mask1.expired());
        // Nothing of the destroyed pyramid may be delivered afterwards.
        TurnEventLoop(5);
    }
}

TEST_F(ImagePyramidTest, OutOfMemoryInStartClears)
{
    // A view claiming a vast picture: level 1 cannot be allocated.
    std::vector<unsigned char> pixels(64);
    // Level 1 would measure 2^29 by 2^29 pixels of 4 bytes, 2^60 bytes in all. Only 64 bytes stand
    // behind the view, so Start has to fail on the allocation before it reads any pixels.
    const KWImageBuffer memory(pixels.data(), 16, 1, 4, Rect(0, 0, 1 << 30, 1 << 30));
    const auto input = MakeSharedImage(new Image<unsigned char>(Rgba(), memory));
    ImagePyramid pyramid;
    QSignalSpy completed(&pyramid, &ImagePyramid::PyramidCompleted);
    ::testing::internal::CaptureStderr();
    // Running out of memory is reported by its own code and a log message, and the pyramid is left
    // empty, with even level 0 dropped.
    EXPECT_EQ(pyramid.Start(input, nullptr).Code(), -108);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Ran out of memory creating the image pyramid ("), std::string::npos) << log;
    EXPECT_NE(log.find("). Cleaning up..."), std::string::npos) << log;
    EXPECT_EQ(pyramid.levelsReady, 0);
    EXPECT_TRUE(pyramid.levels.empty());
    EXPECT_FALSE(pyramid.LevelForRect(Rect(0, 0, 10, 10)));
    EXPECT_EQ(completed.count(), 0);
}

TEST_F(ImagePyramidTest, NullInputFails)
{
    ImagePyramid pyramid;
    // A missing input gives -1, distinct from the -108 of a failed allocation.
    EXPECT_EQ(pyramid.Start(nullptr, nullptr).Code(), -1);
    EXPECT_EQ(pyramid.levelsReady, 0);
    EXPECT_TRUE(pyramid.levels.empty());
}

TEST_F(ImagePyramidTest, MetaObject)
{
    ImagePyramid pyramid;
    EXPECT_EQ(pyramid.parent(), nullptr);
    const QMetaObject* meta = pyramid.metaObject();
    // The lookup goes by signature text and gives -1 when nothing matches, so renaming the signal
    // or the slot breaks these checks.
    EXPECT_GE(meta->indexOfSignal("PyramidCompleted()"), 0);
    EXPECT_GE(meta->indexOfSlot("advancePyramid()"), 0);
    // A default-constructed QFuture counts as both finished and cancelled, so waiting on it before
    // any build returns at once.
    EXPECT_TRUE(pyramid.future.isFinished());
    EXPECT_TRUE(pyramid.future.isCanceled());
}

} // namespace
} // namespace didora
