// The effect dialog's window: what it is built of (object names, tool bar,
// zoom list, OK/Cancel row), OK and Cancel, and that closing it leaves no
// widget behind.

#include "ui/mainwindow/FilterWindow.h"
#include "app/FilterWindowAccess.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/MainWindowInstall.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

namespace didora {
namespace {

using testing::ClearSettings;
using testing::StandaloneWorld;

// Builds the effect dialog over a StandaloneWorld, which stands in for the host and its opened
// images, and checks the window's widgets, stored settings and ways of ending. Each test starts
// from cleared settings, creates the world, writes whatever settings or image parameters it needs,
// and only then prepares the window, because preparation is when the window takes them over.
// Visibility is mostly checked on the hidden window; tests that need keys, zooming or activation
// show it first and wait for it. Edits pass through the shared GeneralFilter instance, and their
// result is read back from the host.
class FilterWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSettings(); }

    // Returns a filled window that is still hidden, so callers ask isVisibleTo(window), which
    // answers as if the window were shown. A StandaloneWorld has to exist first; callers declare
    // it before the window, so it also outlives the window.
    std::unique_ptr<FilterWindow> Prepared()
    {
        auto window = std::make_unique<FilterWindow>(nullptr);
        window->PrepareForShow();
        return window;
    }
};

/// The names of the widgets on the window's tool bar, in order: object name,
/// else the class name; separators as "|".
QStringList ToolBarOrder(FilterWindow& window)
{
    // Without a tool bar the list stays empty, so the caller's comparison fails with a readable
    // difference and no null pointer is followed.
    QStringList order;
    // The named widget is only a plain container; the real QToolBar is an unnamed child, hence the
    // search in two steps.
    QWidget* row = window.findChild<QWidget*>(QStringLiteral("mainToolBar"));
    QToolBar* bar = row ? row->findChild<QToolBar*>() : nullptr;
    if (!bar)
        return order;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            order << QStringLiteral("|");
            continue;
        }
        QWidget* w = bar->widgetForAction(action);
        // widgetForAction() gives the embedded widget or the button the tool bar made for a plain
        // action. Unnamed ones show only their class, so two different combo boxes both read
        // "QComboBox" and only their position tells them apart.
        order << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return order;
}

TEST_F(FilterWindowTest, IsBuiltOfTheNamedWidgetsWithTheToolBarInOrder)
{
    StandaloneWorld world(3);
    auto window = Prepared();
    EXPECT_EQ(window->objectName(), QStringLiteral("FilterWindow"));

    // The style sheet and the plug-in's window activation address these.
    struct Named {
        const char* name;
        const char* className;
    };
    const Named named[] = {
        {"PreviewView", "didora::PreviewView"},
        {"Thumbnail", "didora::ThumbnailWidget"},
        {"settingsPane", "didora::ControlLayoutWidget"},
        {"parameterPane", "didora::ButtonTabWidget"},
        {"rightSidePane", "QTabBar"},
        {"leftPaneWidget", "QWidget"},
        {"centralPanelWidget", "QWidget"},
        {"notificationsWidget", "QWidget"},
        {"rightPaneWidget", "QWidget"},
        {"mainToolBar", "QWidget"},
        {"bottomRightWidget", "QWidget"},
        {"mainOKButton", "QPushButton"},
        {"mainCancelButton", "QPushButton"},
        {"zoomLevelCombo", "QComboBox"},
        {"OriginalButton", "QToolButton"},
        {"toolbarHelpButton", "QToolButton"},
        {"LeftTabTool", "didora::CustomButton"},
        {"MiddleTabTool", "didora::CustomButton"},
        {"RightTabTool", "didora::CustomButton"},
        {"ClearSearchButton", "QToolButton"},
        {"CollapsiblePaneButton", "QToolButton"},
    };
    for (const Named& n : named) {
        // Looked up as QObject, not as the expected class: a widget of the wrong type is still
        // found and then fails on its class name, which says more than a null pointer. The search
        // covers all descendants, not just direct children.
        QObject* found = window->findChild<QObject*>(QLatin1String(n.name));
        ASSERT_NE(found, nullptr) << n.name;
        // The class name is that of the object's own meta object, namespace included, so a
        // subclass with its own Q_OBJECT would fail here.
        EXPECT_STREQ(found->metaObject()->className(), n.className) << n.name;
    }

    // The composite filter prefers the adjustment tool: three tools, the
    // zoom tool in the middle, and the window starts with the adjustment tool.
    EXPECT_EQ(ToolBarOrder(*window),
              QStringList({"LeftTabTool", "MiddleTabTool", "RightTabTool", "|", "QComboBox", "QWidget",
                           "OriginalButton", "|", "QComboBox", "|", "QToolButton", "toolbarHelpButton"}));
    // The starting tool has to agree in two places: the window's tool number and the checked state
    // of the buttons.
    EXPECT_EQ(window->CurrentTool(), int(WindowAdjustmentTool));
    EXPECT_TRUE(window->ToolBar().InPreviewToolButton()->isChecked());
    EXPECT_FALSE(window->ToolBar().HandToolButton()->isChecked());
    // Choosing the starting tool is not a user's action, so the usage counters must have no entry
    // for it at all, not even a zero.
    EXPECT_FALSE(UiUsageCounts().contains(QStringLiteral("HandDragSet")));
    EXPECT_FALSE(UiUsageCounts().contains(QStringLiteral("InPreviewModeSet")));

    const QComboBox* backgrounds = window->ToolBar().BackgroundStyleCombo();
    ASSERT_EQ(backgrounds->count(), 4);
    EXPECT_EQ(backgrounds->itemText(2), QStringLiteral("Gray"));
    EXPECT_FALSE(backgrounds->itemIcon(0).isNull());
    EXPECT_EQ(window->ToolBar().SplitModeCombo()->count(), 5);

    QStringList menu;
    for (QAction* a : window->ZoomMenu()->actions())
        menu << a->text();
    EXPECT_EQ(menu, QStringList({"Fit", "1:1", "Zoom In", "Zoom Out"}));
}

// Each entry keeps its factor as item data beside the text. The factors are exact binary
// fractions, so comparing doubles for equality is sound here.
TEST_F(FilterWindowTest, TheZoomListCarriesTheFactorsAndChoosingOneZooms)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    QComboBox* zoom = window->ZoomCombo();
    const struct {
        const char* text;
        double factor;
    } expected[] = {{"12.5%", 0.125}, {"25%", 0.25}, {"50%", 0.5},  {"75%", 0.75},   {"100%", 1.0},
                    {"200%", 2.0},    {"400%", 4.0}, {"800%", 8.0}, {"1600%", 16.0}, {"3200%", 32.0}};
    // Fatal on a mismatch, since the loop below indexes ten rows.
    ASSERT_EQ(zoom->count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(zoom->itemText(i), QLatin1String(expected[i].text)) << i;
        EXPECT_EQ(zoom->itemData(i).toDouble(), expected[i].factor) << i;
    }
    // Typed zoom values must not become new rows; the count is checked again after a zoom for the
    // same reason.
    EXPECT_EQ(zoom->insertPolicy(), QComboBox::NoInsert);
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Row 8 is "1600%", factor 16.0. The preview may take the new zoom later, so the factor is
    // waited for and not read at once.
    zoom->setCurrentIndex(8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->PreviewScene()->Zoom() == 16.0; }, 10000))
        << window->PreviewScene()->Zoom();
    EXPECT_EQ(zoom->count(), 10);
}

TEST_F(FilterWindowTest, TheOkRowFollowsTheHostAndTheNumberOfImages)
{
    // rowItems is 5 in both cases: with one image the batch buttons are hidden but stay in the
    // layout, so positions 0 to 4 mean the same with one image as with three.
    struct Case {
        int images;
        const char* okText;
        bool batchButtons;
        int rowItems;
    };
    const Case cases[] = {{1, "OK", false, 5}, {3, "Finish Batch", true, 5}};
    for (const Case& c : cases) {
        // SetUp() clears only once per test; clearing again keeps anything the first case's window
        // stored from reaching the second.
        ClearSettings();
        StandaloneWorld world(c.images);
        auto window = Prepared();
        EXPECT_EQ(window->OkButton()->text(), QLatin1String(c.okText)) << c.images;
        EXPECT_TRUE(window->OkButton()->isDefault());
        EXPECT_TRUE(window->CancelButton()->toolTip().endsWith(QLatin1String("All previous work will be lost.")));
        // OK, previous, select all, next, Cancel.
        auto* row = qobject_cast<QHBoxLayout*>(window->OkButton()->parentWidget()->layout());
        ASSERT_NE(row, nullptr);
        // Layout items include spacers, so a count of five also proves that nothing but the five
        // buttons is in the row. It is fatal because itemAt() returns null past the end.
        ASSERT_EQ(row->count(), c.rowItems);
        EXPECT_EQ(row->itemAt(0)->widget(), window->OkButton());
        EXPECT_EQ(row->itemAt(1)->widget(), window->PreviousImageButton());
        EXPECT_EQ(row->itemAt(2)->widget(), window->SelectAllButton());
        EXPECT_EQ(row->itemAt(3)->widget(), window->NextImageButton());
        EXPECT_EQ(row->itemAt(4)->widget(), window->CancelButton());
        EXPECT_EQ(window->NextImageButton()->isVisibleTo(window.get()), c.batchButtons) << c.images;
        EXPECT_EQ(window->ImageStrip()->isVisibleTo(window.get()), c.batchButtons) << c.images;
        EXPECT_EQ(window->Panes().BatchAreaButton()->isVisibleTo(window.get()), c.batchButtons) << c.images;
    }
}

TEST_F(FilterWindowTest, StoredPaneVisibilityIsAppliedAndTheStyleIndexIsClamped)
{
    StandaloneWorld world(3);
    {
        // The scope ends the QSettings object, and with it the open group, before the window is
        // built and reads these values.
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        settings.setValue(MainWindowKeys::LeftPaneVisible, false);
        settings.setValue(MainWindowKeys::BatchWidgetVisible, false);
        // The list of background styles has four entries, 0 to 3, so 9 is out of range. The window
        // falls back to the first entry, not to the nearest valid one, 3.
        settings.setValue(PreferenceKeys::PreviewMatte, 9);
    }
    auto window = Prepared();
    EXPECT_FALSE(window->LeftPaneWidget()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->SettingsPane()->isVisibleTo(window.get()));
    // The stored flag hides the strip even though three images are open, while the batch area
    // button stays: its visibility follows the number of images, not the flag.
    EXPECT_FALSE(window->ImageStrip()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->Panes().BatchAreaButton()->isVisibleTo(window.get()));
    EXPECT_EQ(window->ToolBar().BackgroundStyleCombo()->currentIndex(), 0);
}

/// A window shown and active, so that its shortcuts take keys.
void ShowActive(FilterWindow& window)
{
    window.resize(900, 700);
    window.show();
    // A fatal assertion in a helper leaves only the helper; the calling test goes on with a window
    // that was not activated.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Window shortcuts fire only in the active window. Setting it directly avoids depending on a
    // window manager to give a new window the focus.
    QApplication::setActiveWindow(&window);
}

// Runs six ways of ending the dialog through the same checks: three accept and store the edited
// setting, three cancel and must leave the host's copy without it. Closing by the title bar counts
// as cancelling.
TEST_F(FilterWindowTest, OkStoresTheCurrentImagesSettingAndTheKeysEndTheSession)
{
    const int32_t probe = FourCC("SEna");
    struct Case {
        const char* how;
        std::function<void(FilterWindow&)> end;
        int cancelled;
        bool stored;
    };
    const Case cases[] = {
        {"Return", [](FilterWindow& w) { QTest::keyClick(&w, Qt::Key_Return); }, 0, true},
        {"Enter", [](FilterWindow& w) { QTest::keyClick(&w, Qt::Key_Enter); }, 0, true},
        {"OK button", [](FilterWindow& w) { QTest::mouseClick(w.OkButton(), Qt::LeftButton); }, 0, true},
        {"Escape", [](FilterWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 1, false},
        {"Cancel button", [](FilterWindow& w) { QTest::mouseClick(w.CancelButton(), Qt::LeftButton); }, 1, false},
        {"title bar", [](FilterWindow& w) { w.close(); }, 1, false},
    };
    for (const Case& c : cases) {
        // Each way of ending gets fresh settings, a new world and a new window, so a setting
        // stored by one case cannot make the next one pass.
        ClearSettings();
        StandaloneWorld world(2);
        auto window = Prepared();
        ShowActive(*window);
        // A tree that fills from a cache written in the background selects
        // the current setting then, naming it in the setting.
        ASSERT_TRUE(testing::WaitForTrees(*window));
        GeneralFilter* bridge = GeneralFilter::Instance();
        // The edit comes after the trees have filled; a selection made later by a tree would
        // change the current setting and the comparison with the snapshot below would fail.
        SetParameterValue(bridge->currentParameters, probe, QStringLiteral("Edited in the window"));
        const ParameterMap edited = bridge->currentParameters;
        // Both the id and the snapshot are taken before the end, so the later checks do not depend
        // on what is current after closing.
        const int current = world.Host().CurrentImageId();
        // The spy has to be connected before the ending runs, as the signal may be emitted during
        // that call.
        QSignalSpy closed(window.get(), SIGNAL(mainWindowClosed()));
        c.end(*window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() > 0; }, 10000)) << c.how;
        EXPECT_EQ(window->Cancelled(), c.cancelled) << c.how;
        // Exactly one: an ending that passes through both a button's handler and the window's
        // close must still report itself once.
        EXPECT_EQ(closed.count(), 1) << c.how;
        EXPECT_FALSE(window->isVisible()) << c.how;
        const ParameterMap stored = world.Host().ImageParameters(current);
        if (c.stored) {
            // Accepting is held to the whole map, cancelling only to the edited code: after a
            // cancel other values may differ for other reasons, but the edit itself must not be
            // there.
            EXPECT_EQ(stored, edited) << c.how;
        } else {
            EXPECT_NE(stored.value(probe), edited.value(probe)) << c.how;
        }
        // The other image keeps the setting it was opened with.
        for (int id : world.Host().ImageIds()) {
            if (id != current) {
                EXPECT_NE(world.Host().ImageParameters(id).value(probe), edited.value(probe)) << c.how;
            }
        }
    }
}

TEST_F(FilterWindowTest, OpenedImagesStartWithTheCurrentSettingAndTheFirstBecomesCurrent)
{
    StandaloneWorld world(3);
    GeneralFilter* bridge = GeneralFilter::Instance();
    const int32_t probe = FourCC("Tprb"); // a code only this test writes
    // Written before the window is prepared, since preparation hands the current setting to the
    // images that have none.
    SetParameterValue(bridge->currentParameters, probe, QStringLiteral("Opening setting"));
    // An image that has a setting of its own keeps it.
    const QList<int> ids = world.Host().ImageIds();
    ParameterMap own = NewParameterMap();
    own.insert(probe, QStringLiteral("Its own"));
    world.Host().SetImageParameters(ids.at(2), own);
    auto window = Prepared();
    // The strip can fill after preparation returns, so its rows are read only once it is ready.
    ASSERT_TRUE(testing::WaitForStrip(*window));
    ASSERT_EQ(window->ImageStrip()->count(), 3);
    EXPECT_EQ(world.Host().ImageParameters(ids.at(0)).value(probe), QVariant(QStringLiteral("Opening setting")));
    EXPECT_EQ(world.Host().ImageParameters(ids.at(1)).value(probe), QVariant(QStringLiteral("Opening setting")));
    EXPECT_EQ(world.Host().ImageParameters(ids.at(2)).value(probe), QVariant(QStringLiteral("Its own")));
    EXPECT_EQ(world.Host().CurrentImageId(), ids.at(0));
    for (int row = 0; row < 3; ++row) {
        // Rows follow the host's order of ids. FileIndexOf() returns the host's image id here, not
        // a row number: row 1 must carry ids.at(1).
        EXPECT_EQ(MultipleThumbnailsWidget::FileIndexOf(window->ImageStrip()->item(row)), ids.at(row));
        EXPECT_EQ(window->ImageStrip()->item(row)->toolTip(), world.Paths().at(row));
    }
}

TEST_F(FilterWindowTest, DestroyingTheWindowLeavesNoWidgetBehind)
{
    StandaloneWorld world(3);
    // Top-level widgets that exist before the window are not its concern; only those added later
    // count as left behind.
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    // QPointer turns null when its object is deleted, so the checks after the scope never touch a
    // dead widget.
    QPointer<QMenu> zoomMenu;
    QPointer<QToolButton> left, right;
    QPointer<QWidget> leftContent;
    {
        auto window = Prepared();
        zoomMenu = window->ZoomMenu();
        left = window->Panes().LeftPaneButton();
        right = window->Panes().RightPaneButton();
        leftContent = window->LeftPaneContent();
        // Being direct children of the window is what gets these three deleted with it. The casts
        // give the initializer list one common type.
        for (QObject* o : {static_cast<QObject*>(zoomMenu), static_cast<QObject*>(left), static_cast<QObject*>(right)})
            EXPECT_EQ(o->parent(), window.get());
    }
    EXPECT_TRUE(zoomMenu.isNull());
    EXPECT_TRUE(left.isNull());
    EXPECT_TRUE(right.isNull());
    EXPECT_TRUE(leftContent.isNull());
    // Lets events posted during the destruction run before the widgets are listed a second time.
    QApplication::processEvents();
    QList<QWidget*> after = QApplication::topLevelWidgets();
    // The old pointers are only compared, never followed, so it does not matter if one of those
    // widgets has gone since.
    for (QWidget* w : before)
        after.removeAll(w);
    // Class and object names are collected so that a failure says which widgets remain, not just
    // how many.
    QStringList left_behind;
    for (QWidget* w : after)
        left_behind << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    EXPECT_EQ(left_behind, QStringList());
}

TEST_F(FilterWindowTest, TheSearchFieldsMirrorEachOtherAndShowTheClearMark)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    LineEditWithButton* factory = window->Presets().FactorySearchField();
    LineEditWithButton* user = window->Presets().UserSearchField();
    // Icons cannot be compared with each other, so each one is drawn at 14 pixels and the images
    // are compared.
    const auto shown = [](LineEditWithButton* field) { return field->Button()->icon().pixmap(14).toImage(); };
    // The look of an empty field, taken before typing. The user field is compared with it too, so
    // both fields have to share the same mark.
    const QImage search = shown(factory);
    QTest::keyClicks(factory, QStringLiteral("gold"));
    EXPECT_EQ(user->text(), QStringLiteral("gold"));
    EXPECT_NE(shown(factory), search);
    QTest::mouseClick(factory->Button(), Qt::LeftButton);
    EXPECT_EQ(factory->text(), QString());
    EXPECT_EQ(shown(factory), search);
    // Emptying a field from code has to end with the search mark as well, not only a click on its
    // button.
    user->clear();
    EXPECT_EQ(shown(user), search);
}

TEST_F(FilterWindowTest, TheShellShowsActivatesAndClosesTheWindowThroughTheInstalledOperations)
{
    // The application shell reaches the window only through these; the
    // plug-in's request to bring the dialog forward comes this way too.
    StandaloneWorld world(1);
    // Comes before any FilterWindowAccess call, because those calls run through the operations
    // installed here.
    InstallMainWindow();
    const boost::shared_ptr<FilterWindow> window = FilterWindowAccess::Create(nullptr, true);
    ASSERT_TRUE(window);
    // Meta objects are compared by address, so a subclass with its own meta object would not pass
    // as the plain window.
    EXPECT_EQ(window->metaObject(), &FilterWindow::staticMetaObject) << "the plain window";
    int closed = 0;
    // Declared after the counter and so destroyed before it; the callback holds the counter by
    // reference.
    QObject context;
    FilterWindowAccess::ConnectClosed(window, &context, [&closed] { ++closed; });
    FilterWindowAccess::PrepareAndShow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(FilterWindowAccess::IsVisible(window));

    // A second window takes the activation away first; otherwise the window would already be
    // active and Activate() could do nothing and still pass.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));
    FilterWindowAccess::Activate(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));

    // With no thumbnail being rendered, cancelling closes within the call, so the count is checked
    // without waiting. The window object lives on while hidden and can still be asked whether it
    // was cancelled.
    window->OnCancel();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(FilterWindowAccess::IsVisible(window));
    EXPECT_TRUE(FilterWindowAccess::IsCanceled(window));
}

} // namespace
} // namespace didora
