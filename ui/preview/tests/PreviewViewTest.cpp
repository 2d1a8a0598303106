// The preview view: the zoom ladder and its ends, wheel steps and the point
// held under the cursor during a burst, the rubber band, the fit, the
// comparison with the unprocessed image, the tools and dropped files.

#include "ui/preview/PreviewView.h"
#include "effects/framework/appcore/Analytics.h"
#include "ui/preview/tests/PreviewTestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace didora {
namespace {

// Drives a PreviewView of its own over a Preview scene, in place of the harness, so that real
// window events reach the view.
class PreviewViewTest : public PreviewTest {
protected:
    /// A grey image of the size in a view of `viewSize`, shown and fitted.
    void Make(int imageWidth, int imageHeight, const QSize& viewSize)
    {
        AddImage(imageWidth, imageHeight, PixelFormat(ColorModelRGB, 3, false), [](int x, int y) {
            return Rgba{(x * 7) % 256, (y * 5) % 256, 128, 255};
        });
        // The image is already current when the scene is built, and the scene must exist before
        // the view that is given its pointer.
        scene = std::make_unique<Preview>(nullptr, &host);
        view = std::make_unique<PreviewView>(&host, scene.get());
        view->resize(viewSize);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The view fits the image from a timer once the event loop turns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scene->Zoom() > 0.0; }, 5000));
        // Handles what the fit has left in the queue; only then are the counts cleared, so a test
        // starts with none from the set-up.
        QApplication::processEvents();
        UiUsageCounts().clear();
    }

    void TearDown() override
    {
        // The view holds a plain pointer to the scene and goes first. Both must be gone before the
        // base class destroys the bridge.
        view.reset();
        scene.reset();
        PreviewTest::TearDown();
    }

    /// One wheel event at `pos` (viewport pixels) with the given deltas and
    /// time stamp; returns whether it was accepted.
    bool Wheel(const QPoint& pos, const QPoint& angleDelta, ulong timestamp)
    {
        QWheelEvent event(QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), QPoint(), angleDelta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The time stamp is set by hand because the view groups wheel events into bursts by time.
        // The tests therefore do not depend on how fast they run.
        event.setTimestamp(timestamp);
        QApplication::sendEvent(view->viewport(), &event);
        return event.isAccepted();
    }

    QPointF SceneAt(const QPoint& viewportPos) const { return view->mapToScene(viewportPos); }
    QPointF ViewportCentreInScene() const
    {
        // The middle pixel in whole numbers: for a viewport 402 wide it is (402 - 1) / 2 = 200.
        return view->mapToScene(QPoint((view->viewport()->width() - 1) / 2, (view->viewport()->height() - 1) / 2));
    }

    std::unique_ptr<Preview> scene;
    std::unique_ptr<PreviewView> view;
};

// From a zoom between two levels a step goes to the nearest level in its direction, so 0.8 gives
// 1.0 upwards and 0.6667 downwards. At 32 and 0.01 the zoom stays and no geometry change is
// announced, yet the request is still counted.
TEST_F(PreviewViewTest, LadderStepsToTheNeighbouringLevelAndStopsAtItsEnds)
{
    Make(600, 400, QSize(400, 300));
    const struct {
        double start;
        bool up;
        double expected;
        bool announced;
        const char* counter;
    } cases[] = {
        {1.0, true, 2.0, true, "ZoomedIn"},      {1.0, false, 0.6667, true, "ZoomedOut"},
        {0.8, true, 1.0, true, "ZoomedIn"},      {0.8, false, 0.6667, true, "ZoomedOut"},
        {20.0, true, 32.0, true, "ZoomedIn"},    {20.0, false, 16.0, true, "ZoomedOut"},
        {0.012, false, 0.01, true, "ZoomedOut"}, {0.6667, true, 1.0, true, "ZoomedIn"},
        {0.6667, false, 0.5, true, "ZoomedOut"}, {32.0, true, 32.0, false, "ZoomedIn"},
        {0.01, false, 0.01, false, "ZoomedOut"}, {0.0833, true, 0.125, true, "ZoomedIn"},
    };
    for (const auto& c : cases) {
        // The starting zoom is set before the counts are cleared and the spy is attached, so that
        // only the step itself is measured.
        view->setZoomLevel(c.start);
        ASSERT_DOUBLE_EQ(scene->Zoom(), c.start);
        UiUsageCounts().clear();
        QSignalSpy announced(view.get(), &PreviewView::geometryChanged);
        if (c.up)
            view->ZoomIn();
        else
            view->ZoomOut();
        EXPECT_DOUBLE_EQ(scene->Zoom(), c.expected) << c.start << (c.up ? " up" : " down");
        // The scale of the view must follow the zoom kept by the scene; m11 is the horizontal
        // scale.
        EXPECT_DOUBLE_EQ(view->transform().m11(), c.expected) << c.start;
        EXPECT_EQ(!announced.isEmpty(), c.announced) << c.start;
        for (const QList<QVariant>& args : announced)
            EXPECT_EQ(args.at(0).toInt(), int(RedrawGeometry));
        // The user's request counts even when the zoom is at its end.
        EXPECT_EQ(UiUsageCounts().value(QLatin1String(c.counter)), 1) << c.start;
    }
}

// Only the sign of the delta matters, not its size. A step in multiplies by 1 / 0.9 and a step out
// by 0.9, so one of each leads back to the starting zoom. Rows without a counter are those where
// the zoom is already at its end: no signal and no count.
TEST_F(PreviewViewTest, WheelStepIsOneFactorPerEventWhateverItsDelta)
{
    Make(600, 400, QSize(400, 300));
    const struct {
        double start;
        QPoint delta;
        double factor; ///< 1: no change
        const char* counter;
    } cases[] = {
        {1.0, {0, 120}, 1.0 / 0.9, "ZoomInWheel"},
        {1.0, {0, -120}, 0.9, "ZoomOutWheel"},
        {1.0, {0, 960}, 1.0 / 0.9, "ZoomInWheel"}, // a fast flick is still one step
        {1.0, {0, -15}, 0.9, "ZoomOutWheel"},      // so is a fine touch-pad delta
        {1.0, {-120, 0}, 0.9, "ZoomOutWheel"},     // sideways wheels count when y is 0
        {1.0, {120, -120}, 0.9, "ZoomOutWheel"},   // y wins over x
        {1.0, {0, 0}, 1.0 / 0.9, "ZoomInWheel"},   // no delta counts as in
        {32.0, {0, 120}, 1.0, nullptr},            // at the ends nothing happens
        {0.01, {0, -120}, 1.0, nullptr},
    };
    ulong time = 10000;
    for (const auto& c : cases) {
        view->setZoomLevel(c.start);
        UiUsageCounts().clear();
        QSignalSpy announced(view.get(), &PreviewView::geometryChanged);
        // A full second between events makes each one a burst of its own.
        time += 1000;
        // The event travels on to the parents: the view never accepts it.
        EXPECT_FALSE(Wheel(QPoint(150, 120), c.delta, time));
        EXPECT_NEAR(scene->Zoom(), c.start * c.factor, 1e-12) << c.delta.x() << "," << c.delta.y();
        EXPECT_EQ(announced.isEmpty(), c.counter == nullptr);
        if (c.counter)
            EXPECT_EQ(UiUsageCounts().value(QLatin1String(c.counter)), 1);
        else
            EXPECT_TRUE(UiUsageCounts().isEmpty());
    }
    // Steps compound: ten steps in from 1.
    view->setZoomLevel(1.0);
    // Ten steps give (1 / 0.9)^10, about 2.87, far enough from the limit of 32 that no step is cut
    // short.
    for (int i = 0; i < 10; ++i)
        Wheel(QPoint(150, 120), QPoint(0, 120), time + 1000 * (i + 1));
    EXPECT_NEAR(scene->Zoom(), std::pow(1.0 / 0.9, 10), 1e-9);
}

// During a burst the scene point under the first event stays under the cursor wherever the cursor
// moves. The image is much larger than the view, so the scroll range does not get in the way.
TEST_F(PreviewViewTest, WheelBurstKeepsItsFirstPointUnderTheDriftingCursor)
{
    Make(2000, 1500, QSize(400, 300));
    view->setZoomLevel(1.0);
    view->recenterView(0.5, 0.5);
    // A burst: events less than 200 ms apart while the cursor drifts.
    const QPoint start(100, 90);
    const QPointF anchor = SceneAt(start);
    const struct {
        QPoint pos;
        // The gaps are 150, 150 and 190 ms, but the last event comes 490 ms after the first. The
        // limit of 200 ms must therefore be measured from the previous event, not from the start
        // of the burst.
        ulong time;
    } burst[] = {{start, 5000}, {{112, 96}, 5150}, {{125, 104}, 5300}, {{140, 110}, 5490}};
    for (const auto& step : burst) {
        const QPointF before = SceneAt(step.pos);
        Wheel(step.pos, QPoint(0, 120), step.time);
        // One viewport pixel is 1 / zoom scene units, and scrolling goes in whole pixels, so the
        // tolerance is one pixel at the zoom just reached.
        const double tolerance = 1.0 / scene->Zoom();
        const QPointF under = SceneAt(step.pos);
        EXPECT_NEAR(under.x(), anchor.x(), tolerance) << step.time;
        EXPECT_NEAR(under.y(), anchor.y(), tolerance) << step.time;
        // Zooming about the drifted cursor would leave the point that was under it in place. A
        // shift of more than two pixels shows that the first point was used instead.
        if (step.pos != start) { // the point that was under the drifted cursor moved away
            EXPECT_GT(std::abs(before.x() - under.x()), 2.0 * tolerance) << step.time;
        }
    }
    // After a pause of more than 200 ms the point under the cursor is taken
    // afresh.
    const QPoint later(300, 200);
    const QPointF fresh = SceneAt(later);
    // 5741 is 251 ms after the last event at 5490, so this event opens a new burst and holds the
    // point under its own position.
    Wheel(later, QPoint(0, -120), 5491 + 250);
    const double tolerance = 1.0 / scene->Zoom();
    EXPECT_NEAR(SceneAt(later).x(), fresh.x(), tolerance);
    EXPECT_NEAR(SceneAt(later).y(), fresh.y(), tolerance);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_FALSE(view->FitMode());
}

// The zoom grows by the smaller of the two ratios between view and band, so the whole band stays
// in sight, and the band's middle moves to the middle of the view. For 200 x 100 the ratios are
// 402 / 200 = 2.01 and 302 / 100 = 3.02, so 2.01 is taken.
TEST_F(PreviewViewTest, BandZoomFillsTheViewAndASmallBandIsAClick)
{
    Make(2000, 1500, QSize(402, 302));
    const struct {
        QPoint press, release;
        double zoom;           ///< expected afterwards, from zoom 1
        QPointF centreInScene; ///< relative to the scene point under the press at zoom 1
        const char* counter;
    } cases[] = {
        // 200 x 100 view pixels: the smaller of 302 / 100 and 402 / 200.
        {{50, 40}, {250, 140}, 2.01, {100, 50}, "ZoomedInArea"},
        // drawn from bottom right to top left: the same band
        {{250, 140}, {50, 40}, 2.01, {-100, -50}, "ZoomedInArea"},
        // tall and narrow: 302 / 150
        {{100, 20}, {140, 170}, 302.0 / 150.0, {20, 75}, "ZoomedInArea"},
        // 5 x 5 pixels or less is a click: one level in, centred on the press
        {{120, 100}, {125, 105}, 2.0, {0, 0}, "ZoomedIn"},
        {{120, 100}, {117, 102}, 2.0, {-3, 0}, "ZoomedIn"}, // the band's top-left corner
    };
    view->useZoomTool();
    for (const auto& c : cases) {
        view->setZoomLevel(1.0);
        view->recenterView(0.5, 0.5);
        // Taken at zoom 1, where a scene unit equals a viewport pixel. The expected offsets can
        // therefore be read off the band: from (50, 40) to the middle (150, 90) is (100, 50).
        const QPointF origin = SceneAt(c.press);
        UiUsageCounts().clear();
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, c.press);
        EXPECT_TRUE(view->BandActive());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, c.release);
        EXPECT_FALSE(view->BandActive());
        EXPECT_NEAR(scene->Zoom(), c.zoom, 1e-9) << c.release.x();
        const QPointF centre = ViewportCentreInScene() - origin;
        EXPECT_NEAR(centre.x(), c.centreInScene.x(), 1.0) << c.release.x();
        EXPECT_NEAR(centre.y(), c.centreInScene.y(), 1.0) << c.release.x();
        EXPECT_EQ(UiUsageCounts().value(QLatin1String(c.counter)), 1);
        // Neither a band nor a click uses up the zoom tool; it stays chosen for the next one.
        EXPECT_EQ(view->ToolMode(), ZoomInTool);
    }
}

// The press at (2, 2) lies outside the image, which is centred in the larger view, and the release
// lies below it. The band must be cut back to the image before the zoom is worked out from it.
TEST_F(PreviewViewTest, BandIsClippedToTheImageOnScreen)
{
    Make(200, 100, QSize(402, 302));
    view->setZoomLevel(1.0);
    const QRect image = view->mapFromScene(scene->sceneRect()).boundingRect();
    view->useZoomTool();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // Only the moving corner is passed in; the other corner is the press the view has remembered.
    const QRect band = view->ClippedBandRect(QPoint(image.center().x(), 300));
    EXPECT_EQ(band, QRect(image.topLeft(), QPoint(image.center().x(), image.bottom())));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(image.center().x(), 300));
    // The clipped band is half the image wide and the image high.
    EXPECT_NEAR(scene->Zoom(), std::min(302.0 / 100.0, 402.0 / 100.0), 0.05);
}

// The fractions count from the image's top-left corner: 0.25 and 0.75 of 2000 x 1500 give (500,
// 1125). At the corners the scroll range ends first, so the middle stays half a view inside: about
// 200 and 150 from the top left, 1800 and 1350 at the other end.
TEST_F(PreviewViewTest, RecentringCentresOnAFractionOfTheImage)
{
    Make(2000, 1500, QSize(402, 302));
    view->setZoomLevel(1.0);
    const struct {
        double relX, relY;
        QPointF centre; ///< expected scene point in the middle, within a pixel
    } cases[] = {
        {0.5, 0.5, {1000, 750}},
        {0.25, 0.75, {500, 1125}},
        {0.0, 0.0, {200, 150}}, // held by the image's edges: as far as it scrolls
        {1.0, 1.0, {1800, 1350}},
    };
    for (const auto& c : cases) {
        QSignalSpy announced(view.get(), &PreviewView::geometryChanged);
        view->recenterView(c.relX, c.relY);
        const QPointF centre = ViewportCentreInScene();
        EXPECT_NEAR(centre.x(), c.centre.x(), 10.0) << c.relX;
        EXPECT_NEAR(centre.y(), c.centre.y(), 10.0) << c.relY;
        EXPECT_FALSE(announced.isEmpty()) << c.relX;
    }
    // An image that fits cannot scroll: nothing to announce.
    view.reset();
    // Make replaces the scene before the view, so the old view has to be gone first or it would
    // point to a destroyed scene.
    scene.reset();
    Make(100, 80, QSize(402, 302));
    QSignalSpy announced(view.get(), &PreviewView::geometryChanged);
    view->recenterView(0.9, 0.1);
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(PreviewViewTest, FitChoosesAtMostActualSizeAndFollowsResizesUntilAZoomOrScroll)
{
    Make(100, 80, QSize(400, 300));
    // The view has room to enlarge this image, but a fit stops at actual size.
    EXPECT_DOUBLE_EQ(scene->Zoom(), 1.0);
    EXPECT_TRUE(view->FitMode());
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    view.reset();
    scene.reset();
    Make(1000, 800, QSize(400, 300));
    // The caption's height depends on the font in use, so it is asked for instead of written as a
    // number.
    const double caption = scene->ImageNameSize().height();
    // The fit leaves 20 pixels free in width, and the caption plus 25 pixels in height. The side
    // with less room decides.
    EXPECT_NEAR(scene->Zoom(), std::min(380.0 / 1000.0, (300.0 - caption - 25.0) / 800.0), 1e-12);
    view->resize(700, 600);
    QApplication::processEvents();
    EXPECT_TRUE(view->FitMode());
    EXPECT_NEAR(scene->Zoom(), std::min(680.0 / 1000.0, (600.0 - caption - 25.0) / 800.0), 1e-12);
    // Ladder steps keep the scroll bars hidden; a wheel step shows them.
    view->ZoomIn();
    EXPECT_FALSE(view->FitMode());
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    Wheel(QPoint(100, 100), QPoint(0, 120), 1000);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Fit mode has ended, so the resize that follows must leave this zoom alone.
    const double zoom = scene->Zoom();
    view->resize(500, 400);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(scene->Zoom(), zoom);
}

// With the hand, a press shows the unprocessed image wherever it lands. With the in-preview tool
// it does so only beside a handle, because a press on one belongs to the control, and with the
// zoom tool it starts a band instead.
TEST_F(PreviewViewTest, PressShowsTheUnprocessedImageUntilRelease)
{
    Make(600, 400, QSize(400, 300));
    view->setZoomLevel(1.0);
    // A handle of an in-preview control at the scene's origin.
    auto* handle = new QGraphicsRectItem(0, 0, 40, 40);
    // A movable item plays the part of a control's handle. The scene owns it once it has been
    // added.
    handle->setFlag(QGraphicsItem::ItemIsMovable);
    scene->addItem(handle);
    view->centerOn(QPointF(0, 0));
    // Both positions are worked out once, for zoom 1 centred on the origin, so each round has to
    // return to that view before the next row uses them.
    const QPoint onHandle = view->mapFromScene(QPointF(20, 20));
    const QPoint offHandle = view->mapFromScene(QPointF(300, 200));

    enum Tool { Hand, InPreview, Zoom };
    const struct {
        Tool tool;
        QPoint at;
        bool spaceAtRelease;
        bool shownWhilePressed;
        bool shownAfterRelease;
    } cases[] = {
        {Hand, offHandle, false, true, false},      {Hand, onHandle, false, true, false},
        {InPreview, offHandle, false, true, false}, {InPreview, onHandle, false, false, false},
        {Zoom, offHandle, false, false, false},     {Hand, offHandle, true, true, true},
    };
    for (const auto& c : cases) {
        switch (c.tool) {
        case Hand:
            view->useHandDrag();
            break;
        case InPreview:
            view->useInPreviewTool();
            break;
        case Zoom:
            view->useZoomTool();
            break;
        }
        // The row that presses space leaves the original shown, so the state is set explicitly
        // before each press.
        scene->setShowOriginal(false);
        const double zoom = scene->Zoom();
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(scene->isShowOriginal(), c.shownWhilePressed) << int(c.tool);
        // Space is pressed while the mouse button is still down. The release then no longer ends
        // the comparison, and the original stays on screen.
        if (c.spaceAtRelease)
            view->spacePressed();
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(scene->isShowOriginal(), c.shownAfterRelease) << int(c.tool);
        if (c.spaceAtRelease)
            view->spaceReleased();
        // A click with the zoom tool goes one level in and recentres, which would put the stored
        // positions over other parts of the scene.
        view->setZoomLevel(zoom);
        view->centerOn(QPointF(0, 0));
    }
}

// A held key changes ToolMode for the time being, and its release brings back the tool chosen
// before. Control gives zooming in and Alt zooming out, except that Control over a handle leaves
// the in-preview tool in place.
TEST_F(PreviewViewTest, TemporaryToolsFollowTheKeysAndComeBack)
{
    Make(600, 400, QSize(400, 300));
    auto* handle = new QGraphicsRectItem(0, 0, 40, 40);
    scene->addItem(handle);
    view->setZoomLevel(1.0);
    view->centerOn(QPointF(0, 0));
    const QPoint onHandle = view->mapFromScene(QPointF(20, 20));
    const QPoint offHandle = view->mapFromScene(QPointF(300, 200));

    const auto key = [&](QEvent::Type type, int k) {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    };
    const struct {
        void (PreviewView::*choose)();
        QPoint cursor;
        int key;
        PreviewToolMode held;
        PreviewToolMode after;
    } cases[] = {
        {&PreviewView::useHandDrag, offHandle, Qt::Key_Control, ZoomInTool, HandTool},
        {&PreviewView::useHandDrag, offHandle, Qt::Key_Alt, ZoomOutTool, HandTool},
        {&PreviewView::useInPreviewTool, offHandle, Qt::Key_Control, ZoomInTool, InPreviewTool},
        // Control over a handle keeps the tool: the handle is dragged
        {&PreviewView::useInPreviewTool, onHandle, Qt::Key_Control, InPreviewTool, InPreviewTool},
        {&PreviewView::useZoomTool, offHandle, Qt::Key_Alt, ZoomOutTool, ZoomInTool},
    };
    for (const auto& c : cases) {
        (view.get()->*c.choose)();
        // A key event carries no position, so the cursor is moved first to let the view know
        // whether it is over a handle.
        QMouseEvent move(QEvent::MouseMove, QPointF(c.cursor), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        key(QEvent::KeyPress, c.key);
        EXPECT_EQ(view->ToolMode(), c.held);
        key(QEvent::KeyRelease, c.key);
        EXPECT_EQ(view->ToolMode(), c.after);
        // The chosen tool must have outlived the temporary one, not merely the mode in use.
        EXPECT_EQ(view->ChosenTool(), c.after);
    }
    // Space lends the hand in the same way. The drag mode has to change with it, because
    // QGraphicsView scrolls by dragging only in ScrollHandDrag.
    view->useZoomTool();
    view->spacePressed();
    EXPECT_EQ(view->ToolMode(), HandTool);
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    view->spaceReleased();
    EXPECT_EQ(view->ToolMode(), ZoomInTool);
    EXPECT_EQ(view->dragMode(), QGraphicsView::NoDrag);
}

// Web addresses, a folder and a missing file are filtered out, and a mixed drop passes on only the
// file that exists. When nothing is left, the signal is not emitted at all.
TEST_F(PreviewViewTest, DropPassesOnLocalFilesOnly)
{
    Make(100, 80, QSize(300, 200));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("picture.jpg"));
    {
        // The file has to exist for its path to be passed on, but its content is not a picture, so
        // the view cannot be judging it by that. The block closes it before the path is used.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not really a picture");
    }
    const QUrl localFile = QUrl::fromLocalFile(file);
    const struct {
        QList<QUrl> dropped;
        QList<QUrl> passed;
    } cases[] = {
        {{QUrl(QStringLiteral("http://example.com/picture.jpg"))}, {}},
        {{QUrl(QStringLiteral("https://example.com/picture.jpg"))}, {}},
        {{QUrl::fromLocalFile(folder.path())}, {}},
        {{QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.jpg")))}, {}},
        {{QUrl(QStringLiteral("ftp://example.com/x.tif")), localFile}, {localFile}},
        {{localFile}, {localFile}},
    };
    for (const auto& c : cases) {
        QSignalSpy dropped(view.get(), &PreviewView::droppedData);
        // The events hold only a pointer to this data, so it has to live until the drop has been
        // handled.
        QMimeData data;
        data.setUrls(c.dropped);
        // A drag comes in, moves and drops, as the window system delivers it.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        // The drag is accepted even when it carries nothing usable; the choice among the files is
        // made at the drop.
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(QPoint(60, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent event(QPointF(60, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        EXPECT_TRUE(event.isAccepted());
        if (c.passed.isEmpty()) {
            EXPECT_TRUE(dropped.isEmpty()) << c.dropped.first().toString().toStdString();
        } else {
            ASSERT_EQ(dropped.size(), 1);
            EXPECT_EQ(dropped.at(0).at(0).value<QList<QUrl>>(), c.passed);
        }
    }
    // The view only reports the files, so its own image and zoom are as they were before the
    // drops.
    EXPECT_DOUBLE_EQ(scene->Zoom(), 1.0);
}

} // namespace
} // namespace didora
