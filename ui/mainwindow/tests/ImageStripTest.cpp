// The strip of opened images: the size of its thumbnails, the 8-bit source
// each is rendered from, one render per finished preview, images that cannot
// be read or do not fit in memory, and files a second start of the program
// hands over.

#include "ui/mainwindow/DidoraUI.h"

#include "app/CommandLine.h"
#include "app/SingleInstanceChannel.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/framework/GeneralFilter.h"
#include "image/core/FourCC.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/WindowState.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/NotificationPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

namespace didora {
namespace {

using testing::StandaloneWorld;

// Tests the strip of opened images through a DidoraUI subclass that counts renders and redraw
// ticks and can replace the pixels a thumbnail is made from. A finished preview asks for a render,
// and a later tick of the redraw timer carries it out, so tests report a finished preview
// themselves and then wait by ticks, not by time. Size and bit depth rules are checked directly on
// the functions that apply them. The remaining tests follow failures, a close during a render and
// newly added files through to the host and the strip.
const int32_t kGlow = FourCC("lmgL");

/// The product window with its thumbnail source and its strip renders in
/// the test's hands.
class StripWindow : public DidoraUI {
public:
    // Relies on Qt calling slots in the order of their connection: the base constructor has run
    // before this body. When `ticks` goes up, any render made by that tick is therefore already in
    // `renders`.
    explicit StripWindow(QWidget* parent) : DidoraUI(parent)
    {
        // Counted after the window's own handler of the same tick has run.
        connect(&redrawTimer, &QTimer::timeout, this, [this] { ++ticks; });
    }

    void UpdateStripThumbnail() override
    {
        // Counted before the work is passed on, so a render that fails is counted too.
        ++renders;
        DidoraUI::UpdateStripThumbnail();
    }
    boost::shared_ptr<KWImageBuffer> ReadThumbnailSource(int id, PixelFormat& format) override
    {
        // While no source is set, the real reader is used. A replacement has to fill in `format`
        // as well, or return null or throw to play a failing read.
        if (source)
            return source(id, format);
        return DidoraUI::ReadThumbnailSource(id, format);
    }
    // Reports a finished preview without rendering one, which lets a test decide how many there
    // were.
    void FinishPreview() { PreviewProcessingDone(); }
    bool Busy() { return Thumbnails().Busy(); }
    void SetBusy(bool busy) { Thumbnails().SetBusy(busy); }
    bool AbortRaised() { return Thumbnails().Aborted(); }

    /// Turns the event loop until the window's redraw timer has ticked
    /// `count` more times.
    bool WaitForTicks(int count)
    {
        // The goal is relative to the current count, so ticks from before the call do not shorten
        // the wait. If the timer stands still, the answer is false after ten seconds.
        const int until = ticks + count;
        return QTest::qWaitFor([&] { return ticks >= until; }, 10000);
    }

    int renders = 0;
    int ticks = 0;
    std::function<boost::shared_ptr<KWImageBuffer>(int, PixelFormat&)> source;
};

class ImageStripTest : public testing::WindowTest {
protected:
    std::unique_ptr<StripWindow> Prepared()
    {
        auto window = testing::PreparedWindow<StripWindow>(kGlow);
        // Not a fatal assertion, because those can be used only in functions returning void.
        EXPECT_TRUE(testing::WaitForStrip(*window));
        return window;
    }
};

QImage IconImage(const QListWidgetItem* item)
{
    // Asks for a size the icon really has, so the pixels are not scaled. An icon without sizes
    // gives a null image, which callers check before comparing.
    const QList<QSize> sizes = item->icon().availableSizes();
    return sizes.isEmpty() ? QImage() : item->icon().pixmap(sizes.first()).toImage();
}

TEST_F(ImageStripTest, ThumbnailsFitNinetyPercentOfTheItem)
{
    struct Case {
        int w, h, item;
        double scale;
        Rect output;
    } cases[] = {
        {4000, 3000, 100, 0.0225, Rect(0, 0, 90, 68)}, {3000, 4000, 100, 0.0225, Rect(0, 0, 68, 90)},
        {6000, 4000, 120, 0.018, Rect(0, 0, 108, 72)}, {10000, 10, 100, 0.009, Rect(0, 0, 90, 1)},
        {50, 50, 100, 1.8, Rect(0, 0, 90, 90)},
    };
    for (const Case& c : cases) {
        const StripThumbnailGeometry g = ComputeStripThumbnailGeometry(IntPoint(c.w, c.h), IntPoint(c.w, c.h), c.item);
        EXPECT_NEAR(g.scale, c.scale, 1e-12) << c.w << "x" << c.h;
        EXPECT_EQ(g.output, c.output) << c.w << "x" << c.h;
        EXPECT_EQ(g.source, c.output) << c.w << "x" << c.h;
        const StripThumbnailGeometry unset = ComputeStripThumbnailGeometry(IntPoint(c.w, c.h), IntPoint(0, -1), c.item);
        EXPECT_EQ(unset.output, c.output) << "an output size below 1 stands for the image's";
    }
}

TEST_F(ImageStripTest, SixteenBitSourcesBecomeEightBitByTheRoundedRule)
{
    StandaloneWorld world(2);
    auto window = Prepared();
    const PixelFormat rgb(ColorModelRGB, 3, false);
    // The expected values are in * 255 / 32768, rounded to nearest with halves going up: 64 gives
    // 0.498 and so 0, 65 gives 0.506 and so 1, and 16384 gives exactly 127.5 and so 128. Full
    // scale is 32768, not 65535.
    struct Case {
        unsigned short in;
        unsigned char out;
    } cases[] = {{0, 0}, {64, 0}, {65, 1}, {16384, 128}, {32767, 255}, {32768, 255}, {193, 2}};
    // One row with one pixel per case and the same value in all three channels, so a channel
    // treated differently shows up.
    auto wide = MakeSharedImage(new Image<unsigned short>(rgb, Rect(0, 0, int(std::size(cases)), 1)));
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int c = 0; c < 3; ++c)
            wide->PixelAddress(int(i), 0)[c] = cases[i].in;
    window->source = [&](int, PixelFormat& format) {
        format = rgb;
        return MakeSharedImageBuffer(new KWImageBuffer(wide->buffer));
    };
    boost::shared_ptr<Image<unsigned char>> eight;
    ASSERT_EQ(window->Thumbnails().LoadImage(world.Host().ImageIds().first(), eight), ThumbnailSourceResult::Made);
    ASSERT_TRUE(eight);
    // Unchanged bounds mean that no scaling took place, so pixel i can be compared with case i.
    EXPECT_EQ(eight->Bounds(), wide->Bounds());
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(eight->PixelAddress(int(i), 0)[c], cases[i].out) << cases[i].in;
}

TEST_F(ImageStripTest, TheCurrentImageIsRenderedOncePerFinishedPreview)
{
    StandaloneWorld world(3);
    auto window = Prepared();
    MultipleThumbnailsWidget* strip = window->ImageStrip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->count() == 3; }, 10000)) << strip->count();
    // Kept from before any finished preview, as the picture that later icons must differ from.
    const QImage placeholder = IconImage(strip->item(0));
    ASSERT_FALSE(placeholder.isNull());

    // Renders made while the window was being prepared do not count.
    window->renders = 0;
    ASSERT_TRUE(window->WaitForTicks(5));
    EXPECT_EQ(window->renders, 0) << "nothing before the preview has finished";
    window->FinishPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->renders > 0; }, 10000));
    // Eight more ticks after the first render show that the request was used up: a request left
    // standing would render again on each of them.
    ASSERT_TRUE(window->WaitForTicks(8));
    EXPECT_EQ(window->renders, 1) << "idle ticks render nothing more";
    window->FinishPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->renders > 1; }, 10000));
    ASSERT_TRUE(window->WaitForTicks(4));
    EXPECT_EQ(window->renders, 2);

    // The item now shows the photo, not the placeholder.
    const QImage icon = IconImage(strip->item(0));
    ASSERT_FALSE(icon.isNull());
    EXPECT_NE(icon, placeholder);
    const StripThumbnailRecord record = window->Thumbnails().Record(world.Host().ImageIds().first());
    ASSERT_TRUE(record.source);
    EXPECT_EQ(record.imageRect, Rect(0, 0, 96, 64));
    // Worked out from the strip's own item size, so the check holds whatever size the strip uses.
    const StripThumbnailGeometry expected =
        ComputeStripThumbnailGeometry(IntPoint(96, 64), IntPoint(96, 64), strip->ItemSize());
    EXPECT_EQ(record.source->Bounds(), expected.source);
    EXPECT_DOUBLE_EQ(record.scale, expected.scale);
    // The other images follow while the preview is idle.
    const auto allMade = [&] {
        for (int row : {1, 2}) {
            if (!window->Thumbnails().Record(world.Host().ImageIds().at(row)).source)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The condition reports another finished preview on every poll, as one report is not
            // enough to count on for both remaining images. Renders are no longer counted at this
            // point.
            window->FinishPreview();
            return allMade();
        },
        20000));
    for (int row : {1, 2})
        EXPECT_NE(IconImage(strip->item(row)), placeholder) << row;
}

TEST_F(ImageStripTest, AThumbnailThatFailsKeepsOrDropsTheImageByTheCause)
{
    struct Case {
        const char* what;
        bool outOfMemory;
    } cases[] = {{"out of memory", true}, {"unreadable", false}};
    for (const Case& c : cases) {
        // A new world for each case, because the unreadable case removes an image from it.
        StandaloneWorld world(3);
        auto window = Prepared();
        const int current = world.Host().CurrentImageId();
        // The two causes arrive differently: lack of memory as an exception, an unreadable file as
        // a null buffer.
        window->source = [&](int, PixelFormat&) -> boost::shared_ptr<KWImageBuffer> {
            if (c.outOfMemory)
                throw std::bad_alloc();
            return boost::shared_ptr<KWImageBuffer>();
        };
        // Called directly, not through the timer, so the outcome can be checked at once. The
        // exception has to be caught inside; if it got out, the test would fail here.
        window->UpdateStripThumbnail();
        if (c.outOfMemory) {
            // Lack of memory says nothing against the file, so the image stays and a notice
            // appears. An unreadable image leaves both the host and the strip, three becoming two.
            EXPECT_TRUE(world.Host().ImageIds().contains(current)) << c.what;
            EXPECT_EQ(window->ImageStrip()->count(), 3) << c.what;
            EXPECT_TRUE(window->Notifications()->isVisibleTo(window.get())) << c.what;
            bool named = false;
            for (QLabel* label : window->Notifications()->findChildren<QLabel*>())
                named = named || label->text().contains(QStringLiteral("photo-1.jpg"));
            EXPECT_TRUE(named) << c.what << ": the notice names the image";
        } else {
            EXPECT_FALSE(world.Host().ImageIds().contains(current)) << c.what;
            EXPECT_EQ(window->ImageStrip()->count(), 2) << c.what;
        }
        // Both failing paths have to clear the busy flag, because a close waits for as long as it
        // is set.
        EXPECT_FALSE(window->Busy()) << c.what;
    }
}

TEST_F(ImageStripTest, ACloseWaitsForARunningThumbnailWhichIsToldToStop)
{
    StandaloneWorld world(2);
    auto window = Prepared();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Stands for a render in progress, without the need to time a real one.
    window->SetBusy(true);
    window->OnCancel();
    EXPECT_TRUE(window->isVisible()) << "the close waits";
    EXPECT_TRUE(window->AbortRaised());
    window->SetBusy(false);
    // Retried every few milliseconds until nothing renders any more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000)) << "and is retried";
}

TEST_F(ImageStripTest, FilesHandedOverByASecondStartJoinTheStrip)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    ASSERT_EQ(window->ImageStrip()->count(), 1);
    EXPECT_EQ(window->OkButton()->text(), QStringLiteral("OK"));

    QTemporaryDir runtime;
    // Access for the owner only, as the XDG convention demands of a runtime directory.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // This process plays the program already running; with no files to hand over it must become
    // the primary one.
    SingleInstanceChannel running(runtime.path());
    ASSERT_EQ(running.Start(QStringList()), SingleInstanceChannel::Outcome::Primary);

    QTemporaryDir photos;
    QStringList later;
    for (const char* name : {"harbour.jpg", "meadow.jpg"}) {
        fixtures::JpegOptions options;
        later << photos.filePath(QLatin1String(name));
        ASSERT_TRUE(fixtures::WriteJpeg(later.last(), options));
    }
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the second process at the same runtime directory, which is how it meets the channel
    // opened above and not that of a program the user has running.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(DIDORA_EXECUTABLE), later);
    ASSERT_TRUE(second.waitForStarted(10000));
    // A whole second start of the program can take many seconds on a busy
    // machine: wait for its files, not for a fixed time.
    QStringList received;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Polling stops at the first non-empty answer, so the received list is not overwritten
            // by a later empty one. The wait also runs this process's events, which the channel
            // may need to receive anything.
            received = running.TakePending();
            return !received.isEmpty();
        },
        60000));
    // waitForFinished() answers false for a process that has already ended
    // while the loop above ran the events.
    if (second.state() != QProcess::NotRunning) {
        ASSERT_TRUE(second.waitForFinished(60000));
    }
    // The exit code means something only after a normal exit, so the status is checked first.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The running program takes what passes its path rule.
    QStringList files;
    QString rejected;
    CommandLine::CollectHandedPaths(received, QStringList{QStringLiteral("jpg")}, files, rejected);
    EXPECT_TRUE(rejected.isEmpty());
    // Adding files to the host is enough: the strip, its selection and the OK button's text must
    // follow within the call, as nothing below waits.
    world.Host().AddFiles(files);

    MultipleThumbnailsWidget* strip = window->ImageStrip();
    ASSERT_EQ(strip->count(), 3);
    EXPECT_EQ(QFileInfo(strip->item(1)->toolTip()).fileName(), QStringLiteral("harbour.jpg"));
    EXPECT_EQ(QFileInfo(strip->item(2)->toolTip()).fileName(), QStringLiteral("meadow.jpg"));
    // The new images join the selection beside the first one, so the batch covers all three.
    EXPECT_EQ(strip->selectedItems().size(), 3);
    EXPECT_EQ(window->OkButton()->text(), QStringLiteral("Finish Batch"));
    EXPECT_TRUE(strip->isVisibleTo(window.get()));
}

} // namespace
} // namespace didora
