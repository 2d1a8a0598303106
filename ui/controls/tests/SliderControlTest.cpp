// Slider controls: the value curve, the edit box, undo steps, keys, defaults
// and the values a preset may bring.

#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/DoubleSliderControl.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/testing/TestWindowServices.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <set>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace didora {
namespace {

// Exercises the slider controls from the value curve up to whole pages of sliders. Int and Real
// build descriptions, and the tests feed them to controls by pushing values, typing, dragging,
// clicking or emitting slider signals. Emissions are read from a ControlSignalLog, whose Take
// returns the entries so far and empties it. Pushed values must stay silent, whereas user input
// emits a value and, once finished, may add an undo entry. ShownSliderTest adds a visible window
// with a second field, because commits depend on the focus.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// With an integer description the slider's positions are the values themselves, so its travel runs
// from minimum to maximum. A curve of 0 maps linearly, and the default value then has no influence
// on the positions.
SliderDescription Int(double minimum, double maximum, double curve = 0, double defaultValue = 0)
{
    return SliderDescription(QStringLiteral("Amount"), QString(), minimum, maximum, curve, defaultValue, 1.0, true, 0);
}

// A real description spreads its range over 1000 slider positions, so values come back in steps of
// a thousandth of the range, whatever the step of the keys is.
SliderDescription Real(double minimum, double maximum, double curve = 0, double defaultValue = 0, double step = 0.01)
{
    return SliderDescription(QStringLiteral("Ratio"), QString(), minimum, maximum, curve, defaultValue, step, false, 0);
}

// A curve between 0 and 1 puts the default at that fraction of the travel, with a straight line on
// either side of it. Other curve values are treated as linear.
TEST(SliderMappingTest, ValuesAndPositionsFollowTheCurve)
{
    struct Case {
        const char* name;
        SliderDescription description;
        double value;
        int position;           ///< PositionOf(value)
        double valueAtPosition; ///< ValueAt(position)
    };
    // 0.8 in 0..3 is 266.7 thousandths, cut to 266, which reads back as 0.798. With the knee at
    // 0.8 for 200 in 10..999, 105 is halfway up to the knee and gives 400, and 599.5 is halfway
    // beyond it and gives 900. Dividing first would turn 29 of 100 into 28.999..., and the cut
    // would give 28. An empty range must not divide by zero.
    const Case cases[] = {
        {"integer linear", Int(0, 100), 37, 37, 37},
        {"integer bottom end", Int(-100, 100), -100, -100, -100},
        {"integer top end", Int(-100, 100), 100, 100, 100},
        {"integer above the range", Int(0, 100), 150, 100, 100},
        {"integer below the range", Int(10, 90), -4, 10, 10},
        {"integer, exact where a quotient first would fall short", Int(0, 100), 29, 29, 29},
        {"integer, exact with an offset range", Int(-10, 100), 57, 57, 57},
        {"integer knee at the default", Int(1, 100, 0.5, 20), 20, 50, 20},
        {"integer above the knee", Int(1, 100, 0.5, 20), 60, 75, 60},
        {"real linear, quantised", Real(0, 3), 0.8, 266, 0.798},
        {"real bottom end", Real(-50, 50), -50, 0, -50},
        {"real top end", Real(-50, 50), 50, 1000, 50},
        {"real knee", Real(10, 999, 0.8, 200), 200, 800, 200},
        {"real below the knee", Real(10, 999, 0.8, 200), 105, 400, 105},
        {"real above the knee", Real(10, 999, 0.8, 200), 599.5, 900, 599.5},
        {"real half-way knee", Real(0, 100, 0.5, 10), 10, 500, 10},
        {"real lower half", Real(0, 100, 0.5, 10), 5, 250, 5},
        {"real upper half", Real(0, 100, 0.5, 10), 55, 750, 55},
        {"curve above 1 is linear", Real(0, 100, 1.5, 10), 10, 100, 10},
        {"negative curve is linear", Real(0, 100, -0.2, 10), 10, 100, 10},
        {"default outside the range is the minimum", Real(0, 100, 0.5, 300), 0, 0, 0},
        {"empty real range", Real(2, 2), 7, 0, 2},
        {"empty integer range", Int(5, 5), 7, 5, 5},
        {"NaN counts as 0", Real(-10, 10), kNaN, 500, 0},
        {"infinity goes to the top", Real(0, 10, 0.3, 4), kInf, 1000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderControl control(FourCC("TmP1"), c.description);
        EXPECT_EQ(control.PositionOf(c.value), c.position);
        // The position is fed back instead of the value, so the expected number includes the loss
        // from rounding to a position.
        EXPECT_NEAR(control.ValueAt(c.position), c.valueAtPosition, 1e-9);
    }
}

TEST(DoubleSliderControlTest, ConstructorsDescribeARealSlider)
{
    struct Case {
        const char* name;
        // A function for each case, because the cases use different constructors and a widget
        // cannot be copied into a table.
        std::function<DoubleSliderControl*()> make;
        double minimum, maximum, curve, defaultValue;
        const char* stepUpText; ///< the box's text after one Up from the minimum
    };
    // The short constructor takes 0 as the default and moves it into the range: 1 for 1..8, but 0
    // for -50..50. The long one resets a curve outside 0..1 to 0, and replaces a default outside
    // the range by the minimum while keeping the curve.
    const Case cases[] = {
        {"default falls back to the minimum",
         [] { return new DoubleSliderControl(1, QString(), QString(), 1.0, 8.0, 0); }, 1, 8, 0, 1, "1.01"},
        {"default 0 inside the range", [] { return new DoubleSliderControl(1, QString(), QString(), -50, 50, 0); }, -50,
         50, 0, 0, "-49.99"},
        {"curve above 1", [] { return new DoubleSliderControl(1, QString(), QString(), 0, 100, 1.5, 10, 1.0, 0); }, 0,
         100, 0, 10, "1.00"},
        {"curve below 0", [] { return new DoubleSliderControl(1, QString(), QString(), 0, 100, -0.2, 10, 0.5, 0); }, 0,
         100, 0, 10, "0.50"},
        {"default outside", [] { return new DoubleSliderControl(1, QString(), QString(), 0, 10, 0.5, 20, 0.1, 0); }, 0,
         10, 0.5, 0, "0.10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DoubleSliderControl> control(c.make());
        EXPECT_FALSE(control->IsInteger());
        EXPECT_EQ(control->Slider()->minimum(), 0);
        EXPECT_EQ(control->Slider()->maximum(), 1000);
        EXPECT_EQ(control->Minimum(), c.minimum);
        EXPECT_EQ(control->Maximum(), c.maximum);
        EXPECT_EQ(control->Curve(), c.curve);
        EXPECT_EQ(control->DefaultValue(), c.defaultValue);
        // Starting at the minimum makes the text after one Up equal to minimum plus step, which
        // reveals the step: 1 and 0.01 give 1.01.
        control->SetValueWithKey(1, c.minimum);
        QTest::keyClick(control->EditBox(), Qt::Key_Up);
        EXPECT_EQ(control->EditBox()->text(), QString::fromLatin1(c.stepUpText));
    }
}

/// A slider control shown in a window, with its emissions logged.
class ShownSliderTest : public ::testing::Test {
protected:
    // Takes ownership of the control, which also becomes a child of the window; TearDown has to
    // undo that double hold. The log is attached last, so it holds nothing from the construction.
    void Show(SliderControl* control)
    {
        slider.reset(control);
        window.reset(new QWidget);
        auto* column = new QVBoxLayout(window.get());
        other = new QLineEdit;
        column->addWidget(control);
        column->addWidget(other);
        window->resize(300, 100);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Widgets get the keyboard focus only in the active window, and both typing and committing
        // depend on the focus.
        QApplication::setActiveWindow(window.get());
        log.reset(new ControlSignalLog(control));
    }
    // The slider is taken out of the window first, because the window deletes its children and the
    // unique_ptr would then delete the slider again. The null checks allow a second call, which
    // happens when a test has already called it between its cases.
    void TearDown() override
    {
        log.reset();
        if (window && slider)
            slider->setParent(nullptr);
        window.reset();
        slider.reset();
    }
    /// Types into the edit box, as a user does after clicking into it.
    void Type(const QString& keys)
    {
        SliderEditBox* box = slider->EditBox();
        box->setFocus(Qt::MouseFocusReason);
        // Selects the old text, so the typed keys replace it instead of being added to it.
        box->selectAll();
        QTest::keyClicks(box, keys);
    }
    /// Leaves the edit box by giving the other field the focus.
    void Leave() { other->setFocus(Qt::TabFocusReason); }

    // The fraction runs along the slider's width at half its height. A move names no changed
    // button, only the held ones, while a press or release names the left button, as Qt does for
    // real events.
    void MouseOnSlider(QEvent::Type type, double fraction, Qt::MouseButtons buttons)
    {
        CustomSlider* s = slider->Slider();
        const QPoint at(static_cast<int>(s->width() * fraction), s->height() / 2);
        QMouseEvent event(type, at, s->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(s, &event);
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<SliderControl> slider;
    QLineEdit* other = nullptr;
    std::unique_ptr<ControlSignalLog> log;
};

// While typing, the slider follows the text but nothing is emitted. Return or the loss of focus
// then clamps the number, rewrites the box and reports the value with one undo entry.
TEST_F(ShownSliderTest, TheEditBoxCommitsOnReturnOrWhenItLosesFocus)
{
    struct Case {
        const char* name;
        SliderDescription description;
        double start;
        QString typed;
        int positionWhileTyping; ///< -1: not checked
        QStringList emitted;     ///< on Return (typed last) or on leaving the box
        QString shown;           ///< afterwards
        int position;
    };
    // An emptied box or a lone minus sign counts as 0 for the slider while typing, but on leaving,
    // the old value comes back and is reported. Keys the box refuses are dropped, so 2.555 becomes
    // 2.55 and 4x2 becomes 42. Retyping 42 over 42, or 3.00 over 3.001, changes too little to be
    // reported.
    const Case cases[] = {
        {"integer", Int(0, 100), 10, QStringLiteral("57\r"), 57, {"int 57", "undo"}, "57", 57},
        {"real", Real(0, 10), 1, QStringLiteral("2.5"), 250, {"double 2.5", "undo"}, "2.50", 250},
        {"below the range commits the minimum", Int(1, 100), 10, QStringLiteral("0"), 1, {"int 1", "undo"}, "1", 1},
        {"an emptied box reverts and reports the old value",
         Int(0, 100),
         30,
         QStringLiteral("\b"),
         0,
         {"int 30", "undo"},
         "30",
         30},
        {"an emptied real box reverts", Real(0, 10), 4, QStringLiteral("\b"), 0, {"double 4", "undo"}, "4.00", 400},
        // A number beyond an end shows that end, in both kinds of box; the
        // minus sign can be typed where the range holds no negative numbers.
        {"integer above the maximum", Int(0, 100), 10, QStringLiteral("99999"), 100, {"int 100", "undo"}, "100", 100},
        {"integer below a minimum of 0", Int(0, 100), 10, QStringLiteral("-99999"), 0, {"int 0", "undo"}, "0", 0},
        {"integer below a negative minimum",
         Int(-50, 50),
         10,
         QStringLiteral("-99999"),
         -50,
         {"int -50", "undo"},
         "-50",
         -50},
        {"integer beyond 32 bits",
         Int(0, 100),
         10,
         QStringLiteral("99999999999"),
         100,
         {"int 100", "undo"},
         "100",
         100},
        {"real above the maximum", Real(0, 10), 3, QStringLiteral("12"), 1000, {"double 10", "undo"}, "10.00", 1000},
        {"real far above the maximum",
         Real(0, 10),
         3,
         QStringLiteral("99999.5"),
         1000,
         {"double 10", "undo"},
         "10.00",
         1000},
        {"real below a minimum of 0", Real(0, 10), 3, QStringLiteral("-99999"), 0, {"double 0", "undo"}, "0.00", 0},
        {"real below a positive minimum",
         Real(2.5, 10),
         3,
         QStringLiteral("-4.25"),
         0,
         {"double 2.5", "undo"},
         "2.50",
         0},
        {"a lone minus sign reverts", Int(0, 100), 30, QStringLiteral("-"), 0, {"int 30", "undo"}, "30", 30},
        {"a third decimal cannot be typed",
         Real(0, 10),
         3,
         QStringLiteral("2.555"),
         255,
         {"double 2.55", "undo"},
         "2.55",
         255},
        {"letters cannot be typed", Int(0, 100), 30, QStringLiteral("4x2"), 42, {"int 42", "undo"}, "42", 42},
        {"the same value again reports nothing", Int(0, 100), 42, QStringLiteral("42"), 42, {}, "42", 42},
        {"a real change under 0.01 reports nothing", Real(0, 10), 3.001, QStringLiteral("3.00"), 300, {}, "3.00", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(new SliderControl(FourCC("TeB1"), c.description));
        // The log is already attached, so the later check for an empty log also covers this push.
        slider->SetValueWithKey(FourCC("TeB1"), c.start);
        Type(c.typed);
        if (c.positionWhileTyping >= 0) {
            EXPECT_EQ(slider->Slider()->value(), c.positionWhileTyping) << "the slider follows the typing";
        }
        // Return commits at once and keeps the focus; anything else waits
        // for the box to lose the focus.
        const bool returned = c.typed.endsWith(QLatin1Char('\r'));
        if (returned) {
            EXPECT_EQ(log->Take(), c.emitted) << "Return commits";
            EXPECT_TRUE(slider->EditBox()->hasFocus());
        } else {
            EXPECT_TRUE(log->Take().isEmpty()) << "nothing before the box loses focus";
        }
        Leave();
        // After Return the value is already committed, and leaving the box must not report it a
        // second time.
        EXPECT_EQ(log->Take(), returned ? QStringList() : c.emitted);
        EXPECT_EQ(slider->EditBox()->text(), c.shown);
        EXPECT_EQ(slider->Slider()->value(), c.position);
        // The framework tears down only once at the end of the test, so each case clears its own
        // window, slider and log before the next Show.
        TearDown();
    }
}

TEST_F(ShownSliderTest, TextThatIsNoNumberPutsTheSliderBack)
{
    Show(new SliderControl(FourCC("TeB2"), Int(0, 100)));
    slider->SetValueWithKey(FourCC("TeB2"), 64);
    slider->EditBox()->setFocus(Qt::MouseFocusReason);
    slider->EditBox()->setText(QStringLiteral("abc")); // as if pasted past the validator
    EXPECT_EQ(slider->Slider()->value(), 0) << "no number moves the slider to 0";
    Leave();
    // The slider already stands at 0, so the old 64 has to come from a value kept apart from the
    // slider's position. It is reported although nothing has changed in the end.
    EXPECT_EQ(log->Take(), (QStringList{"int 64", "undo"}));
    EXPECT_EQ(slider->EditBox()->text(), QStringLiteral("64"));
    EXPECT_EQ(slider->Slider()->value(), 64);
}

// A key press changes the value, clamps it and emits it at once with its own undo entry, without
// waiting for the focus to leave.
TEST_F(ShownSliderTest, ArrowAndPageKeysStepAndEachStepIsOneUndoStep)
{
    struct Case {
        const char* name;
        SliderDescription description;
        double start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList emitted;
    };
    // The step is replaced after construction, as the helpers fix it at 1 for integers and 0.01 is
    // only the default for reals.
    SliderDescription stepped = Real(0, 10);
    stepped.step = 0.25;
    SliderDescription intStep = Int(0, 100);
    intStep.step = 2.5; // rounds half up to 3
    // Shift or a page key multiplies the step by ten, and both together still give ten, so 50
    // becomes 60. A page down from 1 with step 0.25 would reach -1.5 and stops at 0. Up at the top
    // emits 100 again, unlike retyping the same number.
    const Case cases[] = {
        {"up", Int(0, 100), 50, Qt::Key_Up, Qt::NoModifier, {"int 51", "undo"}},
        {"shift up steps ten times", Int(0, 100), 50, Qt::Key_Up, Qt::ShiftModifier, {"int 60", "undo"}},
        {"down", stepped, 5, Qt::Key_Down, Qt::NoModifier, {"double 4.75", "undo"}},
        {"page down steps ten times", stepped, 5, Qt::Key_PageDown, Qt::NoModifier, {"double 2.5", "undo"}},
        {"page up with shift is still ten", Int(0, 100), 50, Qt::Key_PageUp, Qt::ShiftModifier, {"int 60", "undo"}},
        {"up at the top reports the top again", Int(0, 100), 100, Qt::Key_Up, Qt::NoModifier, {"int 100", "undo"}},
        {"integer step rounds half up", intStep, 50, Qt::Key_Up, Qt::NoModifier, {"int 53", "undo"}},
        {"down past the bottom stops there", stepped, 1, Qt::Key_PageDown, Qt::NoModifier, {"double 0", "undo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(new SliderControl(FourCC("TeB3"), c.description));
        slider->SetValueWithKey(FourCC("TeB3"), c.start);
        slider->EditBox()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(slider->EditBox(), c.key, c.modifiers);
        EXPECT_EQ(log->Take(), c.emitted);
        // The position is computed from the text in the box, so box and slider cannot drift apart
        // unnoticed.
        EXPECT_EQ(slider->Slider()->value(), slider->PositionOf(slider->EditBox()->text().toDouble()));
        TearDown();
    }
}

/// Records the key presses that reach it.
class KeyRecorder : public QWidget {
public:
    QStringList keys;

protected:
    // Modifier presses are skipped so that Ctrl+Z leaves one entry and not two. A held key's
    // repeats are marked, which keeps them apart from first presses.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta)
            return; // the modifier's own press
        keys << QKeySequence(event->key() | event->modifiers()).toString() +
                    (event->isAutoRepeat() ? QStringLiteral(" repeat") : QString());
        // Accepting the event ends its way up here, so each press is recorded once.
        event->accept();
    }
};

/// Where the track of each slider ends, in `area`'s coordinates.
std::set<int> TrackEnds(const std::vector<SliderControl*>& sliders, const QWidget* area)
{
    // Tracks that end at the same x collapse into one entry, so a size of 1 means that they are
    // all lined up.
    std::set<int> ends;
    for (const SliderControl* slider : sliders) {
        // Hidden sliders are left out, since they take no part in the layout and may still hold an
        // old geometry.
        if (slider->isVisibleTo(area))
            ends.insert(slider->Slider()->mapTo(area, QPoint(slider->Slider()->width(), 0)).x());
    }
    return ends;
}

// Sliders on one page share the box width of the widest visible one. As all controls have the same
// overall width, equal boxes make the tracks end at one line, and the line moves when a slider is
// hidden, shown or given a new range.
TEST(SliderAlignmentTest, TracksOnOnePageEndAtOneLineWhateverTheirValuesText)
{
    TabWidget page;
    page.resize(320, 600);
    std::vector<SliderControl*> sliders = {
        new IntSliderControl(FourCC("TaI0"), QStringLiteral("Whole"), QString(), 0, 100, 0),
        new DoubleSliderControl(FourCC("TaR0"), QStringLiteral("Two decimals"), QString(), 0.0, 100.0, 0),
        new IntSliderControl(FourCC("TaI1"), QStringLiteral("Beside"), QString(), -50, 50, 60),
    };
    for (SliderControl* slider : sliders) {
        // With equal widths for all controls, only the width of the edit box can move the end of a
        // track.
        slider->setFixedWidth(260);
        page.ControlColumn()->addWidget(slider);
    }
    // A slider inside a group of the page lines up too.
    auto* group = new QWidget;
    auto* groupColumn = new QVBoxLayout(group);
    // Without margins the slider in the group starts at the same x as those outside it, so any
    // difference comes from its box.
    groupColumn->setContentsMargins(0, 0, 0, 0);
    sliders.push_back(new IntSliderControl(FourCC("TaI2"), QStringLiteral("In a group"), QString(), 0, 10, 0));
    sliders.back()->setFixedWidth(260);
    groupColumn->addWidget(sliders.back());
    page.ControlColumn()->addWidget(group);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Lets pending layout events run before anything is measured; the same is needed after each
    // change further down.
    QCoreApplication::processEvents();

    const QWidget* inner = page.widget();
    // Kept as the reference for the later steps: tracks must end further right with the real
    // slider hidden, and further left once a wider range arrives.
    const std::set<int> ends = TrackEnds(sliders, inner);
    EXPECT_EQ(ends.size(), 1u) << *ends.begin() << " .. " << *ends.rbegin();
    for (SliderControl* slider : sliders) {
        // The real slider with its two decimals needs the widest box here, so its width becomes
        // the width of all of them.
        EXPECT_EQ(slider->EditBox()->width(), sliders[1]->EditBox()->RangeWidth());
        // Every value still fits its box.
        EXPECT_GE(slider->EditBox()->width(), slider->EditBox()->RangeWidth());
    }
    // The real box needs more room than the whole ones: without the line
    // up, its track would end short of theirs.
    EXPECT_GT(sliders[1]->EditBox()->RangeWidth(), sliders[0]->EditBox()->RangeWidth());

    // With the real slider hidden the whole ones take their own width back.
    sliders[1]->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(TrackEnds(sliders, inner).size(), 1u);
    EXPECT_EQ(sliders[0]->EditBox()->width(), sliders[0]->EditBox()->RangeWidth());
    EXPECT_GT(*TrackEnds(sliders, inner).begin(), *ends.begin());

    // A new range (as a scaling-mode switch brings) that needs a wider box
    // moves every track end with it.
    sliders[2]->ApplyDescription(Real(0, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(TrackEnds(sliders, inner).size(), 1u);
    EXPECT_EQ(sliders[0]->EditBox()->width(), sliders[2]->EditBox()->RangeWidth());
    EXPECT_LT(*TrackEnds(sliders, inner).begin(), *ends.begin());

    // A slider that comes back joins the line now in force, which the third slider's wider box
    // sets, and does not return to its former width.
    sliders[1]->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(TrackEnds(sliders, inner).size(), 1u);
}

// The sharing of box widths comes from the page. In a plain window the integer slider keeps its
// narrower box, and the two tracks may end at different places.
TEST(SliderAlignmentTest, ASliderOffAnyPageKeepsItsOwnBox)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* whole = new IntSliderControl(FourCC("TaI3"), QStringLiteral("Whole"), QString(), 0, 100, 0);
    auto* real = new DoubleSliderControl(FourCC("TaR1"), QStringLiteral("Real"), QString(), 0.0, 100.0, 0);
    column->addWidget(whole);
    column->addWidget(real);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_LT(whole->EditBox()->width(), real->EditBox()->width());
}

// A first press of these keys is passed on, so the window above can undo or redo for the whole
// dialog instead of the line edit handling its own text.
TEST(SliderEditBoxKeysTest, UndoRedoAndSpaceGoToTheWidgetsAboveTheControl)
{
    KeyRecorder above;
    auto* column = new QVBoxLayout(&above);
    auto* control = new SliderControl(FourCC("TeB4"), Int(0, 1000));
    column->addWidget(control);
    above.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&above));
    control->SetValueWithKey(FourCC("TeB4"), 12);
    SliderEditBox* box = control->EditBox();
    box->setFocus();

    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(above.keys, (QStringList{"Ctrl+Z", "Ctrl+Shift+Y", "Space"}));
    EXPECT_EQ(box->text(), QStringLiteral("12")) << "the line edit did not act on them";

    // A held key's repeats are the line edit's own: a repeated Ctrl+Z undoes
    // the typing.
    above.keys.clear();
    // Removes any selection and puts the cursor at the end, so the 4 is added and 12 becomes 124.
    box->deselect();
    box->end(false);
    QTest::keyClicks(box, QStringLiteral("4"));
    EXPECT_EQ(box->text(), QStringLiteral("124"));
    // The last argument marks the event as an automatic repeat, which the box keeps for itself
    // instead of passing it on.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(box, &repeat);
    EXPECT_TRUE(above.keys.isEmpty());
    EXPECT_EQ(box->text(), QStringLiteral("12"));
}

// The edit box acts as an event filter for other widgets too. It swallows the shortcut override,
// the event by which a focused line edit would claim Ctrl+Z, and lets everything else through.
TEST(SliderEditBoxShortcutTest, ShortcutsWinOverTheFocusedWidgetAndOtherEventsPassUntouched)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("text"));
    auto* control = new SliderControl(FourCC("TeB5"), Int(0, 100));
    column->addWidget(field);
    column->addWidget(control);
    int triggered = 0;
    QAction undo(&window);
    undo.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The shortcut fires only while its window is active, hence the activation further down.
    undo.setShortcutContext(Qt::WindowShortcut);
    window.addAction(&undo);
    QObject::connect(&undo, &QAction::triggered, [&triggered]() { ++triggered; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    field->setFocus();

    // A line edit claims Ctrl+Z for itself; with a slider in the dialog the
    // dialog's shortcut wins.
    field->setText(QStringLiteral("changed"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1);
    // The text stays as it was, so the key press went to the action alone and not to the field as
    // well.
    EXPECT_EQ(field->text(), QStringLiteral("changed"));

    struct Case {
        QEvent::Type type;
        bool filtered;
    };
    const Case cases[] = {{QEvent::ShortcutOverride, true},
                          {QEvent::KeyPress, false},
                          {QEvent::Paint, false},
                          {QEvent::MouseMove, false},
                          {QEvent::Wheel, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<QEvent> event;
        // Each event type is built as its own Qt class, since a filter may cast the event
        // according to its type.
        switch (c.type) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            event.reset(new QKeyEvent(c.type, Qt::Key_A, Qt::NoModifier));
            break;
        case QEvent::Paint:
            event.reset(new QPaintEvent(QRect(0, 0, 4, 4)));
            break;
        case QEvent::MouseMove:
            event.reset(new QMouseEvent(c.type, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier));
            break;
        default:
            event.reset(new QWheelEvent(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton,
                                        Qt::NoModifier, Qt::NoScrollPhase, false));
            break;
        }
        // Accepted beforehand, so that a later ignored state can only come from the filter.
        event->accept();
        // Calls the filter directly through QObject, where eventFilter is public, to see its
        // return value without a real delivery.
        QObject* filter = control->EditBox();
        EXPECT_EQ(filter->eventFilter(field, event.get()), c.filtered);
        EXPECT_EQ(event->isAccepted(), !c.filtered) << "only a shortcut override is marked ignored";
    }
}

// The press already moves the handle, so a press and two moves give three values. The undo entry
// waits for the release, which makes the whole drag one step.
TEST_F(ShownSliderTest, ADragEmitsEveryPositionAndOneUndoStepOnRelease)
{
    Show(new SliderControl(FourCC("TuD1"), Int(0, 100)));
    slider->SetValueWithKey(FourCC("TuD1"), 0);
    MouseOnSlider(QEvent::MouseButtonPress, 0.2, Qt::LeftButton);
    MouseOnSlider(QEvent::MouseMove, 0.5, Qt::LeftButton);
    MouseOnSlider(QEvent::MouseMove, 0.8, Qt::LeftButton);
    const QStringList duringDrag = log->Take();
    ASSERT_EQ(duringDrag.size(), 3) << duringDrag.join(", ").toStdString();
    EXPECT_FALSE(duringDrag.contains(QStringLiteral("undo")));
    const int released = slider->Slider()->value();
    EXPECT_EQ(duringDrag.last(), QStringLiteral("int %1").arg(released));
    // Only a lower bound, because the exact position at 80 percent of the width depends on how the
    // handle's size is taken into account.
    EXPECT_GT(released, 70);
    MouseOnSlider(QEvent::MouseButtonRelease, 0.8, Qt::NoButton);
    EXPECT_EQ(log->Take(), QStringList{"undo"});
    // The release moves the reference, so the next drag is measured from here and not from the
    // value before this one.
    EXPECT_EQ(slider->UndoReference(), released);
    EXPECT_TRUE(slider->EditBox()->hasFocus()) << "typing can replace the value at once";
    EXPECT_EQ(slider->EditBox()->selectedText(), QString::number(released));
}

// A release compares the slider's position with the reference and records a step only if the
// distance exceeds a fiftieth of the travel.
TEST(SliderUndoTest, ReleasesRecordAStepOnlyForMovesBeyondAFiftiethOfTheRange)
{
    struct Case {
        const char* name;
        SliderDescription description;
        double pushed;  ///< the value the window shows first
        int releasedAt; ///< slider position at the release
        bool step;
    };
    // For 0..100 the limit is 2 positions, so 52 records nothing and 53 does. A real slider has
    // 1000 positions and a limit of 20, so 520 is too little and 479, which is 21 away, is enough.
    // For 0..10 the limit is below one position, so any move counts.
    const Case cases[] = {
        {"integer 0..100, 2 positions", Int(0, 100), 50, 52, false},
        {"integer 0..100, 3 positions", Int(0, 100), 50, 53, true},
        {"integer 0..100, 2 positions down", Int(0, 100), 50, 48, false},
        {"integer 0..10 records any move", Int(0, 10), 5, 6, true},
        {"integer 0..10 does not record no move", Int(0, 10), 5, 5, false},
        {"real, 20 of 1000 positions", Real(0, 1), 0.5, 520, false},
        {"real, 21 of 1000 positions", Real(0, 1), 0.5, 479, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderControl control(FourCC("TuD2"), c.description);
        control.SetValueWithKey(FourCC("TuD2"), c.pushed);
        ControlSignalLog log(&control);
        control.Slider()->setValue(c.releasedAt);
        // Drops the value emitted by the move, leaving only what the release adds.
        log.Take();
        // setValue and this signal stand in for a drag, which lets the case pick exact positions
        // without any pixel arithmetic.
        emit control.Slider()->mouseWasReleased();
        EXPECT_EQ(log.Take(), c.step ? QStringList{"undo"} : QStringList{});
        // A value pushed by the window afterwards (an undo, a preset) is
        // where the next move is measured from: the same release there
        // again records as the first one did.
        control.SetValueWithKey(FourCC("TuD2"), c.pushed);
        EXPECT_EQ(control.UndoReference(), control.Slider()->value());
        control.Slider()->setValue(c.releasedAt);
        log.Take();
        emit control.Slider()->mouseWasReleased();
        EXPECT_EQ(log.Take(), c.step ? QStringList{"undo"} : QStringList{});
    }

    // Where a second control shows the key, the window pushes every move back
    // to both: the move is still measured from where it started.
    SliderControl echoed(FourCC("TuD2"), Int(0, 100));
    echoed.SetValueWithKey(FourCC("TuD2"), 50);
    // Feeds each emitted value straight back into the same control, like a window that pushes a
    // change to every control of the key.
    QObject::connect(&echoed, &ParameterControl::ValueChanged, &echoed, &SliderControl::SetValueWithKey);
    ControlSignalLog log(&echoed);
    echoed.Slider()->setValue(60);
    // The echo of the control's own move must not shift the reference. Had it moved to 60, the
    // release would measure a distance of 0 and the undo step would be lost.
    EXPECT_EQ(echoed.UndoReference(), 50);
    log.Take();
    emit echoed.Slider()->mouseWasReleased();
    EXPECT_EQ(log.Take(), QStringList{"undo"});
}

class SliderDefaultTest : public ::testing::Test {
protected:
    // Registers the default once for the whole suite. The second key is left unregistered here, so
    // that the fallback applies to it.
    static void SetUpTestSuite()
    {
        RegisterParameter(kRegistered, kTypeDouble, 0.8, QStringLiteral("Test ratio"), FourCC("lmTT"), true);
    }
    static constexpr int kRegistered = FourCC("TfD1");
    static constexpr int kUnknown = FourCC("TfD2");
};

TEST_F(SliderDefaultTest, ADoubleClickRestoresTheDefaultAsTheSliderCanShowIt)
{
    struct Case {
        const char* name;
        int key;
        SliderDescription description;
        double fallback;  ///< SetDefaultValue, NaN: not called
        bool onTheSlider; ///< double click on the slider, else on the control
        QStringList emitted;
        QString shown;
    };
    // The registered 0.8 wins even when a fallback of 2 is set, and comes out as 0.798 because it
    // passes through position 266 of 1000. A fallback of 420 is clamped to 100, and without any
    // fallback the description's own default is used.
    const Case cases[] = {
        {"the registry's default, quantised", kRegistered, Real(0, 3), kNaN, true, {"double 0.798"}, "0.80"},
        {"the registry's default from the control", kRegistered, Real(0, 3), 2, false, {"double 0.798"}, "0.80"},
        {"the fallback of an unknown key", kUnknown, Int(0, 100), 42, true, {"int 42"}, "42"},
        {"the fallback clamped", kUnknown, Int(0, 100), 420, false, {"int 100"}, "100"},
        {"the description's default until set", kUnknown, Int(0, 100, 0.5, 30), kNaN, true, {"int 30"}, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderControl control(c.key, c.description);
        if (!std::isnan(c.fallback))
            control.SetDefaultValue(c.fallback);
        // Starts at the maximum, away from every expected default, so a double click that did
        // nothing would be noticed.
        control.SetValueWithKey(c.key, c.description.maximum);
        ControlSignalLog log(&control);
        if (c.onTheSlider) {
            QTest::mouseDClick(control.Slider(), Qt::LeftButton);
        } else {
            // Sent to the control itself and not to its slider, which shows that the area around
            // the slider restores the default as well.
            QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&control, &event);
        }
        // The press of a double click on the slider moves the handle first,
        // and the release that ends it may record an undo step.
        QStringList emitted = log.Take();
        emitted.removeAll(QStringLiteral("undo"));
        // Guards the calls to last(), which need a list that is not empty.
        ASSERT_FALSE(emitted.isEmpty());
        // Only the last value counts, since the press before it may have moved the handle and
        // emitted a value of its own.
        EXPECT_EQ(emitted.last(), c.emitted.last());
        EXPECT_EQ(control.EditBox()->text(), c.shown);
    }
}

TEST(SliderWheelTest, TheWheelIsLeftToTheSurroundingPage)
{
    // An ignored wheel event travels on to the parents, up to the page that
    // scrolls.
    SliderControl control(FourCC("TwH1"), Int(0, 100));
    control.SetValueWithKey(FourCC("TwH1"), 50);
    ControlSignalLog log(&control);
    // Both the slider and the control around it must pass the wheel on; if either one accepted it,
    // the page would stop scrolling there.
    for (QWidget* receiver : {static_cast<QWidget*>(control.Slider()), static_cast<QWidget*>(&control)}) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &wheel);
        EXPECT_FALSE(wheel.isAccepted());
    }
    EXPECT_EQ(control.Slider()->value(), 50);
    EXPECT_TRUE(log.Entries().isEmpty());
}

TEST(SliderCentreMarkTest, OnlyASymmetricRangeShowsTheCentreMark)
{
    // The mark belongs to ranges with 0 in the middle, so -100..100 has it and 0..100 does not.
    for (const auto& [description, marked] : {std::pair{Int(-100, 100), true}, std::pair{Int(0, 100), false}}) {
        SliderControl control(FourCC("TcM1"), description);
        control.resize(240, 40);
        control.show();
        CustomSlider* s = control.Slider();
        const QImage image = s->grab().toImage();
        // Samples one pixel near the upper edge, just left of the middle, where the black mark is
        // drawn. The position depends on how the slider paints itself and has to follow any change
        // there.
        const QColor mark = image.pixelColor(image.width() / 2 - 1, 4);
        EXPECT_EQ(mark == QColor(Qt::black), marked) << mark.name().toStdString();
    }
}

/// Values a preset or the settings store may bring: the slider shows the
/// nearest end, the window's setting keeps what it holds, nothing is emitted.
TEST(SliderBadInputTest, OutsideValuesAreShownAtTheNearestEndWithoutAnyEmission)
{
    struct Kind {
        const char* name;
        std::function<SliderControl*(int key)> make;
    };
    const Kind kinds[] = {
        {"integer", [](int key) { return new SliderControl(key, Int(10, 90)); }},
        {"real", [](int key) { return new SliderControl(key, Real(10, 90, 0.5, 30)); }},
    };
    // The handle and the box are checked apart, because the box may show a number that the handle
    // cannot reach.
    struct Value {
        const char* name;
        QVariant value;
        bool top;     ///< the handle at the top end, else at the bottom
        double shown; ///< the edit box's number
    };
    // Numbers that cannot be shown are shown at the nearest end; whatever
    // converts to 0 shows 0, as a pushed value is shown unclamped.
    const Value values[] = {
        {"NaN", kNaN, false, 10},
        {"+inf", kInf, true, 90},
        {"-inf", -kInf, false, 10},
        {"+1e300", 1e300, true, 90},
        {"-1e300", -1e300, false, 10},
        {"empty text", QString(), false, 0},
        {"text that is no number", QStringLiteral("lots"), false, 0},
        {"a list", QStringList{QStringLiteral("1"), QStringLiteral("2")}, false, 0},
        {"a point", QPoint(400, 400), false, 0},
        {"an invalid variant", QVariant(), false, 0},
    };
    for (const Kind& kind : kinds) {
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(kind.name) + ", " + v.name);
            TestWindowServices window;
            const int key = FourCC("TbI1");
            std::unique_ptr<SliderControl> control(kind.make(key));
            window.RegisterParameterControl(control.get(), ControlBinding::Beside);
            ControlSignalLog log(control.get());
            window.Push(key, v.value);
            // Asks the slider for its own ends, as the integer one runs from 10 to 90 and the real
            // one from 0 to 1000.
            EXPECT_EQ(control->Slider()->value(), v.top ? control->Slider()->maximum() : control->Slider()->minimum());
            EXPECT_DOUBLE_EQ(control->EditBox()->text().toDouble(), v.shown);
            EXPECT_TRUE(log.Entries().isEmpty());
            EXPECT_EQ(window.undoSteps, 0);
            const QVariant kept = window.parameters.value(key);
            // NaN does not equal itself, so a plain comparison would fail for it although the
            // setting was kept; that case is checked on its own.
            EXPECT_TRUE(kept == v.value || (std::isnan(kept.toDouble()) && std::isnan(v.value.toDouble())))
                << "the setting keeps its value";
        }
    }
}

// The handle stops at 100 while the box tells the true 150, so the user can see what the setting
// holds. The multi-mode slider differs here: it clamps the shown number too.
TEST(SliderPushedValueTest, AValueWithinIntegerRangeIsShownUnclamped)
{
    SliderControl control(FourCC("TpV1"), Int(0, 100));
    ControlSignalLog log(&control);
    control.SetValueWithKey(FourCC("TpV1"), 150);
    EXPECT_EQ(control.Slider()->value(), 100);
    EXPECT_EQ(control.EditBox()->text(), QStringLiteral("150"));
    control.SetValueWithKey(FourCC("TpV1"), 40.5);
    EXPECT_EQ(control.EditBox()->text(), QStringLiteral("41")) << "rounded half up";
    EXPECT_TRUE(log.Entries().isEmpty());
}

} // namespace
} // namespace didora
