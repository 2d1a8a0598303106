// The colour gradient editor: where clicks make stops, where midpoints stand
// and what dragging them sets, when a drag pulls a stop off, what the bar
// draws, one publication per finished gesture, and bad texts.

#include "effects/catalog/DidoraEffects.h"
#include "effects/testing/RenderTestSupport.h"
#include "engines/ColorGradientData.h"
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/testing/TestWindowServices.h"

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace didora {
namespace {

// Exercises the gradient editor through mouse events sent to its graphics view. A test pushes a
// gradient text, performs a gesture given in scene coordinates and reads back the model, the strip
// items and the signal log, where a finished gesture is expected as one text followed by an undo
// entry. Positions run from 0 to 249 in pixels and from 0 to 65536 in the model, and many expected
// numbers come from converting between the two. The fixture swaps in a copying colour conversion
// while a test runs and puts the earlier one back afterwards.
const int kGradient = FourCC("FIge");

/// A colour stop's part of the gradient text: location, midpoint, RGB.
QString Stop(int location, int midpoint, int r, int g, int b)
{
    // The trailing space lets stops be joined end to end. Stop(32768, 32768, 255, 0, 0) gives
    // "32768 32768 0 255 0 0 0 0 ", a red stop half-way along with its midpoint half-way to the
    // next one.
    return QStringLiteral("%1 %2 0 %3 %4 %5 0 0 ").arg(location).arg(midpoint).arg(r).arg(g).arg(b);
}

/// Black at 0 and white at the end, opaque throughout.
const QString kBlackToWhite = QStringLiteral("ColorStops: 2 ") + Stop(0, 32768, 0, 0, 0) +
                              Stop(65536, 32768, 255, 255, 255) +
                              QStringLiteral("|OpacityStops: 2 0 32768 65536 65536 32768 65536 |0");
/// One colour stop and one opacity stop, both at 0.
const QString kSingle =
    QStringLiteral("ColorStops: 1 ") + Stop(0, 32768, 0, 0, 0) + QStringLiteral("|OpacityStops: 1 0 32768 65536 |0");
/// Black, red in the middle, white.
const QString kWithRed = QStringLiteral("ColorStops: 3 ") + Stop(0, 32768, 0, 0, 0) + Stop(32768, 32768, 255, 0, 0) +
                         Stop(65536, 32768, 255, 255, 255) +
                         QStringLiteral("|OpacityStops: 2 0 32768 65536 32768 32768 65536 |0");

class GradientEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallDidoraEffects(); }
    void SetUp() override
    {
        // Colours of one model pass as they are, as the program's host passes
        // them (whatever conversion an earlier test left behind).
        previousHook = ColorConversionHook.exchange(&CopyingColorConversion);
        editor = std::make_unique<ColorGradientControl>(kGradient);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }

    /// A mouse event at a scene point of the editor's view.
    void Mouse(QEvent::Type type, const QPointF& scenePoint, Qt::MouseButton button = Qt::LeftButton)
    {
        // A graphics view takes its mouse events at the viewport. mapFromScene gives whole pixels,
        // so a fractional scene position cannot be sent this way.
        QWidget* viewport = editor->View()->viewport();
        const QPoint at = editor->View()->mapFromScene(scenePoint);
        // Follows Qt's rule for the two button arguments: a move names no button as its cause and
        // lists the held ones, while a release lists those still held after it, here none.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease || (type == QEvent::MouseMove && !pressed) ? Qt::NoButton : button;
        const Qt::MouseButton which = type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), which, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        // Read by the moves that follow: without it a drag would look like hovering with no button
        // down.
        if (type == QEvent::MouseButtonPress)
            pressed = true;
        if (type == QEvent::MouseButtonRelease)
            pressed = false;
    }
    /// The pointer comes over a point, is pressed, moves along and is released.
    void Drag(const QPointF& from, const QVector<QPointF>& moves, const QPointF& to)
    {
        // The pointer enters, then moves over the point.
        Mouse(QEvent::MouseMove, from + QPointF(1, 0));
        Mouse(QEvent::MouseMove, from);
        Mouse(QEvent::MouseButtonPress, from);
        for (const QPointF& move : moves)
            Mouse(QEvent::MouseMove, move);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
        // No event loop runs between the steps of a test, so objects released with deleteLater
        // would stay alive until this call handles them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A drag of no distance, which still sends the hover moves and one move with the button down.
    void Click(const QPointF& at) { Drag(at, {}, at); }
    void Push(const QString& text) { editor->SetValueWithKey(kGradient, text); }

    void TearDown() override
    {
        // The editor goes while the test's conversion hook is still in place, and the earlier hook
        // returns only after that.
        editor.reset();
        ColorConversionHook.store(previousHook);
    }

    ColorConversionFunction previousHook = nullptr;
    std::unique_ptr<ColorGradientControl> editor;
    bool pressed = false;
};

/// The publications a gesture made: each text, and whether an undo step
/// followed it.
QStringList Published(const QString& text)
{
    // Comparing the whole log with this pair also rules out a second publication.
    return {QStringLiteral("QString ") + text, QStringLiteral("undo")};
}

TEST_F(GradientEditorTest, AClickOnAStripAddsAStopThereAndPublishesOnce)
{
    struct Case {
        const char* name;
        StopType type;
        double x;
        bool viaSignal; ///< a fractional press, as a scaled view gives
        int location;
    };
    // A position x maps to x * 65536 / 249, rounded: 124 gives 32636 and 200 gives 52639. The last
    // two rows lie past 249 and would give more than 65536, so they have to be held at the end.
    const Case cases[] = {
        {"colour strip, middle", ColorStopType, 124, false, 32636},
        {"colour strip, x 200", ColorStopType, 200, false, 52639},
        {"colour strip, last position", ColorStopType, 249, false, 65536},
        {"opacity strip, middle", OpacityStopType, 124, false, 32636},
        {"right of the last position: the end", ColorStopType, 249.8, true, 65536},
        {"opacity, right of the last position", OpacityStopType, 249.9, true, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Push(kSingle);
        ControlSignalLog log(editor.get());
        // Clear of the midpoint markers, which stand on the strips' inner part.
        const double y = c.type == ColorStopType ? 50 : 2;
        // Mouse sends whole pixels, so a fractional press goes straight to the strip's signal. The
        // release is sent through the view to end the gesture as a click does.
        if (c.viaSignal) {
            StopBackgroundItem* strip = c.type == ColorStopType ? editor->ColorStrip() : editor->OpacityStrip();
            emit strip->NewStopRequest(QPointF(c.x, y));
            Mouse(QEvent::MouseButtonRelease, QPointF(c.x, y));
        } else {
            Click(QPointF(c.x, y));
        }
        const ColorGradient& model = editor->Model();
        if (c.type == ColorStopType) {
            ASSERT_EQ(model.colorStops.count(c.location), 1u);
            // The rows share one editor, and a new stop takes the colour selected last. It is
            // still white here because the rows before made only white colour stops.
            EXPECT_EQ(model.colorStops.at(c.location).color.ToQColor(), QColor(Qt::white)) << "nothing selected before";
            EXPECT_EQ(model.colorStops.at(c.location).midpoint, 32768);
            EXPECT_TRUE(editor->ColorItems().contains(c.location));
        } else {
            ASSERT_EQ(model.opacityStops.count(c.location), 1u);
            EXPECT_EQ(model.opacityStops.at(c.location).opacity, 65536);
            EXPECT_TRUE(editor->OpacityItems().contains(c.location));
        }
        EXPECT_LE(model.colorStops.rbegin()->first, 65536);
        EXPECT_EQ(log.Take(), Published(editor->ValueText())) << "once, at the click";
        ASSERT_NE(editor->SelectedStop(), nullptr);
        EXPECT_EQ(editor->SelectedStop()->Location(), c.location);
    }
}

TEST_F(GradientEditorTest, ANewStopTakesTheColourOfTheStopSelectedLastEvenAfterItWasDeletedOrTheValueReplaced)
{
    Push(kWithRed);
    Click(QPointF(129, 44)); // the red stop's marker
    ASSERT_NE(editor->SelectedStop(), nullptr);
    EXPECT_TRUE(editor->DeleteButton()->isEnabled());
    QTest::mouseClick(editor->DeleteButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->Model().colorStops.count(32768), 0u);
    EXPECT_EQ(editor->SelectedStop(), nullptr);
    EXPECT_FALSE(editor->DeleteButton()->isEnabled());

    Click(QPointF(200, 44));
    EXPECT_EQ(editor->Model().colorStops.at(52639).color.ToQColor(), QColor(Qt::red));
    // kSingle holds no red stop, so the red can come only from what the editor kept. At x 100 the
    // location is 26319.7, rounded to 26320.
    Push(kSingle);
    Click(QPointF(100, 44));
    EXPECT_EQ(editor->Model().colorStops.at(26320).color.ToQColor(), QColor(Qt::red)) << "after a new value";
}

TEST_F(GradientEditorTest, AStripRefusesA26thStopOfItsKind)
{
    QString text = QStringLiteral("ColorStops: 25 ");
    for (int i = 0; i < 25; ++i)
        text += Stop(i * 2000, 32768, 10 * i, 0, 0);
    text += QStringLiteral("|OpacityStops: 1 0 32768 65536 |0");
    Push(text);
    // The full set has to load first: 25 stops are allowed, and the limit applies to the one after
    // them.
    ASSERT_EQ(editor->Model().colorStops.size(), 25u);
    ControlSignalLog log(editor.get());
    Click(QPointF(220, 44));
    EXPECT_EQ(editor->Model().colorStops.size(), 25u);
    EXPECT_TRUE(log.Entries().isEmpty());
    // The limit counts per kind, so the single opacity stop may still gain a second one beside 25
    // colour stops.
    Click(QPointF(220, 7));
    EXPECT_EQ(editor->Model().opacityStops.size(), 2u) << "the other kind still takes stops";
}

TEST_F(GradientEditorTest, MidpointMarkersStandBetweenTheirStopAndTheNextOne)
{
    struct Case {
        const char* name;
        QString text;
        int location;
        int x;
    };
    // The marker stands at its stop plus midpoint / 65536 of the gap to the next stop, or to 65536
    // after the last one. In the second row that is 16384 / 65536 * 32768 = 8192, which lies at
    // 8192 * 249 / 65536 = 31.1, so 31. In the third it is 32768 + 16384 = 49152, at 186.75, and
    // the expected column is 186.
    const Case cases[] = {
        {"centred between 0 and the end", kBlackToWhite, 0, 124},
        {"a quarter of the way to a stop in the middle",
         QStringLiteral("ColorStops: 2 ") + Stop(0, 16384, 0, 0, 0) + Stop(32768, 32768, 9, 9, 9) +
             QStringLiteral("|OpacityStops: 1 0 32768 65536 |0"),
         0, 31},
        {"the last stop's midpoint runs to the end",
         QStringLiteral("ColorStops: 2 ") + Stop(0, 16384, 0, 0, 0) + Stop(32768, 32768, 9, 9, 9) +
             QStringLiteral("|OpacityStops: 1 0 32768 65536 |0"),
         32768, 186},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Push(c.text);
        GradientStopItem* stop = editor->ColorItems().value(c.location);
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->Midpoint()->pos(), QPointF(c.x, 37));
    }
}

TEST_F(GradientEditorTest, DraggingAMidpointSetsItWithinItsGapAndPublishesAtTheRelease)
{
    struct Case {
        const char* name;
        QString text;
        int owner;
        QPointF press;
        QPointF release;
        int midpoint;
    };
    const QString lastAtEnd = QStringLiteral("ColorStops: 2 ") + Stop(0, 32768, 0, 0, 0) +
                              Stop(65536, 20000, 255, 255, 255) + QStringLiteral("|OpacityStops: 1 0 32768 65536 |0");
    // The marker stands at x 124 and is gripped at 129, so a release at 66 puts it at 61, and 61 *
    // 65536 / 249 = 16055. Dragged far out, it stops 5 pixels inside the gap: x 5 gives 1316 and x
    // 244 gives 64220.
    const Case cases[] = {
        {"to x 61", kBlackToWhite, 0, {129, 42}, {66, 42}, 16055},
        {"not left of its stop", kBlackToWhite, 0, {129, 42}, {-40, 42}, 1316},
        {"not right of the next stop", kBlackToWhite, 0, {129, 42}, {400, 42}, 64220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Push(c.text);
        ControlSignalLog log(editor.get());
        Drag(c.press, {(c.press + c.release) / 2}, c.release);
        const int midpoint = editor->Model().colorStops.at(c.owner).midpoint;
        EXPECT_EQ(midpoint, c.midpoint);
        EXPECT_GE(midpoint, 0);
        EXPECT_LE(midpoint, 65536);
        EXPECT_EQ(log.Take(), Published(editor->ValueText())) << "once, at the release";
    }

    // Where the next stop stands on the same pixel column (the last stop at
    // the end, or two stops a few hundredths apart) there is no room: the
    // midpoint stays as it was.
    const QString sameColumn = QStringLiteral("ColorStops: 3 ") + Stop(0, 32768, 0, 0, 0) +
                               Stop(65300, 20000, 9, 9, 9) + Stop(65400, 32768, 255, 255, 255) +
                               QStringLiteral("|OpacityStops: 1 0 32768 65536 |0");
    // Location 65300 lies at x 248.1 and 65400 at 248.5, both in column 248. The stop at 65536 has
    // no gap after it at all.
    const struct {
        const char* name;
        QString text;
        int owner;
    } crowded[] = {{"the last stop at the end", lastAtEnd, 65536}, {"two stops on one column", sameColumn, 65300}};
    for (const auto& c : crowded) {
        SCOPED_TRACE(c.name);
        Push(c.text);
        HalfStopItem* half = editor->ColorItems().value(c.owner)->Midpoint();
        const QPointF before = half->pos();
        // Constrain is asked directly for places left of, inside and right of the strip and must
        // give back the marker's old one. The midpoint of 20000 would change if it were worked out
        // anew from a gap without width.
        for (double x : {-50.0, 0.0, 200.0, 248.0, 400.0})
            EXPECT_EQ(half->Constrain(QPointF(x, 37)), before);
        EXPECT_EQ(half->MidpointValue(), 20000);
        EXPECT_EQ(editor->Model().colorStops.at(c.owner).midpoint, 20000);
    }
}

TEST_F(GradientEditorTest, ADragMovesAStopPublishesOnceAndPullsItOffBeyondTheEditor)
{
    struct Case {
        const char* name;
        StopType type;
        QPointF offset; ///< from the press to the release
        bool removed;
        int location; ///< where the stop ends when it stays (taken from x, also after a move up or down)
    };
    // The stop stands at x 124, so an offset of -135 leads to -11 and one of 136 to 260: a stop
    // stays up to 11 pixels outside the range 0 to 249. It is then drawn back to the nearer end
    // and, as that is taken, goes one pixel inwards: x 1 gives 263 and x 248 gives 65273.
    // Downwards a colour stop has 16 pixels, upwards an opacity stop has 8.
    const Case cases[] = {
        {"colour, 16 below: stays", ColorStopType, {0, 16}, false, 32636},
        {"colour, 17 below: off", ColorStopType, {0, 17}, true, 0},
        {"colour, to x -11: stays at the first free position", ColorStopType, {-135, 0}, false, 263},
        {"colour, to x -12: off", ColorStopType, {-136, 0}, true, 0},
        {"colour, to x 260: the end is taken, one pixel left of it", ColorStopType, {136, 0}, false, 65273},
        {"colour, to x 261: off", ColorStopType, {137, 0}, true, 0},
        {"colour, to x 61", ColorStopType, {-63, 0}, false, 16055},
        {"opacity, 8 above: stays", OpacityStopType, {0, -8}, false, 32636},
        {"opacity, 9 above: off", OpacityStopType, {0, -9}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Push(kWithRed);
        const bool color = c.type == ColorStopType;
        const QPointF press(129, color ? 44 : 5);
        GradientStopItem* stop = (color ? editor->ColorItems() : editor->OpacityItems()).value(32768);
        ASSERT_NE(stop, nullptr);
        ControlSignalLog log(editor.get());
        Mouse(QEvent::MouseMove, press);
        Mouse(QEvent::MouseButtonPress, press);
        Mouse(QEvent::MouseMove, press + c.offset / 2);
        Mouse(QEvent::MouseMove, press + c.offset);
        EXPECT_EQ(stop->IsPulledOff(), c.removed);
        // The model loses the stop while the button is still down. kWithRed starts with three
        // colour and two opacity stops, so two and one remain.
        const size_t held = color ? editor->Model().colorStops.size() : editor->Model().opacityStops.size();
        EXPECT_EQ(held, color ? (c.removed ? 2u : 3u) : (c.removed ? 1u : 2u)) << "the bar shows it off at once";
        EXPECT_TRUE(log.Entries().isEmpty()) << "nothing during the drag";
        Mouse(QEvent::MouseButtonRelease, press + c.offset);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(log.Take(), Published(editor->ValueText())) << "once, at the release";
        const auto& items = color ? editor->ColorItems() : editor->OpacityItems();
        if (c.removed) {
            EXPECT_EQ(items.size(), color ? 2 : 1);
            EXPECT_EQ(editor->SelectedStop(), nullptr);
        } else {
            EXPECT_TRUE(items.contains(c.location)) << items.keys().size();
            if (color) {
                EXPECT_EQ(editor->Model().colorStops.count(c.location), 1u);
                EXPECT_EQ(editor->Model().colorStops.at(c.location).color.ToQColor(), QColor(Qt::red));
            }
        }
    }
}

TEST_F(GradientEditorTest, AStopAtTheStartIsPinnedAndAPressWithoutAMovePublishesNothing)
{
    Push(kWithRed);
    ControlSignalLog log(editor.get());
    Click(QPointF(129, 44));
    EXPECT_TRUE(log.Entries().isEmpty());
    const QString before = editor->ValueText();
    // The drag goes 26 pixels down and far to the right, more than enough to move or pull off
    // another stop. The one at 0 must stay, which keeps a colour at the start of the gradient.
    Drag(QPointF(5, 44), {QPointF(60, 44)}, QPointF(120, 70));
    EXPECT_EQ(editor->ValueText(), before) << "neither moved nor pulled off";
    EXPECT_EQ(editor->ColorItems().value(0)->pos(), QPointF(0, 37));
    // Empties the log, so that the last check sees only what Delete sends.
    log.Take();
    ASSERT_EQ(editor->SelectedStop(), editor->ColorItems().value(0));
    QTest::mouseClick(editor->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(editor->ValueText(), before);
    EXPECT_TRUE(log.Entries().isEmpty()) << "Delete leaves the start alone";
}

TEST_F(GradientEditorTest, ADragOntoTakenPixelsStepsPastThemOrStaysWhereItWas)
{
    // Stops on every pixel from 240 to 249 but one: the stop dragged onto
    // them finds the free one; with none free it stays.
    struct Case {
        const char* name;
        int free; ///< the free pixel among 240..249, or -1
        int location;
    };
    const Case cases[] = {
        {"the free pixel", 245, LocationOfX(245)},
        {"none free: it stays where the last move put it", -1, LocationOfX(238)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        // Counts the stop at 0 and the red one. With nine or ten more on the pixels the text
        // announces 11 or 12, which has to match the stops that follow.
        int count = 2;
        QString stops = Stop(0, 32768, 0, 0, 0) + Stop(32768, 32768, 255, 0, 0);
        for (int x = 240; x <= 249; ++x) {
            if (x == c.free)
                continue;
            stops += Stop(LocationOfX(x), 32768, 1, 1, 1);
            ++count;
        }
        text =
            QStringLiteral("ColorStops: %1 ").arg(count) + stops + QStringLiteral("|OpacityStops: 1 0 32768 65536 |0");
        Push(text);
        // Gripped 5 pixels in, the stop moves to x 195, 238 and then 242. There 242 to 244 are
        // taken, and 245 is the first free pixel to the right. With none free up to 249 it stays
        // at 238, although 239 on its left is free.
        Drag(QPointF(129, 44), {QPointF(200, 44), QPointF(243, 44)}, QPointF(247, 44));
        EXPECT_EQ(editor->Model().colorStops.count(c.location), 1u);
        EXPECT_EQ(editor->Model().colorStops.at(c.location).color.ToQColor(), QColor(Qt::red));
        EXPECT_EQ(editor->Model().colorStops.size(), static_cast<size_t>(count));
    }
}

TEST_F(GradientEditorTest, TheBarShowsTheGradientOverAGreyAndWhiteCheckerboard)
{
    // The red has opacity 0, so no trace of it may show over the checkerboard.
    const QString transparent =
        QStringLiteral("ColorStops: 1 ") + Stop(0, 32768, 255, 0, 0) + QStringLiteral("|OpacityStops: 1 0 32768 0 |0");
    struct Case {
        const char* name;
        QString text;
        bool enabled;
        QPoint at;
        QColor expected;
    };
    // The squares are 4 pixels wide and high and start with grey at the top left, so (4, 0) and
    // (0, 4) are white and (4, 4) is grey again. The disabled rows use a gradient with a black
    // start: had it been drawn, (0, 0) would be black instead of 204.
    const Case cases[] = {
        {"opaque start", kBlackToWhite, true, {0, 0}, QColor(0, 0, 0)},
        {"opaque end", kBlackToWhite, true, {249, 19}, QColor(254, 254, 254)},
        {"transparent: grey at the top left", transparent, true, {0, 0}, QColor(204, 204, 204)},
        {"transparent: white four columns on", transparent, true, {4, 0}, QColor(255, 255, 255)},
        {"transparent: white four rows down", transparent, true, {0, 4}, QColor(255, 255, 255)},
        {"transparent: grey again", transparent, true, {4, 4}, QColor(204, 204, 204)},
        {"disabled: only the checkerboard", kBlackToWhite, false, {0, 0}, QColor(204, 204, 204)},
        {"disabled, white square", kBlackToWhite, false, {4, 0}, QColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->setEnabled(c.enabled);
        Push(c.text);
        const QImage bar = editor->Bar()->Render();
        ASSERT_EQ(bar.size(), QSize(250, 20));
        const QColor got = bar.pixelColor(c.at);
        EXPECT_LE(std::abs(got.red() - c.expected.red()), 1) << got.name().toStdString();
        EXPECT_LE(std::abs(got.green() - c.expected.green()), 1) << got.name().toStdString();
        EXPECT_LE(std::abs(got.blue() - c.expected.blue()), 1) << got.name().toStdString();
    }
}

TEST_F(GradientEditorTest, PushedValuesAddNoUndoStepAndLeaveNothingSelected)
{
    TestWindowServices window;
    window.RegisterParameterControl(editor.get(), ControlBinding::Beside);
    Push(kWithRed);
    Click(QPointF(129, 44));
    ASSERT_NE(editor->SelectedStop(), nullptr);
    // Clears what the click may have left, so that the checks below see the pushes alone.
    window.undoSteps = 0;
    window.parameters.clear();
    for (const QString& text : {kBlackToWhite, kSingle, kWithRed}) {
        window.Push(kGradient, text);
        EXPECT_EQ(editor->ValueText(), text);
    }
    EXPECT_EQ(window.undoSteps, 0) << "the redo stack stays";
    EXPECT_EQ(window.parameters.value(kGradient).toString(), kWithRed) << "as pushed";
    EXPECT_EQ(editor->SelectedStop(), nullptr);
    EXPECT_FALSE(editor->OpacitySlider()->isEnabled());
    EXPECT_FALSE(editor->DeleteButton()->isEnabled());
}

TEST_F(GradientEditorTest, BadTextsShowADefinedGradientAndNothingIsPublished)
{
    QString tooMany = QStringLiteral("ColorStops: 26 ");
    // The locations end at 25 * 2000 = 50000, well in range, so the number of stops is the one
    // thing wrong with this text.
    for (int i = 0; i < 26; ++i)
        tooMany += Stop(i * 2000, 32768, 0, 0, 0);
    tooMany += QStringLiteral("|OpacityStops: 1 0 32768 65536 |0");
    struct Case {
        const char* name;
        QString text;
        int colorStops;
        int opacityStops;
    };
    // Too many colour stops leave that list empty, while the opacity list behind it is still read
    // and keeps its one stop. A count of -1 leaves the number open, and only the ranges are
    // checked.
    const Case cases[] = {
        {"an empty text", QString(), 0, 0},
        {"26 colour stops", tooMany, 0, 1},
        {"fewer parts than announced", QStringLiteral("ColorStops: 4 0 32768 0 255 0 0 0 0 |OpacityStops: 3 0 |0"), -1,
         -1},
        {"NaN and negative locations",
         QStringLiteral("ColorStops: 2 nan 32768 0 1 2 3 0 0 -500 nan 0 9 9 9 0 0 |OpacityStops: 1 -7 32768 -1 |nan"),
         -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlSignalLog log(editor.get());
        Push(c.text);
        const ColorGradient& model = editor->Model();
        if (c.colorStops >= 0) {
            EXPECT_EQ(model.colorStops.size(), static_cast<size_t>(c.colorStops));
        }
        if (c.opacityStops >= 0) {
            EXPECT_EQ(model.opacityStops.size(), static_cast<size_t>(c.opacityStops));
        }
        // Whatever the text holds, such as nan or -500, locations and midpoints in the model must
        // lie within 0 to 65536.
        for (const auto& stop : model.colorStops) {
            EXPECT_GE(stop.first, 0);
            EXPECT_LE(stop.first, 65536);
            EXPECT_GE(stop.second.midpoint, 0);
            EXPECT_LE(stop.second.midpoint, 65536);
        }
        EXPECT_EQ(editor->ColorItems().size(), static_cast<int>(model.colorStops.size()));
        EXPECT_EQ(editor->OpacityItems().size(), static_cast<int>(model.opacityStops.size()));
        // Painting the whole editor and the bar shows that drawing copes with these gradients too,
        // even one without stops.
        EXPECT_FALSE(editor->grab().isNull());
        EXPECT_FALSE(editor->Bar()->Render().isNull());
        EXPECT_TRUE(log.Entries().isEmpty());
    }
    const QString before = editor->ValueText();
    // QVariant could turn 42 into text, so the editor has to look at the type it was given, not at
    // whether it converts.
    editor->SetValueWithKey(kGradient, 42);
    EXPECT_EQ(editor->ValueText(), before) << "a value that is no text is ignored";
}

TEST_F(GradientEditorTest, SlidersSetTheSelectedOpacityAndTheSmoothness)
{
    Push(kWithRed);
    Click(QPointF(129, 5)); // the opacity stop in the middle
    ASSERT_TRUE(editor->OpacitySlider()->isEnabled());
    ControlSignalLog log(editor.get());
    // Emits the slider's signal without moving the slider itself. 50 percent of 65536 is 32768.
    // The stop is still found at location 32768 because the click selected it without moving it to
    // the pixel's own location, 32636.
    emit editor->OpacitySlider()->ValueChanged(-1, QVariant(50));
    EXPECT_EQ(editor->Model().opacityStops.at(32768).opacity, 32768);
    EXPECT_EQ(log.Take(), Published(editor->ValueText()));
    // 30 percent of 65536 is 19660.8, which has to be rounded to 19661 and not cut off.
    emit editor->SmoothnessSlider()->ValueChanged(-1, QVariant(30));
    EXPECT_EQ(editor->Model().smoothness, 19661);
    EXPECT_EQ(log.Take(), Published(editor->ValueText()));
}

} // namespace
} // namespace didora
