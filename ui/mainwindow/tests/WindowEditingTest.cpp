// The window's side of editing: a control's change reaches the setting, the
// selected images and the undo stack; undo and redo walk the snapshots; the
// keyboard of the whole program (before view, tools, preset steps, strip
// selection, copy and paste of the setting); and the redraw clock that
// paces the preview's two steps.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "ui/mainwindow/DidoraUI.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/TileRenderer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace didora {
namespace {

using testing::StandaloneWorld;

const int32_t kGlow = FourCC("lmgL");
const int32_t kWood = FourCC("lmwO");
const int32_t kOpacity = FourCC("GLgo"); ///< Glow's opacity, an int
const int32_t kFur = FourCC("lmfU");
const int32_t kFurSpeckle = FourCC("FUsp");

int Counter(const char* name)
{
    return UiUsageCounts().value(QLatin1String(name), 0);
}

ParameterMap& Current()
{
    return GeneralFilter::Instance()->currentParameters;
}

class WindowEditingTest : public testing::WindowTest {
protected:
    static std::unique_ptr<DidoraUI> Prepared() { return testing::PreparedWindow(kGlow); }

    /// A user's edit: the value, then the control's undo request.
    static void Edit(FilterWindow& window, int key, const QVariant& value)
    {
        window.OnUIParameterChanged(key, value);
        window.AddStepToUndoStack();
    }
};

TEST_F(WindowEditingTest, UndoAndRedoWalkTheSnapshotsAndBeepAtTheEnds)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    window->AddStepToUndoStack(); // the starting setting
    ASSERT_EQ(window->UndoStack().size(), 1);

    // Each row: what is done, then the opacity shown, the stack size, the
    // position, and how many undos and redos were counted.
    struct Step {
        const char* what;
        int opacity; ///< -1: an edit to this value; else nothing edited
        char action; ///< 'e' edit, 'u' undo, 'r' redo, 's' step without change
        int expectOpacity;
        int size;
        int position;
        int undos;
        int redos;
    };
    const int start = ParameterValueAsInt(Current(), kOpacity);
    const Step steps[] = {
        {"undo with nothing older beeps", 0, 'u', start, 1, 0, 0, 0},
        {"first edit", 50, 'e', 50, 2, 0, 0, 0},
        {"second edit", 60, 'e', 60, 3, 0, 0, 0},
        {"a step without a change records nothing", 0, 's', 60, 3, 0, 0, 0},
        {"undo", 0, 'u', 50, 3, 1, 1, 0},
        {"undo again", 0, 'u', start, 3, 2, 2, 0},
        {"undo at the oldest beeps", 0, 'u', start, 3, 2, 2, 0},
        {"redo", 0, 'r', 50, 3, 1, 2, 1},
        {"an edit drops what could be redone", 70, 'e', 70, 3, 0, 2, 1},
        {"redo at the newest beeps", 0, 'r', 70, 3, 0, 2, 1},
        {"undo after the new edit", 0, 'u', 50, 3, 1, 3, 1},
    };
    const int undos = Counter("UnDo");
    const int redos = Counter("ReDo");
    for (const Step& s : steps) {
        switch (s.action) {
        case 'e':
            Edit(*window, kOpacity, s.opacity);
            break;
        case 'u':
            window->Undo();
            break;
        case 'r':
            window->Redo();
            break;
        default:
            window->AddStepToUndoStack();
            break;
        }
        EXPECT_EQ(ParameterValueAsInt(Current(), kOpacity), s.expectOpacity) << s.what;
        EXPECT_EQ(window->UndoStack().size(), s.size) << s.what;
        EXPECT_EQ(window->UndoPosition(), s.position) << s.what;
        EXPECT_EQ(Counter("UnDo") - undos, s.undos) << s.what;
        EXPECT_EQ(Counter("ReDo") - redos, s.redos) << s.what;
    }
}

TEST_F(WindowEditingTest, ASettingThatReplacesTheStartingOneIsTheFirstUndoStep)
{
    // A preset named at start replaces the setting the window started with:
    // undoing the first edit goes back to the preset, and no further.
    StandaloneWorld world(1);
    auto window = Prepared();
    window->AddStepToUndoStack(); // the window's own starting setting
    const int start = ParameterValueAsInt(Current(), kOpacity);
    ParameterMap preset = Current();
    SetParameterValue(preset, kOpacity, start == 33 ? 34 : 33);
    const int presetOpacity = ParameterValueAsInt(preset, kOpacity);
    GeneralFilter::Instance()->ApplyParameters(preset);
    window->StartFromCurrentSetting();
    ASSERT_EQ(window->UndoStack().size(), 1);

    Edit(*window, kOpacity, 50);
    window->Undo();
    EXPECT_EQ(ParameterValueAsInt(Current(), kOpacity), presetOpacity);
    window->Undo();
    EXPECT_EQ(ParameterValueAsInt(Current(), kOpacity), presetOpacity) << "nothing is older than the preset";
    EXPECT_EQ(window->UndoStack().size(), 2);
    window->Redo();
    EXPECT_EQ(ParameterValueAsInt(Current(), kOpacity), 50);
}

TEST_F(WindowEditingTest, TheFirstEditMarksTheSettingModifiedAndAnEffectChoiceDoesNot)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    SetParameterValue(Current(), kSettingModifiedCode, false);
    const int modifiedCount = Counter("ParamModified");

    window->OnUIParameterChanged(kFilterModeCode, kWood);
    EXPECT_FALSE(ParameterValueAsBool(Current(), kSettingModifiedCode)) << "choosing an effect is no edit";
    EXPECT_EQ(Counter("ParamModified"), modifiedCount);

    window->OnUIParameterChanged(kFilterModeCode, kGlow);
    window->OnUIParameterChanged(kOpacity, 33);
    EXPECT_TRUE(ParameterValueAsBool(Current(), kSettingModifiedCode));
    EXPECT_EQ(Counter("ParamModified"), modifiedCount + 1);
    window->OnUIParameterChanged(kOpacity, 34);
    EXPECT_EQ(Counter("ParamModified"), modifiedCount + 1) << "later edits are not counted again";
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("modified"))) << window->windowTitle().toStdString();
}

TEST_F(WindowEditingTest, AnEditReachesEverySelectedImage)
{
    StandaloneWorld world(3);
    auto window = Prepared();
    QCoreApplication::processEvents(); // the strip fills on the next turn
    ASSERT_EQ(window->ImageStrip()->count(), 3);
    window->ImageStrip()->SelectAll(true);
    window->OnUIParameterChanged(kOpacity, 21);
    for (int id : world.Host().ImageIds())
        EXPECT_EQ(ParameterValueAsInt(world.Host().ImageParameters(id), kOpacity), 21) << id;

    // Only the current image, then a paste of a copied setting.
    window->ImageStrip()->SelectCurrentOnly();
    window->OnUIParameterChanged(kOpacity, 22);
    int changed = 0;
    for (int id : world.Host().ImageIds())
        changed += ParameterValueAsInt(world.Host().ImageParameters(id), kOpacity) == 22;
    EXPECT_EQ(changed, 1);
}

TEST_F(WindowEditingTest, TheLastUsedSettingIsLoadedOverTheDefaultsAndNoneGivesTheNeutralOne)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    // A last-used setting: Glow with opacity 12, written as the dialog writes it.
    ParameterMap stored = Current();
    SetParameterValue(stored, kOpacity, 12);
    SetParameterValue(stored, kSettingModifiedCode, true);
    QString text;
    {
        QXmlStreamWriter writer(&text);
        ASSERT_TRUE(WritePresetXml(writer, stored, QStringLiteral("Didora"), false));
    }
    struct Case {
        const char* what;
        QString lastUsed;
        int opacity;   ///< afterwards
        bool modified; ///< 'SEmo' afterwards
    };
    const int neutral = ParameterDefault(kOpacity).toInt();
    const Case cases[] = {
        {"a stored setting", text, 12, true},
        {"nothing stored: the neutral setting", QString(), neutral, false},
    };
    for (const Case& c : cases) {
        SetParameterValue(Current(), kOpacity, 99);
        {
            QSettings settings;
            settings.setValue(QStringLiteral("FilterDialog/Didora/last used"), c.lastUsed);
        }
        window->LoadLastSettings(QStringLiteral("Didora"));
        EXPECT_EQ(ParameterValueAsInt(Current(), kOpacity), c.opacity) << c.what;
        EXPECT_EQ(ParameterValueAsBool(Current(), kSettingModifiedCode), c.modified) << c.what;
        EXPECT_EQ(ParameterValueAsInt(Current(), kFilterModeCode), kGlow) << c.what;
    }
}

/// A spin box that remembers the keys it was given.
class KeyRecordingSpinBox : public QSpinBox {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys << event->key();
        QSpinBox::keyPressEvent(event);
    }
};

/// The text a key types without modifiers ("" for keys that type nothing).
QString TypedText(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Space)
        return QStringLiteral(" ");
    if (key == Qt::Key_Comma)
        return QStringLiteral(",");
    if (key == Qt::Key_Period)
        return QStringLiteral(".");
    if (key >= Qt::Key_A && key <= Qt::Key_Z && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar letter(char('a' + (key - Qt::Key_A)));
        return QString(modifiers & Qt::ShiftModifier ? letter.toUpper() : letter);
    }
    return QString();
}

/// A key pressed (and released) on the focus widget, as the keyboard sends it.
bool Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool release = false)
{
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, key, modifiers, TypedText(key, modifiers));
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

/// The Control and Alt keys that reached a widget, pressed ("+") and
/// released ("-").
class ModifierKeyLog : public QObject {
public:
    QStringList keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Control || key == Qt::Key_Alt)
                keys << QStringLiteral("%1%2")
                            .arg(event->type() == QEvent::KeyPress ? "+" : "-")
                            .arg(key == Qt::Key_Control ? "Control" : "Alt");
        }
        return false;
    }
};

TEST_F(WindowEditingTest, KeysOfTheWholeProgramPassTheWindowFirst)
{
    StandaloneWorld world(3);
    auto window = Prepared();
    // Stand-ins for the kinds of focus the keys care about.
    auto* extras = new QWidget(window->SettingsPane());
    auto* column = new QVBoxLayout(extras);
    auto* spin = new KeyRecordingSpinBox;
    auto* edit = new QLineEdit;
    column->addWidget(spin);
    column->addWidget(edit);
    window->resize(1100, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    extras->show();

    const auto focusOn = [](QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return QApplication::focusWidget() == w;
    };
    QWidget* tree = window->Presets().FactoryTree();

    ModifierKeyLog viewKeys;
    window->View()->installEventFilter(&viewKeys);
    const QStringList none;
    const QList<int> noKeys;

    // Each key is pressed and released on the focus widget. The line edit
    // starts each case holding "ab", selected; the spin box's keys and the
    // view's Control and Alt keys are counted per case.
    struct Case {
        const char* what;
        QWidget* focus;
        int key;
        Qt::KeyboardModifiers modifiers;
        int tool;              ///< the tool afterwards, -1 unchanged
        QString text;          ///< the line edit's text afterwards
        QList<int> spinKeys;   ///< the keys the spin box got
        QStringList view;      ///< Control and Alt keys the preview view got
        bool settingCopied;    ///< the setting went to the window's clipboard
        const char* clipboard; ///< the text clipboard afterwards (it starts empty); null: not checked
    };
    ASSERT_TRUE(focusOn(tree));
    Press(tree, Qt::Key_H);
    const QString ab = QStringLiteral("ab");
    const Case cases[] = {
        {"Z picks the zoom tool", tree, Qt::Key_Z, Qt::NoModifier, WindowZoomTool, ab, noKeys, none, false, ""},
        {"H picks the hand", tree, Qt::Key_H, Qt::NoModifier, WindowHandTool, ab, noKeys, none, false, ""},
        {"Shift+Z picks nothing", tree, Qt::Key_Z, Qt::ShiftModifier, -1, ab, noKeys, none, false, ""},
        {"Alt+A picks nothing", tree, Qt::Key_A, Qt::AltModifier, -1, ab, noKeys, none, false, ""},
        {"Z in a text field is typed", edit, Qt::Key_Z, Qt::NoModifier, -1, "z", noKeys, none, false, ""},
        {"Z again", spin, Qt::Key_Z, Qt::NoModifier, WindowZoomTool, ab, noKeys, none, false, ""},
        {"Shift+H picks nothing", tree, Qt::Key_H, Qt::ShiftModifier, -1, ab, noKeys, none, false, ""},
        // Control and Alt reach the preview view from anywhere but a text field.
        {"Control reaches the view",
         tree,
         Qt::Key_Control,
         Qt::ControlModifier,
         -1,
         ab,
         noKeys,
         {"+Control", "-Control"},
         false,
         ""},
        {"Alt reaches the view",
         spin,
         Qt::Key_Alt,
         Qt::AltModifier,
         -1,
         ab,
         {Qt::Key_Alt},
         {"+Alt", "-Alt"},
         false,
         ""},
        {"Control in a text field stays there", edit, Qt::Key_Control, Qt::ControlModifier, -1, ab, noKeys, none, false,
         ""},
        // ',' and '.' step through the presets, but not in a spin box (where
        // ',' is swallowed and '.' is the decimal point) or a line edit.
        {"',' in a spin box is swallowed", spin, Qt::Key_Comma, Qt::NoModifier, -1, ab, noKeys, none, false, ""},
        {"'.' reaches a spin box", spin, Qt::Key_Period, Qt::NoModifier, -1, ab, {Qt::Key_Period}, none, false, ""},
        {"',' is typed in a line edit", edit, Qt::Key_Comma, Qt::NoModifier, -1, ",", noKeys, none, false, ""},
        {"'.' is typed in a line edit", edit, Qt::Key_Period, Qt::NoModifier, -1, ".", noKeys, none, false, ""},
        // Ctrl+C copies the setting, but in a text field the text.
        {"Ctrl+C copies the setting", tree, Qt::Key_C, Qt::ControlModifier, -1, ab, noKeys, none, true, nullptr},
        {"Ctrl+C in a text field copies its text", edit, Qt::Key_C, Qt::ControlModifier, -1, ab, noKeys, none, false,
         "ab"},
    };
    int opacity = 10;
    for (const Case& c : cases) {
        edit->setText(ab);
        edit->selectAll();
        spin->keys.clear();
        viewKeys.keys.clear();
        QApplication::clipboard()->setText(QString());
        SetParameterValue(Current(), kOpacity, ++opacity); // a setting the clipboard does not hold yet
        ASSERT_TRUE(focusOn(c.focus)) << c.what;
        const int before = window->CurrentTool();
        Press(c.focus, c.key, c.modifiers);
        Press(c.focus, c.key, c.modifiers, true);
        EXPECT_EQ(window->CurrentTool(), c.tool < 0 ? before : c.tool) << c.what;
        EXPECT_EQ(edit->text(), c.text) << c.what;
        EXPECT_EQ(spin->keys, c.spinKeys) << c.what;
        EXPECT_EQ(viewKeys.keys, c.view) << c.what;
        EXPECT_EQ(window->ParameterClipboard() == Current(), c.settingCopied) << c.what;
        if (c.clipboard) {
            EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.clipboard)) << c.what;
        }
    }

    // The space bar: the unfiltered picture while held, not in a text field.
    ASSERT_TRUE(focusOn(tree));
    EXPECT_TRUE(Press(tree, Qt::Key_Space) || window->PreviewScene()->isShowOriginal());
    EXPECT_TRUE(window->PreviewScene()->isShowOriginal());
    Press(tree, Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_FALSE(window->PreviewScene()->isShowOriginal());
    ASSERT_TRUE(focusOn(edit));
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_FALSE(window->PreviewScene()->isShowOriginal());
    EXPECT_EQ(edit->text(), QStringLiteral(" ")) << "a space in a text field is typed";
    // Any key ends a before view held by the button.
    window->originalPressed();
    ASSERT_TRUE(window->PreviewScene()->isShowOriginal());
    ASSERT_TRUE(focusOn(tree));
    Press(tree, Qt::Key_X);
    EXPECT_FALSE(window->PreviewScene()->isShowOriginal());

    // Ctrl+A selects every image, Ctrl+D the current one only (not in a
    // line edit).
    QCoreApplication::processEvents();
    ASSERT_EQ(window->ImageStrip()->count(), 3);
    ASSERT_TRUE(focusOn(tree));
    Press(tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window->ImageStrip()->SelectedFileIndexList().size(), 3);
    Press(tree, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(window->ImageStrip()->SelectedFileIndexList().size(), 1);
    ASSERT_TRUE(focusOn(edit));
    Press(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window->ImageStrip()->SelectedFileIndexList().size(), 1);

    // Ctrl+V pastes the copied setting, only in the strip.
    ASSERT_TRUE(focusOn(tree));
    SetParameterValue(Current(), kOpacity, 44);
    Press(tree, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(window->ParameterClipboard(), Current());
    SetParameterValue(Current(), kOpacity, 45);
    window->ImageStrip()->SelectAll(true);
    Press(tree, Qt::Key_V, Qt::ControlModifier);
    const QList<int> ids = world.Host().ImageIds();
    EXPECT_NE(ParameterValueAsInt(world.Host().ImageParameters(ids.last()), kOpacity), 44) << "not outside the strip";
    ASSERT_TRUE(focusOn(window->ImageStrip()));
    Press(window->ImageStrip(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ParameterValueAsInt(world.Host().ImageParameters(ids.last()), kOpacity), 44);
    window->hide();
}

/// A window whose redraw clock is a number the test sets.
class ClockedWindow : public FilterWindow {
public:
    ClockedWindow() : FilterWindow(nullptr) {}
    qint64 now = 0;
    qint64 started = -1; ///< -1: never started
    qint64 SinceViewChange() const override { return started < 0 ? 0 : now - started; }
    void RestartViewClock() override { started = now; }
};

TEST_F(WindowEditingTest, TheRedrawClockPacesTheTwoStepsAndAbortsOncePerBurst)
{
    StandaloneWorld world(1);
    ClockedWindow window;
    QSignalSpy step1(&window, &FilterWindow::FilterStep1);
    QSignalSpy step2(&window, &FilterWindow::FilterStep2);
    QSignalSpy aborts(&window, &FilterWindow::rerunFilterComingSoon);
    QStringList order;
    QObject::connect(&window, &FilterWindow::FilterStep1, [&order] { order << "1"; });
    QObject::connect(&window, &FilterWindow::FilterStep2, [&order] { order << "2"; });

    // Before the first view change the clock reads 0: a content change asks
    // for nothing.
    window.UpdateView();
    window.TriggerRedraw(RedrawTimerTick);
    EXPECT_EQ(step1.size() + step2.size(), 0);

    struct Event {
        qint64 at;
        int reason;
        int step1, step2, aborts; ///< totals afterwards
    };
    const Event events[] = {
        {0, RedrawGeometryChanged, 0, 0, 0},   // the first geometry: no abort (clock read 0)
        {5, RedrawTimerTick, 0, 0, 0},         //
        {10, RedrawTimerTick, 1, 0, 0},        // step 1 after 10 ms
        {20, RedrawTimerTick, 1, 0, 0},        // only once
        {499, RedrawTimerTick, 1, 0, 0},       //
        {500, RedrawTimerTick, 1, 1, 0},       // step 2 after 500 ms of calm
        {600, RedrawGeometryChanged, 1, 1, 1}, // a view change during a pass aborts it
        {605, RedrawGeometryChanged, 1, 1, 1}, // 5 ms later: no second abort
        {610, RedrawTimerTick, 1, 1, 1},       // 5 ms after the last change
        {615, RedrawTimerTick, 2, 1, 1},       //
        {1104, RedrawTimerTick, 2, 1, 1},      // pushed back by the second change
        {1105, RedrawTimerTick, 2, 2, 1},      //
        {3000, RedrawContentChanged, 2, 2, 1}, // a parameter change long after
        {3010, RedrawTimerTick, 3, 3, 1},      // both steps on one tick
    };
    for (const Event& e : events) {
        window.now = e.at;
        window.TriggerRedraw(e.reason);
        EXPECT_EQ(step1.size(), e.step1) << "at " << e.at;
        EXPECT_EQ(step2.size(), e.step2) << "at " << e.at;
        EXPECT_EQ(aborts.size(), e.aborts) << "at " << e.at;
    }
    EXPECT_EQ(order.mid(order.size() - 2), QStringList({"1", "2"})) << "step 1 first on the same tick";
}

TEST_F(WindowEditingTest, APreviewPassEndingSoonIsLetFinishUnderANewValue)
{
    // The last pass took 100 ms; the running one is expected to need half
    // as long again (150 ms) and is let finish when that ends within 500 ms,
    // or when it overran that by less than 500 ms. Once a pass was cancelled
    // for a newer value, the next one is let finish when it ends within
    // twice the delay: a drag does not cancel pass after pass and show
    // nothing.
    struct Case {
        qint64 lastPass, elapsed, within;
        bool afterCancelled, letFinish;
    };
    const Case cases[] = {
        {0, 10, 500, false, false},      // no pass finished yet: nothing to go by
        {0, 10, 500, true, false},       //
        {100, 0, 500, false, true},      // just started, ends well within the delay
        {100, 149, 500, false, true},    //
        {100, 150, 500, false, true},    // overran (a busy machine): near its end still
        {100, 649, 500, false, true},    //
        {100, 650, 500, false, false},   // overran by the whole delay: it may never end soon
        {100, 650, 500, true, false},    // ... even after a cancelled one
        {100, -1, 500, false, false},    // no pass running
        {100, -1, 500, true, false},     //
        {2000, 100, 500, false, false},  // a slow pass far from its end is cancelled
        {2000, 100, 500, true, false},   // ... even in place of a cancelled one
        {2000, 2500, 500, false, true},  // ... but not in its last 500 ms
        {2000, 2499, 500, false, false}, //
        {400, 0, 500, false, false},     // 600 ms expected: more than the delay
        {400, 0, 500, true, true},       // ... but within twice it, after a cancelled one
        {400, 1099, 500, true, true},    // overran by less than the delay
        {400, 1100, 500, true, false},   //
        {666, 0, 500, true, true},       // 999 ms expected
        {668, 0, 500, true, false},      // 1002 ms
        {100, 50, 0, false, false},      // no delay allowed
    };
    for (const Case& c : cases)
        EXPECT_EQ(LetPreviewPassFinish(c.lastPass, c.elapsed, c.within, c.afterCancelled), c.letFinish)
            << c.lastPass << " " << c.elapsed << " " << c.within << " " << c.afterCancelled;
}

/// The window asks no product-improvement question while a test waits.
void StopTheQuestion(FilterWindow& window)
{
    if (auto* question = window.findChild<QTimer*>(QStringLiteral("productImprovementTimer")))
        question->stop();
}

/// A window of `effect` shown with its preview's first picture in (null
/// when it does not come).
std::unique_ptr<DidoraUI> ShownWindow(int32_t effect)
{
    auto window = testing::PreparedWindow(effect);
    StopTheQuestion(*window);
    window->resize(900, 700);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    PreviewTile& full = window->PreviewScene()->Renderer().FullRes();
    if (!QTest::qWaitFor([&] { return full.Result() && !full.ResultInvalid() && !full.IsBusy(); }, 20000))
        return nullptr;
    return window;
}

/// The bytes of a preview pass's result.
QByteArray ResultBytes(const PreviewTile& tile)
{
    const auto image = tile.Result();
    if (!image)
        return QByteArray();
    QByteArray bytes;
    const Rect r = image->Bounds();
    for (int32_t y = r.top; y < r.bottom; ++y)
        bytes.append(reinterpret_cast<const char*>(image->PixelAddress(r.left, y)),
                     static_cast<int>(r.Width() * image->format.samplesPerPixel));
    return bytes;
}

TEST_F(WindowEditingTest, AnIdlePreviewRendersASettingAgainWhereTheEffectKeepsWorkFromIt)
{
    // Animal Fur notes the hair of a setting the first time it renders it
    // and records it the second time, for passes that only recolour it: once
    // the window stands idle it runs that second pass, unseen, and the
    // picture stays the same to the byte. Glow keeps nothing so.
    for (const int32_t effect : {kFur, kGlow}) {
        SCOPED_TRACE(effect == kFur ? "Animal Fur" : "Glow");
        StandaloneWorld world(1);
        auto window = ShownWindow(effect);
        ASSERT_TRUE(window);
        TileRenderer& renderer = window->PreviewScene()->Renderer();
        PreviewTile& full = renderer.FullRes();
        const QByteArray shown = ResultBytes(full);
        int passes = 0;
        bool progress = false;
        QObject::connect(&full, &PreviewTile::passStarted, [&] { ++passes; });
        QObject::connect(&full, &PreviewTile::processDone, [&] { progress = progress || renderer.ShowProgress(); });
        QTest::qWait(700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !full.IsBusy(); }, 20000));
        if (effect == kFur) {
            EXPECT_EQ(passes, 1) << "one pass again, and no more";
            EXPECT_TRUE(renderer.IsRepeat());
            EXPECT_FALSE(GeneralFilter::Instance()->filter->RenderPipelineUint8().KeepsMoreOnRepeat());
        } else {
            EXPECT_EQ(passes, 0);
        }
        EXPECT_FALSE(progress);
        EXPECT_EQ(ResultBytes(full), shown);
        window->close();
    }
}

TEST_F(WindowEditingTest, ASettingChangedWhileTheWindowRendersAgainIsRenderedAtOnce)
{
    // The pass run again gives way to the user's change: it is cancelled,
    // not let finish as a pass of an older value would be.
    StandaloneWorld world(1);
    auto window = ShownWindow(kFur);
    ASSERT_TRUE(window);
    TileRenderer& renderer = window->PreviewScene()->Renderer();
    PreviewTile& full = renderer.FullRes();
    const QByteArray before = ResultBytes(full);
    ASSERT_TRUE(renderer.StartRepeat());
    EXPECT_TRUE(renderer.RepeatRunning());
    EXPECT_FALSE(renderer.ShowProgress());
    bool cancelled = true;
    QObject::connect(&full, &PreviewTile::processDone, [&] { cancelled = cancelled && !renderer.IsRepeat(); });
    Edit(*window, kFurSpeckle, ParameterValueAsInt(Current(), kFurSpeckle) + 40);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !full.IsBusy() && full.PassParameters() == Current() && !full.ResultInvalid(); }, 20000));
    EXPECT_TRUE(cancelled) << "the pass run again ended without a picture";
    EXPECT_FALSE(renderer.IsRepeat());
    EXPECT_NE(ResultBytes(full), before);
    // The change's pass, the second of the hair's setting, recorded it as
    // drawn, in the time the user waited; run again unseen, it leaves out
    // the record's hidden composites, to the same picture, and nothing is
    // left to render again.
    const QByteArray changed = ResultBytes(full);
    ASSERT_TRUE(renderer.StartRepeat());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !full.IsBusy(); }, 20000));
    EXPECT_EQ(ResultBytes(full), changed);
    EXPECT_FALSE(GeneralFilter::Instance()->filter->RenderPipelineUint8().KeepsMoreOnRepeat());
    EXPECT_FALSE(renderer.StartRepeat());
    window->close();
}

TEST_F(WindowEditingTest, OnlyASettingChosenWithoutAHandOnTheMouseOrAHeldKeyIsRenderedAsSettled)
{
    // A pass of a setting the user chose at once (a typed value, an undo
    // step) is told so, and Animal Fur records its hair in it for the coat
    // sliders after it; the values a drag or a held key passes through, and
    // the setting the window opens with, are not.
    StandaloneWorld world(1);
    auto window = ShownWindow(kGlow);
    ASSERT_TRUE(window);
    PreviewTile& full = window->PreviewScene()->Renderer().FullRes();
    EXPECT_FALSE(full.PassSettled()) << "the window's first picture";
    QWidget* target = window.get(); // presses and keys that do nothing there
    const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    const auto key = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Shift, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &event);
    };
    const auto passOfCurrentSettingDone = [&] {
        return QTest::qWaitFor(
            [&] { return !full.IsBusy() && full.PassParameters() == Current() && !full.ResultInvalid(); }, 20000);
    };
    const int start = ParameterValueAsInt(Current(), kOpacity);
    struct Step {
        const char* what;
        std::function<void()> before; ///< input before the edit
        std::function<void()> after;  ///< input after it, before its pass
        bool settled;
    };
    const Step steps[] = {
        {"a typed value", [] {}, [] {}, true},
        {"a drag's value", [&] { mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); },
         [&] { mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton); }, false},
        {"the drag's last value, its pass after the release", [] {},
         [&] { mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }, false},
        {"a value after the release", [] {}, [] {}, true},
        {"a key held down", [&] { key(QEvent::KeyPress, true); }, [] {}, false},
        {"the key let go", [&] { key(QEvent::KeyRelease, false); }, [] {}, true},
        {"a key's single step", [&] { key(QEvent::KeyPress, false); }, [] {}, true},
    };
    int value = start;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        value = value == start + 10 ? start + 20 : start + 10;
        Edit(*window, kOpacity, value);
        s.after();
        ASSERT_TRUE(passOfCurrentSettingDone());
        EXPECT_EQ(full.PassSettled(), s.settled);
    }
    // An undo step, with nothing held.
    window->Undo();
    ASSERT_TRUE(passOfCurrentSettingDone());
    EXPECT_TRUE(full.PassSettled()) << "an undo step";
    window->close();
}

} // namespace
} // namespace didora
