// The passes: what each renders at each zoom, how a pass ends when a stage
// fails or the view changes under it, and which images it reuses.

#include "effects/framework/appcore/Analytics.h"
#include "ui/preview/HostReadGuard.h"
#include "ui/preview/tests/PreviewTestSupport.h"

#include <QSignalSpy>

namespace didora {
namespace {

/// A picture whose every pixel differs from its neighbours.
Rgba Gradient(int x, int y)
{
    return Rgba{(x * 3) % 200, (y * 5) % 200, (x + y) % 200, 255};
}

using PreviewPassTest = PreviewTest;

TEST_F(PreviewPassTest, EachZoomBandRendersTheVisibleRegionAtItsScale)
{
    struct Case {
        const char* band;
        double zoom;
        QRectF exposed;          // image pixels
        QPoint offset;           // where the image is drawn in the 200 x 150 viewport
        Rect lowRender, lowArea; // empty: no low-resolution pass
        Rect fullRender, fullArea;
    };
    const Case cases[] = {
        {"fit, whole image visible", 0.5, QRectF(-100, -100, 500, 400), QPoint(25, 25), Rect(0, 0, 50, 33),
         Rect(0, 0, 50, 33), Rect(0, 0, 150, 100), Rect(0, 0, 150, 100)},
        {"actual size, scrolled", 1.0, QRectF(50, 25, 200, 150), QPoint(0, 0), Rect(0, 0, 100, 66), Rect(16, 7, 84, 59),
         Rect(0, 0, 300, 200), Rect(49, 24, 251, 176)},
        {"between 1 and 2", 1.5, QRectF(40, 30, 134, 100), QPoint(0, 0), Rect(0, 0, 150, 100), Rect(19, 14, 88, 66),
         Rect(0, 0, 300, 200), Rect(39, 29, 175, 131)},
        {"zoom 2: full resolution only", 2.0, QRectF(100, 50, 100, 75), QPoint(0, 0), Rect(), Rect(),
         Rect(0, 0, 300, 200), Rect(99, 49, 201, 126)},
        {"zoom 4 at the corner", 4.0, QRectF(250, 160, 50, 37.5), QPoint(0, 0), Rect(), Rect(), Rect(0, 0, 300, 200),
         Rect(249, 159, 300, 199)},
    };
    AddImage(300, 200, kRgb, Gradient);
    UseStaged(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        LastContexts().clear();
        TileRenderer renderer(&host);
        QSignalSpy done(&renderer, &TileRenderer::FullResCompleted);
        const QPoint offset = renderer.SetView(c.exposed, QRectF(0, 0, 300, 200), QRectF(0, 0, 200, 150), c.zoom);
        EXPECT_EQ(offset, c.offset);
        renderer.Step1();
        ASSERT_TRUE(done.wait(20000) || done.count() > 0);

        const std::vector<StagedPassRecord>& passes = LastContexts();
        const size_t lowPasses = c.lowRender.IsEmpty() ? 0 : 1;
        ASSERT_EQ(passes.size(), lowPasses + 1);
        if (lowPasses) {
            EXPECT_EQ(passes[0].purpose, 1);
            EXPECT_EQ(passes[0].scaledFilterRect, c.lowRender);
            EXPECT_EQ(passes[0].outputArea, c.lowArea);
            EXPECT_EQ(renderer.LowRes().Result()->Bounds(), c.lowArea);
        }
        const StagedPassRecord& full = passes.back();
        EXPECT_EQ(full.purpose, 2);
        EXPECT_EQ(full.scaledFilterRect, c.fullRender);
        EXPECT_EQ(full.outputArea, c.fullArea);
        EXPECT_GE(full.inverseScale, 1.0);
        EXPECT_DOUBLE_EQ(full.inverseScale, std::max(1.0, 300.0 / c.fullRender.Width()));
        // The result holds the source's pixels where the effect added nothing.
        const auto result = renderer.FullRes().Result();
        ASSERT_TRUE(result);
        const Rect& a = c.fullArea;
        const int x = a.left + a.Width() / 2, y = a.top + a.Height() / 2;
        const double s = 300.0 / c.fullRender.Width();
        const Rgba expected = Gradient(int(x * s), int(y * s));
        EXPECT_EQ(result->PixelAddress(x, y)[0], expected.r);
        EXPECT_EQ(result->PixelAddress(x, y)[1], expected.g);
    }
}

TEST_F(PreviewPassTest, ASelectionMaskIsScaledPerPassAndKeptAcrossPasses)
{
    struct Case {
        const char* what;
        Rect selection;    // image pixels
        Rect lowSelection; // render pixels of the low-resolution pass at zoom 0.5
    };
    const Case cases[] = {
        {"a selection", Rect(30, 20, 150, 100), Rect(5, 3, 25, 16)},
        {"a selection narrower than a render pixel", Rect(98, 98, 99, 99), Rect(16, 16, 17, 17)},
    };
    AddImage(300, 200, kRgb, Gradient);
    UseStaged(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.selectionBounds = c.selection;
        host.mask = FakeHostAdapter::MakeBuffer(300, 200, 2, 1, 32768); // 16 bits: converted once
        host.maskReads = 0;
        LastContexts().clear();
        PreviewHarness& h = Show(QSize(200, 150), 0.5);
        h.Render();
        ASSERT_TRUE(h.WaitForFullResolution());
        ASSERT_EQ(LastContexts().size(), 2u);
        EXPECT_EQ(LastContexts()[0].scaledSelectionRect, c.lowSelection);
        EXPECT_EQ(LastContexts()[1].scaledSelectionRect.left, c.selection.left / 2);
        EXPECT_EQ(host.maskReads, 2) << "one scaled mask per tile";
        EXPECT_EQ(host.lastMaskSize, IntPoint(150, 100));

        h.Render(); // the same view again: the masks are kept
        ASSERT_TRUE(h.WaitForFullResolution());
        EXPECT_EQ(host.maskReads, 2);
    }
}

TEST_F(PreviewPassTest, ASelectionThatCoversNothingShowsThePictureAsItIsWithoutAMessage)
{
    // A host may hand over an empty selection: its mask has no pixels at all.
    // The effect (which would brighten by 50) draws nowhere.
    struct Case {
        const char* what;
        int32_t maskBytes;
    } cases[] = {{"8-bit mask", 1}, {"16-bit mask", 2}};
    AddImage(120, 90, kRgb, [](int, int) { return Rgba{100, 100, 100, 255}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseStaged(50);
        boxes.clear();
        LastContexts().clear();
        host.selectionBounds = Rect(0, 0, 0, 0);
        host.mask.reset(new KWImageBuffer(Rect(0, 0, 0, 0), c.maskBytes, 1));
        PreviewHarness& h = Show(QSize(200, 150));
        h.Render();
        ASSERT_TRUE(h.WaitForFullResolution());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
        for (PreviewTile* tile : {&h.Scene().Renderer().LowRes(), &h.Scene().Renderer().FullRes()}) {
            EXPECT_FALSE(tile->ResultInvalid());
            const auto result = tile->Result();
            ASSERT_TRUE(result);
            const Rect b = result->Bounds();
            EXPECT_EQ(result->PixelAddress((b.left + b.right) / 2, (b.top + b.bottom) / 2)[0], 100);
        }
        const Rgba centre = PixelAt(h.Grab(), 100, 75);
        EXPECT_EQ(centre.r, 100);
        EXPECT_EQ(centre.g, 100);
    }
}

TEST_F(PreviewPassTest, AFailedStageEndsThePassWithOneMessageAndNoResult)
{
    struct Case {
        int stage;
        int code;
        const char* message; // null: the pass ends quietly
    };
    const Case cases[] = {
        {0, -108, "The filter ran out of available memory while rendering the preview image."},
        {1, -108, "The filter ran out of available memory while rendering the preview image."},
        {2, -108, "The filter ran out of available memory while rendering the preview image."},
        {1, -1, "A general error occurred during previewing.  Restarting the application may fix the problem."},
        {0, 1, nullptr},
        {2, 1, nullptr},
    };
    AddImage(120, 90, kRgb, [](int, int) { return Rgba{100, 100, 100, 255}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " code " << c.code);
        boxes.clear();
        UiUsageCounts().clear();
        UseStaged(50, c.stage, c.code);
        PreviewHarness& h = Show(QSize(200, 150));
        h.Render();
        TileRenderer& renderer = h.Scene().Renderer();
        // The low-resolution pass fails; nothing asks for a full-resolution one.
        ASSERT_TRUE(
            h.WaitUntil([&] { return !boxes.isEmpty() || (!renderer.LowRes().IsBusy() && !LastContexts().empty()); }));
        h.WaitUntil([] { return false; }, 50); // anything still to come arrives now
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0], QString::fromLatin1(c.message));
            EXPECT_EQ(UiUsageCounts().value(QStringLiteral("PreviewErrorDisplayed")), 1);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
        }
        EXPECT_TRUE(renderer.LowRes().ResultInvalid());
        EXPECT_TRUE(renderer.FullRes().ResultInvalid());
        // What is drawn is the unfiltered picture, not a half-rendered one.
        const QImage drawn = h.Grab();
        const Rgba centre = PixelAt(drawn, 100, 75);
        EXPECT_EQ(centre.r, 100);
        EXPECT_EQ(centre.g, 100);
        LastContexts().clear();
    }
}

TEST_F(PreviewPassTest, AViewChangeDuringAFullPassEndsItWithARerunRequestAndNoResult)
{
    AddImage(120, 90, kRgb, [](int, int) { return Rgba{100, 100, 100, 255}; });
    UseStaged(10, -1, 0, 1, 2); // the full-resolution pass waits in its second stage
    PreviewHarness& h = Show(QSize(200, 150));
    h.autoRender = false;
    TileRenderer& renderer = h.Scene().Renderer();
    QSignalSpy fullDone(&renderer.FullRes(), &PreviewTile::processDone);
    QSignalSpy lowDone(&renderer.LowRes(), &PreviewTile::processDone);
    h.Grab(); // the first layout
    h.Render();
    ASSERT_TRUE(h.WaitUntil([] { return WaitingSlowTasks() > 0; }));
    EXPECT_EQ(lowDone.count(), 1);
    const int reruns = h.rerunRequests;

    h.SetZoom(0.5);
    h.Grab(); // the new layout cancels the busy pass
    ASSERT_TRUE(h.WaitUntil([&] { return !renderer.FullRes().IsBusy(); }, 5000))
        << "the waiting tasks return once told to stop";
    EXPECT_EQ(WaitingSlowTasks(), 0);
    EXPECT_GT(h.rerunRequests, reruns);
    ReleaseSlowStages();
    h.WaitUntil([] { return false; }, 50);
    EXPECT_EQ(fullDone.count(), 0);
    EXPECT_TRUE(renderer.FullRes().ResultInvalid());
}

TEST_F(PreviewPassTest, AParameterChangeLetsARunningLowPassFinishBeforeTheNextStarts)
{
    AddImage(120, 90, kRgb, [](int, int) { return Rgba{100, 100, 100, 255}; });
    UseStaged(10, -1, 0, 1, 1); // the low-resolution pass waits in its second stage
    PreviewHarness& h = Show(QSize(200, 150));
    TileRenderer& renderer = h.Scene().Renderer();
    QSignalSpy lowDone(&renderer.LowRes(), &PreviewTile::processDone);
    h.Grab();
    h.Render();
    ASSERT_TRUE(h.WaitUntil([] { return WaitingSlowTasks() > 0; }));

    UseStaged(20, -1, 0, 1, 1);
    h.Render(); // the change: the running low pass is left to finish
    EXPECT_TRUE(renderer.LowRes().IsBusy());
    ReleaseSlowStages();
    ASSERT_TRUE(h.WaitForFullResolution());
    ASSERT_GE(lowDone.count(), 2);
    // The old low pass (+30), then the new one (+60) and only then the full one.
    std::vector<int> kinds;
    for (const StagedPassRecord& r : LastContexts())
        kinds.push_back(r.purpose);
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 2}));
    const auto result = renderer.FullRes().Result();
    EXPECT_EQ(result->PixelAddress(60, 45)[0], 160);
}

TEST_F(PreviewPassTest, AFullPassIsSettledWhenEveryChangeOfTheSettingSinceTheLastWasMadeWithoutAHand)
{
    // Each case: the setting changes noted before each of two passes (false:
    // without a hand, true: by hand), and whether the full-resolution pass
    // after them is told its setting is settled.
    struct Case {
        const char* name;
        std::vector<std::vector<bool>> changes; // per pass
        std::vector<bool> settled;              // per pass
    };
    const Case cases[] = {
        {"a view alone", {{}, {}}, {false, false}},
        {"a typed value, then the view again", {{false}, {}}, {true, false}},
        {"a drag's values", {{true, true}, {true}}, {false, false}},
        {"a typed value, then a drag before the pass", {{false, true}, {false}}, {false, true}},
        {"a drag, then a typed value before the pass", {{true, false}, {true}}, {false, false}},
    };
    AddImage(300, 200, kRgb, Gradient);
    UseStaged(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastContexts().clear();
        TileRenderer renderer(&host);
        QSignalSpy done(&renderer, &TileRenderer::FullResCompleted);
        renderer.SetView(QRectF(100, 50, 100, 75), QRectF(0, 0, 300, 200), QRectF(0, 0, 200, 150), 2.0);
        for (size_t pass = 0; pass < c.changes.size(); ++pass) {
            for (const bool byHand : c.changes[pass])
                renderer.NoteSettingChange(byHand);
            renderer.Step1();
            ASSERT_TRUE(done.wait(20000) || done.count() > int(pass));
        }
        std::vector<bool> settled;
        for (const StagedPassRecord& r : LastContexts())
            settled.push_back(r.settled);
        EXPECT_EQ(settled, c.settled);
    }
}

TEST_F(PreviewPassTest, AScrollReusesTheSourceAndAZoomReadsItAgain)
{
    AddImage(300, 200, kRgb, Gradient);
    PreviewHarness& h = Show(QSize(200, 150), 1.0);
    h.CenterOn(QPointF(100, 80));
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    const int reads = host.pyramidReads;
    EXPECT_EQ(reads, 2) << "one read per tile";

    h.CenterOn(QPointF(200, 120));
    ASSERT_TRUE(h.WaitForFullResolution());
    EXPECT_EQ(host.pyramidReads, reads);
    // The new region is drawn from the kept source.
    const QImage drawn = h.Grab();
    const Rgba centre = PixelAt(drawn, 100, 75);
    const Rgba expected = Gradient(200, 120);
    EXPECT_NEAR(centre.r, expected.r, 3);
    EXPECT_NEAR(centre.g, expected.g, 5);

    h.SetZoom(0.5);
    ASSERT_TRUE(h.WaitForFullResolution());
    EXPECT_EQ(host.pyramidReads, reads + 2);
}

TEST_F(PreviewPassTest, ImagesOfTheSameSizeButAnotherLayoutAreNotReused)
{
    const int opaque = AddImage(60, 40, kRgb, [](int, int) { return Rgba{200, 0, 0, 255}; });
    const int cutOut = AddImage(
        60, 40, kRgba,
        [](int x, int) {
            return Rgba{0, 200, 0, x < 30 ? 0 : 255};
        },
        false);
    (void)opaque;
    UseStaged(0);
    PreviewHarness& h = Show(QSize(200, 150), 1.0);
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());

    // Same size, four channels instead of three; only the geometry is
    // marked changed, so every image of the tiles could be kept by size.
    host.SetCurrentImage(cutOut, true);
    h.Scene().GeometryHasChanged();
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    const auto result = h.Scene().Renderer().FullRes().Result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->format.hasAlpha);
    EXPECT_EQ(result->PixelAddress(10, 10)[3], 0);
    EXPECT_EQ(result->PixelAddress(50, 10)[3], 255);
    const QImage drawn = h.Grab();
    // Image at (70, 55): the transparent half shows the checkerboard, the
    // opaque half green.
    const Rgba left = PixelAt(drawn, 70 + 10, 55 + 10);
    const Rgba right = PixelAt(drawn, 70 + 50, 55 + 10);
    EXPECT_EQ(left.r, left.g) << "backdrop, not the picture";
    EXPECT_GE(left.r, 200);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.g, 200);
}

TEST_F(PreviewPassTest, APassDoesNotStartOnTheOldSourceWhileItsFetchIsDeferred)
{
    AddImage(300, 200, kRgb, Gradient);
    UseStaged(0);
    PreviewHarness& h = Show(QSize(200, 150), 1.0);
    h.autoRender = false;
    h.CenterOn(QPointF(100, 80));
    h.Grab();
    h.Render();
    ASSERT_TRUE(h.WaitForFullResolution());
    const size_t passes = LastContexts().size();

    h.CenterOn(QPointF(200, 120));
    {
        HostReadGuard otherRead; // a host read is under way elsewhere
        h.Grab();                // the new view: the paint cannot fetch either
        EXPECT_TRUE(h.Scene().Renderer().LowRes().NeedsSource());
        h.Render();
        EXPECT_EQ(LastContexts().size(), passes) << "no pass on the old source";
        EXPECT_FALSE(h.Scene().Renderer().LowRes().IsBusy());
    }
    ASSERT_TRUE(h.WaitForFullResolution()) << "the request is retried once the read ended";
    const Rect area = LastContexts().back().outputArea;
    EXPECT_NEAR((area.left + area.right) / 2.0, 200, 2);
    EXPECT_NEAR((area.top + area.bottom) / 2.0, 120, 2);
}

} // namespace
} // namespace didora
