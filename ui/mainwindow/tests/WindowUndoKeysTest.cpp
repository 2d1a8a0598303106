// Undo and redo as a user meets them: real mouse and key input through the
// window system (a slider dragged, a value typed, a check box clicked, the
// neutral and last used settings), then Ctrl+Z and Ctrl+Y wherever the focus
// went. The controls are the library's own, on a stand-in panel over Brick
// Wall's parameters.

#include "ui/mainwindow/DidoraUI.h"

#include "effects/BrickWall/BrickWallParameters.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/DoubleSliderControl.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace didora {
namespace {

using testing::StandaloneWorld;

// The same code registers the panel in SetUp and prepares the window in the test; if the two
// differed, the window would not be built with the controls below.
const int32_t kBrickWall = FourCC("lmbW");

/// Brick Wall's mortar thickness, aspect ratio and flat mortar on one page.
class BrickControlsPanel : public EffectPanel {
public:
    using EffectPanel::EffectPanel;
    // Builds the three controls and leaves each in a static pointer, so that the test can reach
    // them once the window has made its panel.
    void CreateControls() override
    {
        TabWidget* page = Window()->AddTab(QStringLiteral("Basic"), ControlPane());
        // The range of 1 to 100 leaves room for the drag, which has to end above 40 from a
        // starting value of 20.
        mortar =
            new IntSliderControl(brickwall::kMortarThickness, QStringLiteral("Mortar Thickness"), QString(), 1, 100, 0);
        aspect = new DoubleSliderControl(brickwall::kAspectRatio, QStringLiteral("Aspect Ratio"), QString(), 1, 8, 0);
        flat = new CheckboxControl(brickwall::kFlatMortar, QStringLiteral("Flat mortar"), QString());
        Window()->AddControlToTab(mortar, page, ControlBinding::Replace);
        Window()->AddControlToTab(aspect, page, ControlBinding::Replace);
        Window()->AddControlToTab(flat, page, ControlBinding::Replace);
    }
    void OnParameterChanged(int, QVariant) override {}

    // Static because the window creates the panel through a plain function and the test never
    // holds the panel itself. A QPointer turns null when its control is destroyed, and a second
    // panel would overwrite all three.
    static QPointer<IntSliderControl> mortar;
    static QPointer<DoubleSliderControl> aspect;
    static QPointer<CheckboxControl> flat;
};

QPointer<IntSliderControl> BrickControlsPanel::mortar;
QPointer<DoubleSliderControl> BrickControlsPanel::aspect;
QPointer<CheckboxControl> BrickControlsPanel::flat;

EffectPanel* MakeBrickControls(DidoraUI* window)
{
    return new BrickControlsPanel(window);
}

class WindowUndoKeysTest : public testing::WindowTest {
protected:
    // Registration has to come before the test body prepares its window, since the panel is looked
    // up by effect code; the base fixture is set up first.
    void SetUp() override
    {
        WindowTest::SetUp();
        RegisterEffectPanel(kBrickWall, &MakeBrickControls);
    }
};

/// A point of `widget` in its window's coordinates.
QPoint InWindow(QWidget* widget, QPoint at)
{
    return widget->mapTo(widget->window(), at);
}

TEST_F(WindowUndoKeysTest, CtrlZAndCtrlYUndoAndRedoTheLastInputWhereverTheFocusIs)
{
    StandaloneWorld world(1);
    auto window = testing::PreparedWindow(kBrickWall);
    window->resize(1100, 700);
    window->show();
    // Input sent to a window that is not yet on screen may be lost, so the test stops here if the
    // window never gets exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // QApplication::focusWidget() reports a widget of the active window, so without activation the
    // focus checks below would see null.
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    // Sending events to the QWindow lets Qt choose the receiving widget, move the focus and try
    // the shortcuts, as it does with a user's input. Sent straight to a widget, they would skip
    // that choice. The handle exists once the window has been shown.
    QWindow* handle = window->windowHandle();
    IntSliderControl* mortar = BrickControlsPanel::mortar;
    DoubleSliderControl* aspect = BrickControlsPanel::aspect;
    CheckboxControl* flat = BrickControlsPanel::flat;
    ASSERT_TRUE(mortar && aspect && flat);
    QCheckBox* flatBox = flat->findChild<QCheckBox*>();
    ASSERT_TRUE(flatBox);

    // Presses at a fifth of the width and moves in four steps of an eighth. With a slider 200 wide
    // the press is at 40, the moves reach 65, 90, 115 and 140, and the release is at 140, seven
    // tenths. All these moves together must give one snapshot, not four.
    const auto dragMortar = [&]() {
        CustomSlider* s = mortar->Slider();
        const int y = s->height() / 2;
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, InWindow(s, QPoint(s->width() / 5, y)));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(handle, InWindow(s, QPoint(s->width() / 5 + step * s->width() / 8, y)));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, InWindow(s, QPoint(s->width() * 7 / 10, y)));
    };
    const auto click = [&](QWidget* w, QPoint at) {
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, InWindow(w, at));
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(handle, k, modifiers);
        QCoreApplication::processEvents();
    };

    // Each row is one user input; then the values the controls show and the
    // setting holds (the one the preview renders and the image keeps), the
    // number of snapshots and how many of them are undone. A mortar value of
    // -1 stands for where the drag left the slider.
    struct Row {
        const char* what;
        char input;
        // Null leaves the focus unchecked, as in the first row, where no input has been sent yet.
        QWidget* focus; ///< where the focus is afterwards
        int mortar;
        // The exact text of the edit box, later also parsed as the expected number. Typed text
        // stays "3.5" until it is committed and then reads "3.50".
        const char* aspect;
        bool flat;
        // The size also counts undone snapshots, so an undo leaves it alone and raises the
        // position by one; position 0 is the newest snapshot.
        int size;
        int position;
    };
    // The rows run in order on one window, each starting from the state the row before left, so
    // none can be moved or dropped alone. A new input after an undo replaces the undone snapshot:
    // the second drag starts at size 2, position 1, loses one, gains one and ends at size 2,
    // position 0. Undoing the typed value likewise gives size 2, position 1, because the text is
    // first committed as a snapshot and then taken back, which is why Ctrl+Y can restore it.
    const Row rows[] = {
        {"the starting setting is the first snapshot", '-', nullptr, 20, "2.75", false, 1, 0},
        {"a drag of the mortar slider", 'd', mortar->EditBox(), -1, "2.75", false, 2, 0},
        {"Ctrl+Z in the edit box the drag focused", 'z', mortar->EditBox(), 20, "2.75", false, 2, 1},
        {"Ctrl+Y there", 'y', mortar->EditBox(), -1, "2.75", false, 2, 0},
        {"a click on the preset list moves the focus", 't', window->Presets().FactoryTree(), -1, "2.75", false, 2, 0},
        {"Ctrl+Z in the preset list", 'z', window->Presets().FactoryTree(), 20, "2.75", false, 2, 1},
        {"the same drag again after the undo", 'd', mortar->EditBox(), -1, "2.75", false, 2, 0},
        {"Ctrl+Z takes the second drag back", 'z', mortar->EditBox(), 20, "2.75", false, 2, 1},
        {"3.5 typed in the aspect box, not yet committed", 'a', aspect->EditBox(), 20, "3.5", false, 2, 1},
        {"Ctrl+Z takes the typed value back", 'z', aspect->EditBox(), 20, "2.75", false, 2, 1},
        {"Ctrl+Y brings it again", 'y', aspect->EditBox(), 20, "3.50", false, 2, 0},
        {"a click on the check box", 'c', flatBox, 20, "3.50", true, 3, 0},
        {"Ctrl+Z on the check box", 'z', flatBox, 20, "3.50", false, 3, 1},
        {"F5: the neutral setting", '5', flatBox, 20, "2.75", false, 3, 0},
        {"Ctrl+Z takes the neutral setting back", 'z', flatBox, 20, "3.50", false, 3, 1},
        {"Ctrl+L: the last used setting (none stored: neutral)", 'l', flatBox, 20, "2.75", false, 3, 0},
        {"Ctrl+Z takes it back", 'z', flatBox, 20, "3.50", false, 3, 1},
        {"Ctrl+Y redoes it", 'y', flatBox, 20, "2.75", false, 3, 0},
    };
    // Where the drag ends depends on the slider's width in pixels, so the value is read back after
    // each drag and used for the rows that hold -1.
    int dragged = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        switch (row.input) {
        case 'd':
            dragMortar();
            dragged = mortar->EditBox()->IntValue();
            // The start value is 20, so a result above 40 proves a real move. Without this stop, a
            // drag that did nothing would make the undo rows compare equal values.
            ASSERT_GT(dragged, 40) << "the drag moved the slider";
            break;
        case 'z':
            key(Qt::Key_Z, Qt::ControlModifier);
            break;
        case 'y':
            key(Qt::Key_Y, Qt::ControlModifier);
            break;
        case 't': {
            QWidget* viewport = window->Presets().FactoryTree()->viewport();
            // The row expects the focus to move while values and snapshots stay as they are, so
            // the click must not choose a preset; it goes close to the bottom edge of the list.
            click(viewport, QPoint(viewport->width() / 2, viewport->height() - 4));
            break;
        }
        case 'a':
            click(aspect->EditBox(), aspect->EditBox()->rect().center());
            // Selecting everything makes the typed characters replace the old text; otherwise they
            // would be inserted into "2.75". No Enter follows, so the value stays uncommitted.
            key(Qt::Key_A, Qt::ControlModifier); // the click put the cursor in the text
            for (const char c : {'3', '.', '5'})
                QTest::keyClick(handle, c);
            break;
        case 'c':
            // A check box reacts to clicks on its indicator and text, not on its whole width, so
            // the point lies near the left edge and not in the middle.
            click(flatBox, QPoint(8, flatBox->height() / 2));
            break;
        case '5':
            key(Qt::Key_F5, Qt::NoModifier);
            break;
        case 'l':
            key(Qt::Key_L, Qt::ControlModifier);
            break;
        default:
            break;
        }
        QCoreApplication::processEvents();
        const int mortarValue = row.mortar < 0 ? dragged : row.mortar;
        if (row.focus) {
            EXPECT_EQ(QApplication::focusWidget(), row.focus);
        }
        EXPECT_EQ(mortar->EditBox()->text(), QString::number(mortarValue));
        // The slider counts in positions of its own, so the expected value is converted before the
        // comparison.
        EXPECT_EQ(mortar->Slider()->value(), mortar->PositionOf(mortarValue));
        EXPECT_EQ(aspect->EditBox()->text(), QString::fromLatin1(row.aspect));
        EXPECT_EQ(flatBox->isChecked(), row.flat);
        EXPECT_EQ(window->UndoStack().size(), row.size);
        EXPECT_EQ(window->UndoPosition(), row.position);
        if (row.input == 'a')
            continue; // typing is not a value yet
        const double aspectValue = QString::fromLatin1(row.aspect).toDouble();
        // The filter's current parameters and those the host keeps for the image are separate
        // copies; checking both catches an undo that reaches the controls but not the stored
        // setting.
        const ParameterMap settings[] = {GeneralFilter::Instance()->currentParameters,
                                         world.Host().ImageParameters(world.Host().CurrentImageId())};
        for (const ParameterMap& setting : settings) {
            EXPECT_EQ(ParameterValueAsInt(setting, brickwall::kMortarThickness), mortarValue);
            // The aspect ratio is a floating point number and gets a small tolerance; the other
            // two values are compared exactly.
            EXPECT_NEAR(ParameterValue(setting, brickwall::kAspectRatio).toDouble(), aspectValue, 1e-9);
            EXPECT_EQ(ParameterValueAsBool(setting, brickwall::kFlatMortar), row.flat);
        }
    }
    window->hide();
}

} // namespace
} // namespace didora
