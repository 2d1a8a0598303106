// The navigator: where the image sits on the canvas, the view rectangle,
// recentring; and the setting thumbnails: what a hovered preset renders,
// what the cache keeps, and the presets and situations that give none.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/preview/tests/PreviewTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace didora {
namespace {

Rgba Uniform(int r, int g, int b)
{
    return Rgba{r, g, b, 255};
}

// The thumbnail queue is reached through static functions of ThumbnailWidget, so it is shared
// beyond a single widget and is cancelled both before and after each test. Tests set up an image,
// call Build(), and then wait through the helpers below, which turn the event loop that the
// renders need.
class NavigatorTest : public PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        ThumbnailWidget::CancelPendingRenders();
        ASSERT_TRUE(folder.isValid());
    }

    void TearDown() override
    {
        // The order matters. A stage still held is let go first, or the wait for the running
        // render could use up its 5 seconds. The widget goes before the base fixture is torn down,
        // because it was given a pointer to the host.
        ReleaseSlowStages();
        ThumbnailWidget::CancelPendingRenders();
        (void)QTest::qWaitFor([] { return !ThumbnailWidget::IsRendering(); }, 5000);
        widget.reset();
        PreviewTest::TearDown();
    }

    /// A navigator of `size` over the current image, built.
    ThumbnailWidget& Build(int size = 260)
    {
        widget = std::make_unique<ThumbnailWidget>(&host, size);
        widget->resize(size, size);
        // NewImage() is what makes the widget read the host's image, so AddImage() has to come
        // before Build(). With the default size of 260 the shown image is expected to be 257 x
        // 257.
        widget->NewImage();
        return *widget;
    }

    /// A preset of the staged effect, which renders the current setting's
    /// amounts (UseStaged): every sample raised by 3 x 'STad'.
    QString WritePreset(const QString& name)
    {
        ParameterMap map = NewParameterMap();
        QVariantMap names;
        names.insert(QStringLiteral("en-us"), name);
        map.insert(FourCC("SEls"), names);
        map.insert(FourCC("FiMO"), StagedTestFilter::kEffectCode);
        const QString path = folder.filePath(name + QStringLiteral(".f1s"));
        EXPECT_TRUE(WritePresetFile(path, map, QStringLiteral("Didora")));
        return path;
    }

    // Puts the bytes into a file as they are, so a test can offer content that WritePresetFile()
    // would not produce. The file is closed when the function returns, so the data is on disk
    // before a widget opens the path.
    QString WriteRaw(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A null thumbnail means that none is cached. Use this where a thumbnail must come; where none
    // is expected it would run its full 10 seconds, and WaitForIdleQueue() is the one to use.
    bool WaitForThumbnail(const QString& path)
    {
        return QTest::qWaitFor([&] { return !widget->CachedThumbnail(path).isNull(); }, 10000);
    }

    // Idle needs both conditions, no path waiting and no render under way. Once it holds, a
    // missing thumbnail is a final result and not merely one that is still to come.
    bool WaitForIdleQueue()
    {
        return QTest::qWaitFor(
            [] { return ThumbnailWidget::PendingPaths().isEmpty() && !ThumbnailWidget::IsRendering(); }, 10000);
    }

    /// Runs `action` from the event loop once a slow stage waits (inside the
    /// nested loop of the render that holds it), then lets the stage go.
    void WhenSlowStageWaits(const std::function<void()>& action)
    {
        // The timer belongs to the widget, so it ends with it if no stage ever waits.
        auto* poll = new QTimer(widget.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
            if (WaitingSlowTasks() == 0)
                return;
            // Stopped before the action runs, because the action may turn the event loop itself,
            // as the busy driver test does, and a further timeout would then start it a second
            // time. The stages are released only afterwards, so the whole action sees the render
            // held.
            poll->stop();
            action();
            ReleaseSlowStages();
            poll->deleteLater();
        });
        poll->start(2);
    }

    QTemporaryDir folder;
    std::unique_ptr<ThumbnailWidget> widget;
};

// The expected corners can be worked out from the 257 pixel canvas. For 1000 x 250 the height is
// 257 * 250 / 1000 = 64.25, taken as 64; the top is (257 - 64) / 2 = 96.5, taken as 96, and the
// bottom is 96 + 64 = 160. QRect counts both corners as inside, so the view rectangle is one
// larger each way, 258 x 65. For 2000 x 3 the height would be 0.39, and 1 is expected instead.
TEST_F(NavigatorTest, ImageIsScaledToFitAndCentredOnTheCanvas)
{
    const struct {
        int width, height;
        QRect placement; ///< left, top, right, bottom as placed
        QRectF viewRect;
    } cases[] = {
        {1000, 250, QRect(QPoint(0, 96), QPoint(257, 160)), QRectF(0, 96, 258, 65)},
        {2000, 3, QRect(QPoint(0, 128), QPoint(257, 129)), QRectF(0, 128, 258, 2)},
        {250, 1000, QRect(QPoint(96, 0), QPoint(160, 257)), QRectF(96, 0, 65, 258)},
        // fits: shown 1:1, never enlarged
        {100, 50, QRect(QPoint(78, 103), QPoint(178, 153)), QRectF(78, 103, 101, 51)},
        {257, 257, QRect(QPoint(0, 0), QPoint(257, 257)), QRectF(0, 0, 258, 258)},
    };
    for (const auto& c : cases) {
        AddImage(c.width, c.height, kRgb, [](int, int) { return Uniform(200, 30, 90); });
        Build();
        EXPECT_EQ(widget->Placement().left(), c.placement.left()) << c.width << "x" << c.height;
        EXPECT_EQ(widget->Placement().top(), c.placement.top()) << c.width << "x" << c.height;
        EXPECT_EQ(widget->Placement().right(), c.placement.right()) << c.width << "x" << c.height;
        EXPECT_EQ(widget->Placement().bottom(), c.placement.bottom()) << c.width << "x" << c.height;
        EXPECT_EQ(widget->ViewRect(), c.viewRect) << c.width << "x" << c.height;
        // The image's pixels inside, the dark backdrop around.
        const QImage shown = widget->ShownImage();
        ASSERT_EQ(shown.size(), QSize(257, 257));
        const QPoint inside((c.placement.left() + c.placement.right()) / 2,
                            (c.placement.top() + c.placement.bottom()) / 2);
        EXPECT_EQ(shown.pixelColor(inside), QColor(200, 30, 90)) << c.width << "x" << c.height;
        // The backdrop is looked for only on sides where the image leaves a margin. The 257 x 257
        // case fills the canvas and has none.
        if (c.placement.top() > 0) {
            EXPECT_EQ(shown.pixelColor(inside.x(), 0), QColor(41, 41, 41));
        }
        if (c.placement.left() > 0) {
            EXPECT_EQ(shown.pixelColor(0, inside.y()), QColor(41, 41, 41));
        }
    }
}

TEST_F(NavigatorTest, AFailedHostReadShowsTheBackdrop)
{
    AddImage(100, 50, kRgb, [](int, int) { return Uniform(200, 30, 90); });
    host.readFailure = KWResult::Failed;
    Build();
    // Shows that a read was really tried, so the backdrop checked next is the outcome of the
    // failure and not of a widget that never asked the host.
    EXPECT_GT(host.pyramidReads, 0);
    EXPECT_EQ(widget->ShownImage().pixelColor(128, 128), QColor(41, 41, 41));
}

// Each image is built twice, first read on the spot for the reference and then through a detached
// read. Placement, view rectangle and pixel bytes must agree, so the way an image is read may not
// show in the result.
TEST_F(NavigatorTest, AReadOnAWorkerDrawsWhatAReadOnTheSpotDraws)
{
    const PixelFormat rgba(ColorModelRGB, 3, true);
    const auto gradient = [](int x, int y) { return Rgba{(x * 7) % 256, (y * 13) % 256, (x + y) % 256, 255}; };
    const auto translucent = [](int x, int y) { return Rgba{(x * 3) % 256, (y * 5) % 256, 90, (x * y) % 256}; };
    const struct {
        const char* name;
        int width, height;
        PixelFormat format;
        std::function<Rgba(int, int)> pixel;
    } cases[] = {
        {"wide, opaque", 1000, 250, kRgb, gradient},
        {"tall, translucent", 300, 700, rgba, translucent},
        {"just too large", 258, 100, kRgb, gradient},
    };
    // Any footprint with a width and a height would serve. It is applied before the detached read
    // has ended and must still give the rectangle that the direct read gave.
    const QRectF footprint(40, 30, 120, 90);
    for (const auto& c : cases) {
        AddImage(c.width, c.height, c.format, c.pixel);
        host.detachReads = false;
        Build();
        ASSERT_FALSE(widget->ReadUnderWay()) << c.name;
        const QImage expected = widget->ShownImage();
        const QRect expectedPlacement = widget->Placement();
        widget->setCurrentRectangle(footprint);
        const QRectF expectedView = widget->ViewRect();

        // Both flags are set before Build(), since the read starts there. Holding it keeps the
        // widget in the state between request and pixels for as long as the checks below need.
        host.detachReads = true;
        host.holdDetached = true;
        const int readsBefore = host.finishedDetachedReads;
        Build();
        ASSERT_TRUE(widget->ReadUnderWay()) << c.name;
        // Nothing is drawn of the image before its pixels are there, and
        // the view rectangle asked for meanwhile waits for them.
        EXPECT_TRUE(widget->ShownImage().isNull()) << c.name;
        EXPECT_TRUE(widget->Placement().isNull()) << c.name;
        widget->setCurrentRectangle(footprint);
        host.holdDetached = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !widget->ReadUnderWay(); }, 10000)) << c.name;
        // Exactly one more detached read has finished, which proves that the second build did take
        // the worker's path and did not fall back to a direct read.
        EXPECT_EQ(host.finishedDetachedReads, readsBefore + 1) << c.name;
        EXPECT_EQ(widget->Placement(), expectedPlacement) << c.name;
        EXPECT_EQ(widget->ViewRect(), expectedView) << c.name;
        const QImage shown = widget->ShownImage();
        ASSERT_EQ(shown.size(), expected.size()) << c.name;
        ASSERT_EQ(shown.format(), expected.format()) << c.name;
        bool same = true;
        // Rows are compared one by one over their visible pixels only, because a QImage row may
        // end in padding bytes with no defined value. At a depth of 32 bits, 257 pixels make 257 *
        // 32 / 8 = 1028 bytes.
        for (int y = 0; y < shown.height() && same; ++y)
            same = std::memcmp(shown.constScanLine(y), expected.constScanLine(y),
                               static_cast<size_t>(shown.width()) * shown.depth() / 8) == 0;
        EXPECT_TRUE(same) << c.name << ": the navigator's bytes differ";
    }
    EXPECT_TRUE(boxes.isEmpty());
}

// A detached read that ends after a newer image has been taken up must not change what is shown.
// The widget has to tell the late result apart from the current one, although it arrives in the
// normal way.
TEST_F(NavigatorTest, AReadOverTakenByANewImageIsDropped)
{
    AddImage(1000, 250, kRgb, [](int, int) { return Uniform(200, 30, 90); });
    host.detachReads = true;
    host.holdDetached = true;
    Build();
    ASSERT_TRUE(widget->ReadUnderWay());
    // The next image fits the frame and is read on the spot; the held read
    // then ends with that image's pixels at the first image's size.
    AddImage(100, 50, kRgb, [](int, int) { return Uniform(10, 20, 30); });
    widget->NewImage();
    EXPECT_FALSE(widget->ReadUnderWay());
    const QImage expected = widget->ShownImage();
    host.holdDetached = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.finishedDetachedReads == 1; }, 10000));
    // The counter only tells that the host's part is over. Waiting for the pool lets the worker
    // finish as well, and the turns of the event loop deliver what it may have posted, so a late
    // result has had its chance to overwrite the picture before the checks.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(widget->Placement(), QRect(QPoint(78, 103), QPoint(178, 153)));
    EXPECT_EQ(widget->ShownImage(), expected);
    EXPECT_EQ(widget->ShownImage().pixelColor(128, 128), QColor(10, 20, 30));
}

// A preset asked for while the image is still being read stays in the queue. Rendering it at once
// would have to use the earlier image or no pixels at all.
TEST_F(NavigatorTest, ThumbnailsWaitForTheNavigatorsPixels)
{
    AddImage(300, 200, kRgb, [](int, int) { return Uniform(100, 60, 20); });
    Build();
    AddImage(1000, 250, kRgb, [](int, int) { return Uniform(10, 20, 30); });
    host.detachReads = true;
    host.holdDetached = true;
    widget->NewImage();
    ASSERT_TRUE(widget->ReadUnderWay());
    const QString preset = WritePreset(QStringLiteral("Plus"));
    UseStaged(5);
    widget->ShowThisSetting(preset);
    // Gives the queue a chance to start. Without these turns the checks below would hold simply
    // because no event had run yet.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(ThumbnailWidget::IsRendering());
    EXPECT_EQ(ThumbnailWidget::PendingPaths(), QStringList{preset});
    host.holdDetached = false;
    // Rendered on the new image once its pixels are there.
    ASSERT_TRUE(WaitForThumbnail(preset));
    const QImage thumbnail = widget->CachedThumbnail(preset);
    // The new image's 10, 20, 30 plus three stages of 5 gives 25, 35, 45. The first image would
    // have given 115, 75, 35, so the colour also tells which image was rendered.
    EXPECT_EQ(thumbnail.pixelColor(128, 128), QColor(25, 35, 45));
    EXPECT_EQ(thumbnail.pixelColor(128, 10), QColor(41, 41, 41)); // the wide image leaves the top dark
    EXPECT_EQ(widget->ShownImage(), thumbnail);
}

TEST_F(NavigatorTest, ViewRectangleFollowsTheFootprint)
{
    AddImage(1000, 250, kRgb, [](int, int) { return Uniform(90, 90, 90); });
    Build();
    const double sx = 258.0 / 1000.0;
    const double sy = 65.0 / 250.0;
    const struct {
        QRectF footprint;
        QRectF expected;
    } cases[] = {
        {QRectF(500, 0, 250, 125), QRectF(500 * sx + 1, 96 + 1, 250 * sx, 125 * sy)},
        {QRectF(0, 0, 1000, 250), QRectF(1, 97, 258, 65)},
        {QRectF(10, 20, 0, 50), QRectF(10 * sx + 1, 20 * sy + 97, 0, 0)}, // no width: collapses
        {QRectF(10, 20, 30, -5), QRectF(10 * sx + 1, 20 * sy + 97, 0, 0)},
    };
    for (const auto& c : cases) {
        widget->setCurrentRectangle(c.footprint);
        EXPECT_NEAR(widget->ViewRect().x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(widget->ViewRect().y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(widget->ViewRect().width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(widget->ViewRect().height(), c.expected.height(), 1e-9);
    }
}

// The rows run in order on one widget and build on each other: the second is silent only because
// the first has already reported that pixel. Reordering them changes which ones should emit.
TEST_F(NavigatorTest, PressRecentresOncePerPositionAndOnlyWithTheLeftButton)
{
    AddImage(1000, 250, kRgb, [](int, int) { return Uniform(90, 90, 90); });
    Build();
    QSignalSpy recentred(widget.get(), &ThumbnailWidget::viewRecentered);
    // Sends the event straight to the widget, so the signal has been emitted, or not, by the time
    // this returns. The accepted flag tells whether the widget took the event.
    const auto press = [&](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &event);
        return event.isAccepted();
    };
    // placement (0, 96, 257, 160): middle (128, 128), 258 x 65 pixels
    const struct {
        QEvent::Type type;
        QPointF at;
        Qt::MouseButtons buttons;
        bool accepted;
        bool emits;
        // The offset from the middle divided by the placed size, plus a half, so 0.5 is the
        // centre. The press at (129, 129) lies one pixel past (128, 128) and gives 1 / 258 + 0.5,
        // about 0.504, across and 1 / 65 + 0.5, about 0.515, down.
        double relX, relY;
    } cases[] = {
        {QEvent::MouseButtonPress, {129.0, 129.0}, Qt::LeftButton, true, true, 1.0 / 258 + 0.5, 1.0 / 65 + 0.5},
        // the same pixel again: nothing new to show
        {QEvent::MouseButtonPress, {128.6, 128.5}, Qt::LeftButton, true, false, 0, 0},
        {QEvent::MouseMove, {64.0, 150.0}, Qt::LeftButton, true, true, -64.0 / 258 + 0.5, 22.0 / 65 + 0.5},
        // outside the image: held to its edges
        {QEvent::MouseMove, {-30.0, 250.0}, Qt::LeftButton, true, true, 0.0, 1.0},
        {QEvent::MouseButtonPress, {20.0, 20.0}, Qt::RightButton, false, false, 0, 0},
        {QEvent::MouseMove, {200.0, 100.0}, Qt::RightButton, false, false, 0, 0}, // a right drag
    };
    int emitted = 0;
    for (const auto& c : cases) {
        // Qt reports no button as the cause of a move; the held ones appear only in the button
        // set.
        const Qt::MouseButton button =
            c.type == QEvent::MouseMove ? Qt::NoButton : static_cast<Qt::MouseButton>(int(c.buttons));
        EXPECT_EQ(press(c.type, c.at, button, c.buttons), c.accepted) << c.at.x();
        if (c.emits) {
            ++emitted;
            // Has to stop the test on a mismatch, because last() below needs at least one recorded
            // signal.
            ASSERT_EQ(recentred.size(), emitted) << c.at.x();
            EXPECT_NEAR(recentred.last().at(0).toDouble(), c.relX, 1e-12);
            EXPECT_NEAR(recentred.last().at(1).toDouble(), c.relY, 1e-12);
        }
        EXPECT_EQ(recentred.size(), emitted) << c.at.x();
    }
    // The usage count goes up with the signals and not with the events: three for the six rows
    // above.
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("NavigatorUsed")), emitted);
}

// The same kind of left press recentres in the test above. Here only the placement is missing, and
// that alone must keep the signal from being emitted.
TEST_F(NavigatorTest, APressBeforeAnImageIsPlacedIsIgnored)
{
    widget = std::make_unique<ThumbnailWidget>(&host, 260);
    widget->resize(260, 260);
    widget->NewImage(); // the host has no image: nothing is placed
    QSignalSpy recentred(widget.get(), &ThumbnailWidget::viewRecentered);
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &event);
    EXPECT_TRUE(recentred.isEmpty());
    EXPECT_TRUE(widget->Placement().isNull());
}

TEST_F(NavigatorTest, AHoveredPresetRendersOneCachedThumbnailAtNavigatorScale)
{
    AddImage(1000, 250, kRgb, [](int, int) { return Uniform(100, 60, 20); });
    Build();
    const QString preset = WritePreset(QStringLiteral("Plus"));
    UseStaged(10);
    // Emptied so that the count below covers this test's renders alone.
    LastContexts().clear();
    widget->ShowThisSetting(preset);
    widget->ShowThisSetting(preset);          // the same path again: nothing new
    widget->PreRenderTheseSettings({preset}); // queued twice, rendered once
    ASSERT_TRUE(WaitForThumbnail(preset));
    // The thumbnail may be there while a second request for the same path is still queued. Only
    // after the queue has run dry does a single recorded context prove that the preset was
    // rendered once.
    ASSERT_TRUE(WaitForIdleQueue());
    ASSERT_EQ(LastContexts().size(), 1u);
    EXPECT_EQ(LastContexts().front().purpose, 3);
    // The render works at the navigator's scale, not the image's: 1000 x 250 becomes 257 x 64,
    // from 257 * 250 / 1000 = 64.25.
    EXPECT_EQ(LastContexts().front().scaledFilterRect, Rect(0, 0, 257, 64));
    EXPECT_EQ(widget->CachedCount(), 1);

    const QImage thumbnail = widget->CachedThumbnail(preset);
    ASSERT_EQ(thumbnail.size(), QSize(257, 257));
    EXPECT_EQ(thumbnail.pixelColor(128, 128), QColor(130, 90, 50)); // three stages of +10
    EXPECT_EQ(thumbnail.pixelColor(128, 10), QColor(41, 41, 41));
    EXPECT_EQ(widget->ShownImage(), thumbnail);

    // An empty path ends the hover and brings the navigator's own image back. The cached thumbnail
    // stays, which the next call relies on.
    widget->ShowThisSetting(QString());
    EXPECT_EQ(widget->ShownImage(), widget->NavigatorImage());
    widget->ShowThisSetting(preset); // from the cache at once
    EXPECT_EQ(widget->ShownImage(), thumbnail);
    // A render queued by mistake would run here and add a second context.
    QApplication::processEvents();
    EXPECT_EQ(LastContexts().size(), 1u);
    EXPECT_TRUE(boxes.isEmpty());
}

// Covers content that does not parse, a file far too large, a directory and a path that does not
// exist. Each must leave the navigator's image on show, the cache empty and no entry in boxes.
TEST_F(NavigatorTest, PresetsThatCannotBeReadGiveNoThumbnailAndNoMessage)
{
    AddImage(300, 200, kRgb, [](int, int) { return Uniform(100, 60, 20); });
    Build();
    const QString huge = folder.filePath(QStringLiteral("huge.f1s"));
    {
        // The inner scope closes the file before the widget is asked to read it. resize() gives it
        // a length of 50 MB without the test having to write that much.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(50LL * 1024 * 1024));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.f1s")));
    const QString cases[] = {
        WriteRaw(QStringLiteral("broken.f1s"), "<?xml version=\"1.0\"?><setting kwxml_version=\"1\"><param"),
        WriteRaw(QStringLiteral("empty.f1s"), QByteArray()),
        WriteRaw(QStringLiteral("binary.f1s"), QByteArray(4096, '\xff')),
        huge,
        folder.filePath(QStringLiteral("folder.f1s")),
        folder.filePath(QStringLiteral("missing.f1s")),
    };
    const QImage navigator = widget->NavigatorImage();
    for (const QString& path : cases) {
        widget->ShowThisSetting(path);
        // Waiting for the idle queue comes first; otherwise the null thumbnail below would only
        // mean that the preset had not been tried yet.
        ASSERT_TRUE(WaitForIdleQueue()) << path.toStdString();
        EXPECT_TRUE(widget->CachedThumbnail(path).isNull()) << path.toStdString();
        EXPECT_EQ(widget->ShownImage(), navigator) << path.toStdString();
    }
    EXPECT_EQ(widget->CachedCount(), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(NavigatorTest, PresetsNamingNoEffectGiveNoThumbnailAndNoMessage)
{
    AddImage(300, 200, kRgb, [](int, int) { return Uniform(100, 60, 20); });
    Build();
    UseStaged(10);
    const QString good = WritePreset(QStringLiteral("Good"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    // The effect's code replaced by texts no 32-bit number reads as.
    const QByteArray key = "keyid=\"" + QByteArray::number(FourCC("FiMO")) + "\">";
    const int at = text.indexOf(key);
    // Stops here if the key is not found, since the offsets below would otherwise cut into some
    // other part of the text.
    ASSERT_GE(at, 0);
    const int start = at + key.size();
    const int end = text.indexOf('<', start);
    int n = 0;
    for (const char* value : {"nan", "1e309", "-99999999999", "inf", "12 pixels|NaN"}) {
        // Each round changes a fresh copy of the good text, so the value is the only thing that
        // differs from the preset rendered at the end. That last render shows that the changed
        // value is what prevents the others.
        QByteArray changed = text;
        changed.replace(start, end - start, value);
        const QString path = WriteRaw(QStringLiteral("value-%1.f1s").arg(++n), changed);
        widget->ShowThisSetting(path);
        ASSERT_TRUE(WaitForIdleQueue()) << value;
        EXPECT_TRUE(widget->CachedThumbnail(path).isNull()) << value;
    }
    EXPECT_TRUE(boxes.isEmpty());
    // The untouched preset renders.
    widget->ShowThisSetting(good);
    ASSERT_TRUE(WaitForThumbnail(good));
    EXPECT_EQ(widget->CachedThumbnail(good).pixelColor(128, 128), QColor(130, 90, 50));
}

// While another job occupies the driver, a thumbnail request must neither fail nor be lost. It
// stays pending and is rendered afterwards without being asked for again.
TEST_F(NavigatorTest, ABusyDriverDefersTheThumbnail)
{
    AddImage(300, 200, kRgb, [](int, int) { return Uniform(100, 60, 20); });
    Build();
    const QString preset = WritePreset(QStringLiteral("Later"));
    UseStaged(5);

    // Another render holds the driver: the staged effect waiting in its
    // first stage.
    ParameterMap parameters = NewParameterMap();
    parameters.insert(FourCC("FiMO"), StagedTestFilter::kEffectCode);
    parameters.insert(StagedTestFilter::kAddCode, 1);
    // Makes the first stage the one that waits, which is what WhenSlowStageWaits() looks for.
    parameters.insert(StagedTestFilter::kSlowStageCode, 0);
    parameters.insert(StagedTestFilter::kSlowKindCode, 0);
    parameters.insert(StagedTestFilter::kFailStageCode, -1);
    RenderJob other;
    other.filter = MakeDidoraFilter(0);
    other.parameters = parameters;
    other.pixelFormat = kRgb;
    other.filterRect = other.selectionRect = other.imageRect = Rect(0, 0, 16, 16);
    other.source = FakeHostAdapter::MakeBuffer(16, 16, 1, 3, 10);
    other.destination = FakeHostAdapter::MakeBuffer(16, 16, 1, 3, 0);

    bool deferred = false;
    // Has to be set up before RunRenderJob(), which does not return until its slow stage is let
    // go. The action then runs inside that job, while the driver is still taken.
    WhenSlowStageWaits([&] {
        widget->ShowThisSetting(preset);
        // The thumbnail's loop tries on the next turn of the event loop, while
        // the other render runs: once a call queued after it has run, it has.
        bool tried = false;
        QMetaObject::invokeMethod(
            widget.get(), [&tried] { tried = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(QTest::qWaitFor([&tried] { return tried; }, 10000));
        // Kept in a variable and checked after the job has returned. Both parts are needed: a
        // missing thumbnail alone could also mean that the request had been dropped.
        deferred = widget->CachedThumbnail(preset).isNull() && ThumbnailWidget::PendingPaths() == QStringList{preset};
    });
    EXPECT_EQ(RunRenderJob(other).Code(), KWResult::Done);
    EXPECT_TRUE(deferred);
    // Once the driver is free the thumbnail comes.
    ASSERT_TRUE(WaitForThumbnail(preset));
    // Three stages of 5 on 100, 60, 20.
    EXPECT_EQ(widget->CachedThumbnail(preset).pixelColor(128, 128), QColor(115, 75, 35));
    EXPECT_TRUE(boxes.isEmpty());
}

// The image is exchanged while a thumbnail of the old one is being rendered. Both images measure
// 300 x 200, so the size cannot give the stale result away; the widget has to know that the image
// has changed since the job began.
TEST_F(NavigatorTest, AJobRunningAcrossANewImageCachesNothing)
{
    AddImage(300, 200, kRgb, [](int, int) { return Uniform(100, 60, 20); });
    Build();
    const QString slow = WritePreset(QStringLiteral("Slow"));
    UseStaged(5, -1, 0, 0, 0); // the first stage waits
    bool replaced = false;
    WhenSlowStageWaits([&] {
        AddImage(300, 200, kRgb, [](int, int) { return Uniform(10, 20, 30); });
        widget->NewImage();
        replaced = true;
    });
    widget->ShowThisSetting(slow);
    // Waits for the exchange first, so that the idle queue checked next is the one left behind
    // after the new image was taken up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced; }, 10000));
    ASSERT_TRUE(WaitForIdleQueue());
    EXPECT_EQ(widget->CachedCount(), 0);
    EXPECT_EQ(widget->ShownImage().pixelColor(128, 128), QColor(10, 20, 30));

    // Asked again, the preset shows on the new image.
    ReleaseSlowStages();
    // Showing the same path twice in a row counts as nothing new, so the hover is ended in between
    // to make the next call a fresh request.
    widget->ShowThisSetting(QString());
    widget->ShowThisSetting(slow);
    ASSERT_TRUE(WaitForThumbnail(slow));
    EXPECT_EQ(widget->CachedThumbnail(slow).pixelColor(128, 128), QColor(25, 35, 45));
}

TEST_F(NavigatorTest, TheCacheKeepsTheMostRecentlyUsedThumbnails)
{
    AddImage(60, 40, kRgb, [](int, int) { return Uniform(100, 60, 20); });
    Build(40);
    QStringList presets;
    // One preset more than the cache holds, so that exactly one has to be dropped.
    for (int i = 0; i < ThumbnailWidget::kMaxCachedThumbnails + 1; ++i)
        presets << WritePreset(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')));
    UseStaged(1);
    // The first two are rendered, then the first is shown again: it
    // becomes the most recent, so the second is the one dropped when the
    // last preset is stored.
    widget->PreRenderTheseSettings(presets.mid(0, 2));
    ASSERT_TRUE(WaitForIdleQueue());
    widget->ShowThisSetting(presets.at(0));
    // With a limit of N these are the remaining N - 1 presets. Together with the two already
    // cached that makes N + 1, and the last one stored pushes a single thumbnail out.
    widget->PreRenderTheseSettings(presets.mid(2));
    ASSERT_TRUE(WaitForIdleQueue());
    EXPECT_EQ(widget->CachedCount(), ThumbnailWidget::kMaxCachedThumbnails);
    EXPECT_FALSE(widget->CachedThumbnail(presets.at(0)).isNull());
    EXPECT_TRUE(widget->CachedThumbnail(presets.at(1)).isNull());
    // The third preset was stored right after the two early ones and would be the next to go, so
    // finding it shows that no more than one was dropped.
    EXPECT_FALSE(widget->CachedThumbnail(presets.at(2)).isNull());
    EXPECT_FALSE(widget->CachedThumbnail(presets.last()).isNull());
}

/// The program's own effects in place of the test effects.
class RealEffectsNavigatorTest : public NavigatorTest {
protected:
    // The base class has already created a filter with the test effects. It is destroyed before
    // the other effects are installed and then created anew, and bridge is fetched again because
    // the old pointer belongs to the destroyed instance.
    void SetUp() override
    {
        NavigatorTest::SetUp();
        DestroyGeneralFilter(bridgeInterface);
        InstallDidoraEffects();
        bridgeInterface = CreateGeneralFilter(&host, 0);
        ASSERT_NE(bridgeInterface, nullptr);
        bridge = GeneralFilter::Instance();
    }
};

// Unusable values may or may not yield a thumbnail; either is accepted. What counts is that each
// request comes to an end, leaves nothing in boxes and, where a picture results, gives it the
// navigator's normal size.
TEST_F(RealEffectsNavigatorTest, NonsenseGradientsProfilesAndSizesGiveNoMessage)
{
    AddImage(120, 80, kRgb, [](int x, int y) { return Uniform(x * 2, y * 3, 128); });
    Build();
    // Effects whose settings hold gradients, bevel profiles and sizes as texts.
    const QStringList names = {QStringLiteral("Bevel"), QStringLiteral("Fire"), QStringLiteral("Glow")};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int tried = 0;
    for (const EffectCatalogEntry& effect : InstalledEffectCatalog()) {
        if (!names.contains(QLatin1String(effect.displayName)) || !effect.declarations)
            continue;
        for (const char* text : {"nan|nan|inf|1e309|-1e309|nan", "1e309 1179870840", "|||||||||", "nan"}) {
            ParameterMap map = NewParameterMap();
            QVariantMap languageNames;
            languageNames.insert(QStringLiteral("en-us"), QStringLiteral("Nonsense"));
            map.insert(FourCC("SEls"), languageNames);
            map.insert(FourCC("FiMO"), effect.code);
            // Every text setting gets the same nonsense and every double a NaN. Settings of other
            // types are left out of the preset.
            for (const EffectParameterDeclaration& row : effect.declarations()) {
                if (row.typeId == kTypeString)
                    map.insert(row.code, QString::fromLatin1(text));
                else if (row.typeId == kTypeDouble)
                    map.insert(row.code, nan);
            }
            // The running number gives each preset its own path, so no round can be answered with
            // an earlier round's thumbnail.
            const QString path =
                folder.filePath(QStringLiteral("%1-%2.f1s").arg(QLatin1String(effect.displayName)).arg(++tried));
            ASSERT_TRUE(WritePresetFile(path, map, QStringLiteral("Didora")));
            widget->ShowThisSetting(path);
            ASSERT_TRUE(WaitForIdleQueue()) << effect.displayName << " " << text;
            const QImage thumbnail = widget->CachedThumbnail(path);
            if (!thumbnail.isNull()) {
                EXPECT_EQ(thumbnail.size(), QSize(257, 257)) << effect.displayName;
            }
        }
    }
    // Three effects with four texts each. An effect that was renamed or lost its declarations
    // would be skipped silently in the loop, and this count brings that to light.
    EXPECT_EQ(tried, 12);
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace
} // namespace didora
