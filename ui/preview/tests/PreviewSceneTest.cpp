// The scene as the user sees it: the pixels drawn into the view.

#include "image/qt/MessageBoxSeam.h"
#include "ui/preview/tests/PreviewTestSupport.h"

#include <QSignalSpy>

namespace didora {
namespace {

// Grey level expected around the image where its shadow no longer reaches.
constexpr int kSurround = 140;

using PreviewSceneTest = PreviewTest;

// Holds the full-resolution pass back to look at the low-resolution picture first, then releases
// it and expects the exact stripes.
TEST_F(PreviewSceneTest, TheFullResolutionResultReplacesTheLowResolutionOne)
{
    // One-pixel stripes: only a full-resolution pass can show them.
    AddImage(120, 90, kRgb, [](int x, int) { return x % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
    UseStaged(0, -1, 0, 1, 2);                 // the full-resolution pass waits until released
    PreviewHarness& h = Show(QSize(200, 150)); // fit: zoom 1, image at (40, 30)
    h.Render();
    // A waiting slow task means the full-resolution pass has started and is parked, so the grab
    // below cannot contain its result.
    ASSERT_TRUE(h.WaitUntil([] { return WaitingSlowTasks() > 0; }));
    const QImage low = h.Grab();
    // The source holds only 0 and 255, so a value in between can come only from scaling. More than
    // half of the 100 columns looked at must be such mixtures.
    int blended = 0;
    for (int x = 50; x < 150; ++x) {
        const int v = PixelAt(low, x, 70).r;
        blended += v > 0 && v < 255;
    }
    EXPECT_GT(blended, 50) << "the low-resolution result, enlarged";

    ReleaseSlowStages();
    ASSERT_TRUE(h.WaitForFullResolution());
    const QImage full = h.Grab();
    // The image starts at viewport column 40, so x - 40 is the image column, and odd columns are
    // white.
    for (int x = 40; x < 160; ++x)
        ASSERT_EQ(PixelAt(full, x, 70).r, (x - 40) % 2 ? 255 : 0) << x;
}

// Exchanged colour channels would turn the red half blue, which the checks on both halves would
// show. One level of tolerance leaves room for rounding in the correction.
TEST_F(PreviewSceneTest, ColoursKeepTheirPlaceThroughTheDisplayCorrection)
{
    struct Case {
        const char* what;
        PixelFormat format;
        bool realCorrection;
    };
    const Case cases[] = {
        {"RGB, corrected in place", kRgb, true},
        {"RGBA, corrected into 32-bit pixels", kRgba, true},
        {"RGBA, passed on unchanged", kRgba, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.realDisplayColour = c.realCorrection;
        // Red left, blue right.
        AddImage(40, 30, c.format, [](int x, int) { return x < 20 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; });
        PreviewHarness& h = Show(QSize(200, 150)); // the image at (80, 60)
        h.Render();
        ASSERT_TRUE(h.WaitForFullResolution());
        const QImage drawn = h.Grab();
        // The image spans viewport columns 80 to 119, so 85 is image column 5 and 115 is column
        // 35, both well away from the colour change at column 20.
        const Rgba red = PixelAt(drawn, 85, 70);
        const Rgba blue = PixelAt(drawn, 115, 70);
        EXPECT_GE(red.r, 254);
        EXPECT_LE(red.g, 1);
        EXPECT_LE(red.b, 1);
        EXPECT_LE(blue.r, 1);
        EXPECT_LE(blue.g, 1);
        EXPECT_GE(blue.b, 254);
    }
}

TEST_F(PreviewSceneTest, TheImageLiesCentredOnTheSurroundWithItsShadow)
{
    AddImage(60, 40, kRgb, [](int, int) { return Rgba{255, 255, 255, 255}; });
    PreviewHarness& h = Show(QSize(200, 150)); // zoom 1: the image at (70, 55)
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    const QImage drawn = h.Grab();
    EXPECT_EQ(PixelAt(drawn, 70, 55).r, 255);
    // The last pixel of the image: 70 + 60 - 1 = 129 and 55 + 40 - 1 = 94. The shadow samples at
    // 131 and 96 are therefore the second pixel outside the edge.
    EXPECT_EQ(PixelAt(drawn, 129, 94).r, 255);
    EXPECT_EQ(PixelAt(drawn, 5, 5).r, kSurround);
    // The shadow darkens the surround just outside every edge, less further out.
    const int right = PixelAt(drawn, 131, 75).r;
    const int below = PixelAt(drawn, 100, 96).r;
    EXPECT_LT(right, kSurround);
    EXPECT_LT(below, kSurround);
    EXPECT_GT(PixelAt(drawn, 135, 75).r, right);
    EXPECT_EQ(PixelAt(drawn, 145, 75).r, kSurround);
}

// The first half is rows 59 to 73 or columns 80 to 99. The samples for the unfiltered part lie at
// most two pixels from that division, so a split that is off by a few pixels fails.
TEST_F(PreviewSceneTest, SplitModesShowTheUnfilteredPartOnTheirSide)
{
    struct Case {
        SPLITMODE mode;
        QPoint original, result; // viewport pixels
    };
    // 40 x 31 at (80, 59): the halves are 15 rows (or 20 columns) and the rest.
    const Case cases[] = {
        {HORIZONTAL, QPoint(100, 59 + 14), QPoint(100, 59 + 16)},
        {HORIZONTAL_BA, QPoint(100, 59 + 16), QPoint(100, 59 + 13)},
        {VERTICAL, QPoint(80 + 19, 75), QPoint(80 + 21, 75)},
        {VERTICAL_BA, QPoint(80 + 21, 75), QPoint(80 + 18, 75)},
    };
    AddImage(40, 31, kRgb, [](int, int) { return Rgba{100, 100, 100, 255}; });
    UseStaged(50); // the result: 250
    PreviewHarness& h = Show(QSize(200, 150));
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    // No render is asked for between the modes: the one finished result has to serve all four,
    // with setSplitMode changing only what is drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        h.Scene().setSplitMode(c.mode);
        const QImage drawn = h.Grab();
        EXPECT_EQ(PixelAt(drawn, c.original.x(), c.original.y()).r, 100);
        EXPECT_EQ(PixelAt(drawn, c.result.x(), c.result.y()).r, 250);
    }
}

// At zoom 3 the image leaves 197 columns and 147 rows free, so it starts at (98, 73) and covers
// columns 98 to 100 and rows 73 to 75. Column 101 is the first one beside it.
TEST_F(PreviewSceneTest, AOnePixelImageIsDrawnThreePixelsWide)
{
    AddImage(1, 1, kRgb, [](int, int) { return Rgba{255, 0, 0, 255}; });
    PreviewHarness& h = Show(QSize(200, 150));
    EXPECT_DOUBLE_EQ(h.Scene().Zoom(), 3.0);
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    const QImage drawn = h.Grab();
    for (int y = 73; y < 76; ++y)
        for (int x = 98; x < 101; ++x)
            EXPECT_EQ(PixelAt(drawn, x, y).r, 255) << x << "," << y;
    EXPECT_NE(PixelAt(drawn, 101, 74).r, 255);
}

TEST_F(PreviewSceneTest, WhileThePictureIsReadTheViewShowsItsNameAndThePictureFollows)
{
    AddImage(60, 40, kRgb, [](int, int) { return Rgba{0, 200, 0, 255}; });
    host.reading = true;
    // The zoom is given so that Show does not ask for a fit while the image has no bounds.
    PreviewHarness& h = Show(QSize(200, 150), 1.0);
    h.Render();
    // The condition never holds, so this only gives pending work 50 ms to run.
    h.WaitUntil([] { return false; }, 50);
    const QImage notice = h.Grab();
    // The surround, with the file's name written across the middle.
    EXPECT_EQ(PixelAt(notice, 5, 5).r, kSurround);
    EXPECT_EQ(PixelAt(notice, 195, 145).r, kSurround);
    // Text is counted as pixels far darker than the surround of 140. The picture's own red is 0
    // and would count as well, so the green check at the centre rules out that the picture was
    // drawn instead.
    int dark = 0;
    for (int y = 60; y < 90; ++y)
        for (int x = 0; x < 200; ++x)
            dark += PixelAt(notice, x, y).r < 70 ? 1 : 0;
    EXPECT_GT(dark, 20);
    EXPECT_NE(PixelAt(notice, 100, 75).g, 200);
    EXPECT_TRUE(boxes.isEmpty()) << "no error: the picture is on its way";

    // Its pixels arrive: the view starts over and shows them.
    host.reading = false;
    // The bounds have just gone from empty to 60 x 40, and the reset makes the scene start again
    // from them.
    h.Scene().ResetForNewImage();
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    EXPECT_EQ(PixelAt(h.Grab(), 100, 75).g, 200);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PreviewSceneTest, AFailingReadGivesOneMessageOutsideThePaintAndNoOldPicture)
{
    AddImage(60, 40, kRgb, [](int, int) { return Rgba{0, 200, 0, 255}; });
    PreviewHarness& h = Show(QSize(200, 150));
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    ASSERT_EQ(PixelAt(h.Grab(), 100, 75).g, 200);

    // The next image cannot be read.
    bool boxInsidePaint = false;
    // This replaces the answerer set in SetUp, so it has to record the text itself. It also notes
    // whether the scene was painting when the box was asked for, since a modal box runs its own
    // event loop and could cause a paint within the paint.
    MessageBoxSeam::SetAnswerer([&](const MessageBoxRequest& request) {
        boxes << request.text;
        boxInsidePaint = boxInsidePaint || h.Scene().IsPainting();
        return int(QMessageBox::Ok);
    });
    AddImage(60, 40, kRgb, [](int, int) { return Rgba{0, 0, 200, 255}; });
    host.readFailure = KWResult::Failed;
    // Work on the old image is stopped first, so that none of it is still under way when the scene
    // turns to the new one.
    h.Scene().StopRenderingAndWait();
    h.Scene().ResetForNewImage();
    h.Render();
    // Painting several times, with the event loop running in between, gives a repeated message the
    // chance to appear; exactly one is expected after it.
    for (int i = 0; i < 4; ++i) {
        const QImage drawn = h.Grab();
        EXPECT_NE(PixelAt(drawn, 100, 75).g, 200) << "the previous image is never shown again";
        h.WaitUntil([] { return false; }, 20);
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0],
              QStringLiteral("A general error occurred during previewing.  Restarting the application may fix the "
                             "problem."));
    EXPECT_FALSE(boxInsidePaint);

    // Once the image reads again, a change of view shows it.
    host.readFailure = KWResult::Done;
    // Clearing the failure starts nothing by itself. The zoom change is what brings a new render,
    // and with it a new read.
    h.SetZoom(0.5);
    ASSERT_TRUE(h.WaitForFullResolution());
    EXPECT_EQ(PixelAt(h.Grab(), 100, 75).b, 200);
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(PreviewSceneTest, AFailureInARetryTimerIsReportedNotThrownThroughTheEventLoop)
{
    AddImage(120, 90, kRgb, [](int, int) { return Rgba{100, 100, 100, 255}; });
    // The low-resolution read (40 pixels wide) succeeds, the full one fails
    // from the timer that starts it.
    host.readFailure = KWResult::OutOfMemory;
    // The read 40 pixels wide passes because 40 is not above 50; the full one, 120 wide, is
    // refused.
    host.failWiderThan = 50;
    PreviewHarness& h = Show(QSize(200, 150));
    QSignalSpy lowDone(&h.Scene().Renderer().LowRes(), &PreviewTile::processDone);
    h.Render();
    // The wait is for the message, because with its read refused the full-resolution pass has no
    // result to wait for.
    ASSERT_TRUE(h.WaitUntil([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(lowDone.count(), 1);
    EXPECT_EQ(boxes,
              QStringList{QStringLiteral("The filter ran out of available memory while rendering the preview image.")});
    // The low-resolution result stays on screen.
    EXPECT_EQ(PixelAt(h.Grab(), 100, 75).r, 100);
}

// No image is added, so the view keeps a plain white background instead of the grey surround, and
// the empty context list shows that no filter ran.
TEST_F(PreviewSceneTest, NothingIsPaintedOrRenderedWithoutAnImage)
{
    PreviewHarness& h = Show(QSize(200, 150));
    h.Render();
    h.WaitUntil([] { return false; }, 20);
    const QImage drawn = h.Grab();
    EXPECT_EQ(PixelAt(drawn, 100, 75).r, 255) << "a white background";
    EXPECT_TRUE(LastContexts().empty());
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace
} // namespace didora
