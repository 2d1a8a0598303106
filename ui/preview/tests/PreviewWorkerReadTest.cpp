// Sources read on a worker thread: the window goes on meanwhile, and what is
// drawn in the end is what a read on the spot draws.

#include "effects/framework/Filter.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/preview/TileRenderer.h"
#include "ui/preview/tests/PreviewTestSupport.h"

#include <QCoreApplication>
#include <QSettings>

#include <chrono>

namespace didora {
namespace {

constexpr int kSurround = 140;

using PreviewWorkerReadTest = PreviewTest;

/// Fine detail, so that reads at another scale draw other pixels.
Rgba OpaqueDetail(int x, int y)
{
    return Rgba{(x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256, 255};
}

/// The view after a full-resolution render of the current image at `zoom`,
/// its source read on the spot.
QImage ReadOnTheSpot(PreviewHarness& h, TestHost& host, double zoom)
{
    host.detachReads = false;
    h.Scene().StopRenderingAndWait();
    h.Scene().ResetForNewImage();
    h.SetZoom(zoom);
    h.Render();
    EXPECT_TRUE(h.WaitForFullResolution());
    return h.Grab();
}

TEST_F(PreviewWorkerReadTest, TheViewDrawsWhatAReadOnTheSpotDrawsAndNothingBeforeItArrives)
{
    struct Case {
        const char* what;
        double zoomWhileReading; ///< the view's zoom when the read starts
        double zoom;             ///< and once it has arrived
    };
    const Case cases[] = {
        {"the same view", 0.5, 0.5},
        {"a zoom of another render scale while the read is held", 1.0, 0.5},
        {"a zoom in image pixels while the read is held", 0.5, 2.0},
    };
    AddImage(180, 120, kRgb, OpaqueDetail);
    PreviewHarness& h = Show(QSize(200, 150), 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage expected = ReadOnTheSpot(h, host, c.zoom);

        host.detachReads = true;
        host.holdDetached = true;
        host.detachedReads = 0;
        h.Scene().StopRenderingAndWait();
        h.Scene().ResetForNewImage();
        h.SetZoom(c.zoomWhileReading);
        const int passes = h.fullResolutionPasses;
        h.Render(); // returns with the read still held
        ASSERT_TRUE(h.WaitUntil([&] { return host.detachedReads.load() > 0; }));
        h.WaitUntil([] { return false; }, 30);
        EXPECT_EQ(h.fullResolutionPasses, passes) << "no pass without its source";
        EXPECT_EQ(PixelAt(h.Grab(), 100, 75).r, kSurround) << "no picture yet, not the previous one";
        if (c.zoom != c.zoomWhileReading)
            h.SetZoom(c.zoom);
        host.holdDetached = false;
        ASSERT_TRUE(h.WaitForFullResolution());
        h.WaitUntil([&] { return !h.Scene().Renderer().FullRes().SourceReadUnderWay(); });
        EXPECT_TRUE(h.Grab() == expected) << "the same pixels as a read on the spot";
        EXPECT_TRUE(boxes.isEmpty());
    }
}

TEST_F(PreviewWorkerReadTest, ASourceWaitsForThePyramidLevelItWillReadSoTheFirstPictureStays)
{
    // A read from a level still being made would show other pixels than the
    // finished pyramid gives: the first picture would be replaced. The
    // source is read once the level is there, and that picture stays.
    AddImage(180, 120, kRgb, OpaqueDetail);
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "read on a worker" : "read on the spot");
        PreviewHarness& h = Show(QSize(200, 150), 0.5);
        host.pyramidReads = 0;
        const QImage expected = ReadOnTheSpot(h, host, 0.5);
        const int readsOfARender = host.pyramidReads; // each tile's

        host.detachReads = detached;
        host.levelMade = false;
        host.pyramidReads = 0;
        host.detachedReads = 0;
        h.Scene().StopRenderingAndWait();
        h.Scene().ResetForNewImage();
        h.SetZoom(0.5);
        const int passes = h.fullResolutionPasses;
        host.finalChecks = 0;
        h.Render();
        // The renderer keeps asking while the level is being made.
        ASSERT_TRUE(h.WaitUntil([&] { return host.finalChecks >= 5; }));
        EXPECT_EQ(host.pyramidReads, 0);
        EXPECT_EQ(host.detachedReads.load(), 0);
        EXPECT_EQ(h.fullResolutionPasses, passes) << "no pass without its source";
        EXPECT_EQ(PixelAt(h.Grab(), 100, 75).r, kSurround) << "no picture from a level still being made";

        host.levelMade = true;
        ASSERT_TRUE(h.WaitForFullResolution());
        EXPECT_TRUE(h.Grab() == expected);
        EXPECT_EQ(host.pyramidReads + host.detachedReads.load(), readsOfARender)
            << "read once, when the level was there";
    }
}

TEST_F(PreviewWorkerReadTest, ATileAskedForItsSourceBeforeItHasAViewReadsNothing)
{
    // The plug-in's server shows its window while the layer comes; a redraw
    // that reached a tile before its first view read into no image at all
    // (the server ended on it). The fetch stays due until the view is set.
    AddImage(180, 120, kRgb, OpaqueDetail);
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "read on a worker" : "read on the spot");
        host.detachReads = detached;
        host.pyramidReads = 0;
        host.detachedReads = 0;
        PreviewTile tile(&host, 1, 1);
        EXPECT_TRUE(tile.FetchSource());
        EXPECT_EQ(host.pyramidReads, 0);
        EXPECT_EQ(host.detachedReads.load(), 0);

        tile.SetView(QRectF(0, 0, 90, 60), QRectF(0, 0, 90, 60), 90, 60, 0.5);
        EXPECT_TRUE(tile.FetchSource());
        // A worker's read is counted when it runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.pyramidReads + host.detachedReads.load() < 1 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(host.pyramidReads + host.detachedReads.load(), 1);
    }
}

/// "Use Progressive Preview" of the current effect.
void SetProgressive(bool on)
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.beginGroup(GeneralFilter::Instance()->filter->InternalName());
    settings.setValue(PreferenceKeys::UseProgressivePreview, on);
}

TEST_F(PreviewWorkerReadTest, WhileTheFullResolutionPictureIsMadeTheLowResolutionOneStaysShown)
{
    // As the window opens a photo: the low-resolution tile's picture comes
    // first, then the full-resolution source, whose picture is made on a
    // worker. Until that picture is there the low one stays on screen (the
    // view went blank for that time: a flicker after the first picture).
    SetProgressive(false);
    AddImage(180, 120, kRgb, OpaqueDetail);
    PreviewHarness& h = Show(QSize(200, 150), 0.5);
    h.Scene().StopRenderingAndWait();
    host.detachReads = true;
    host.detachDisplay = true;
    host.holdReadsWiderThan = 40; // the full-resolution read (90 wide), not the low one (30)
    h.Scene().ResetForNewImage();
    h.SetZoom(0.5);
    h.Render();
    TileRenderer& renderer = h.Scene().Renderer();
    ASSERT_TRUE(h.WaitUntil([&] {
        h.Grab();
        return renderer.LowRes().ShownOriginalPixmap() != nullptr;
    }));
    EXPECT_NE(PixelAt(h.Grab(), 100, 75).r, kSurround) << "the low-resolution picture is shown";

    host.holdCorrections = true;
    const int finished = host.finishedDetachedReads;
    host.holdReadsWiderThan = 0;
    ASSERT_TRUE(h.WaitUntil([&] {
        return host.finishedDetachedReads > finished && !renderer.FullRes().NeedsSource() &&
               renderer.FullRes().ShownOriginalPixmap() == nullptr;
    }));
    EXPECT_NE(PixelAt(h.Grab(), 100, 75).r, kSurround) << "no blank frame while the full picture is made";

    host.holdCorrections = false;
    ASSERT_TRUE(h.WaitForFullResolution());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PreviewWorkerReadTest, AFailedWorkerReadIsReadAgainOnTheSpotAndReportedOnceWhenThatFailsToo)
{
    struct Case {
        const char* what;
        KWResult onTheSpot;
        bool progressive;
        int boxes;
    };
    const Case cases[] = {
        {"the read on the spot succeeds", KWResult::Done, true, 0},
        {"it fails as well", KWResult::Failed, true, 1},
        {"it fails as well, both tiles reading", KWResult::Failed, false, 1},
    };
    struct ProgressiveAgain {
        ~ProgressiveAgain() { SetProgressive(true); }
    } restore;
    AddImage(180, 120, kRgb, [](int, int) { return Rgba{0, 200, 0, 255}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetProgressive(c.progressive);
        boxes.clear();
        host.detachReads = true;
        host.detachedFailure = KWResult::Failed;
        host.readFailure = c.onTheSpot;
        PreviewHarness& h = Show(QSize(200, 150), 0.5);
        h.Render();
        if (c.boxes == 0) {
            ASSERT_TRUE(h.WaitForFullResolution());
            EXPECT_EQ(PixelAt(h.Grab(), 100, 75).g, 200);
        } else {
            ASSERT_TRUE(h.WaitUntil([&] { return !boxes.isEmpty(); }));
            h.WaitUntil([] { return false; }, 60);
            EXPECT_NE(PixelAt(h.Grab(), 100, 75).g, 200);
        }
        EXPECT_GT(host.detachedReads.load(), 0);
        EXPECT_EQ(boxes.size(), c.boxes) << boxes.join(QStringLiteral(" | ")).toStdString();
    }
}

} // namespace
} // namespace didora
