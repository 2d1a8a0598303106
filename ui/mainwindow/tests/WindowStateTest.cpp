// What the window keeps from one run to the next and what its commands do:
// the screen check and the stored layout, the split modes, the last used
// setting written only on OK, the word for the user folder, the online help
// and its address table, saving, the batch buttons, the product-improvement
// question each start asks until it is answered, and the about box.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "ui/mainwindow/DidoraUI.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/AboutBox.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/HelpLinks.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/ProductImprovement.h"
#include "ui/mainwindow/WindowState.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace didora {
namespace {

using testing::ClearSettings;
using testing::StandaloneWorld;

// Also the filter mode the windows here are prepared with: it is the value expected under
// kFilterModeCode in a stored setting and the key for the filter's internal name and modified
// flag.
const int32_t kGlow = FourCC("lmgL");
const int32_t kOpacity = FourCC("GLgo"); ///< Glow's opacity, an int

// Hands out the singleton's live map, not a copy, so a read after a window call sees what that
// call changed.
ParameterMap& Current()
{
    return GeneralFilter::Instance()->currentParameters;
}

// Opens a fresh QSettings for each read. A missing key comes back as an invalid QVariant, and the
// tests rely on that to tell "never written" from a written zero or false.
QVariant Stored(const QString& key)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("FilterDialog"));
    return settings.value(key);
}

// Reads one group deeper than Stored(), at FilterDialog/Didora. The split mode, the last tab and
// the last used setting are looked up here; the screens, the geometry and the splitter state are
// not.
QVariant StoredInFilterGroup(const QString& key)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("FilterDialog"));
    settings.beginGroup(QStringLiteral("Didora"));
    return settings.value(key);
}

// The write-side counterpart of Stored() and StoredInFilterGroup(). A key put in the wrong group
// would go unnoticed by the window, and a test of bad values would then pass on defaults alone, so
// filterGroup must match the place where the key is read.
void Store(const QString& key, const QVariant& value, bool filterGroup = false)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("FilterDialog"));
    if (filterGroup)
        settings.beginGroup(QStringLiteral("Didora"));
    settings.setValue(key, value);
}

// Writes the count and the rectangles independently, so a record can contradict itself:
// RawScreens(1, {}) announces one screen and then ends. Consistent records in these tests come
// from ScreensRecord() instead.
QByteArray RawScreens(qint32 count, const QList<QRect>& rects)
{
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out << count;
    for (const QRect& r : rects)
        out << r;
    return record;
}

class WindowStateTest : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The usage counts and states are reached through shared accessors and would carry over
        // from an earlier test, so they are emptied before any window exists.
        UiUsageCounts().clear();
        UiUsageStates().clear();
        screens = {QRect(0, 0, 800, 600)};
        // The lambda reads the member at each call, so a test simulates a changed desktop just by
        // assigning to screens before it prepares the next window.
        SetScreenGeometriesSource([this]() { return screens; });
    }
    // The screen source captures this fixture, and help openers set by tests capture test locals.
    // Both are replaced by empty functions here so that nothing keeps pointing at objects that are
    // gone.
    void TearDown() override
    {
        SetScreenGeometriesSource({});
        SetHelpOpener({});
        WindowTest::TearDown();
    }

    static std::unique_ptr<DidoraUI> Prepared() { return testing::PreparedWindow(kGlow); }

    QList<QRect> screens;
};

// ---- the screen check ----

TEST_F(WindowStateTest, StoredScreensMustStillHoldTheWindow)
{
    const QRect hd(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    // The rule behind the rows: each stored rectangle must lie within the present screen of the
    // same index. A screen now starting at x = 100 leaves columns 0 to 99 of the stored one
    // uncovered, so it fails, while additional screens do no harm. Records that are empty, cut
    // short or hold absurd numbers count as not fitting.
    struct Case {
        const char* what;
        QByteArray record;
        QList<QRect> now;
        bool fits;
    } cases[] = {
        {"same screens", ScreensRecord({hd, second}), {hd, second}, true},
        {"a larger screen of the same index", ScreensRecord({QRect(0, 0, 1280, 720)}), {hd}, true},
        {"edges touching", ScreensRecord({hd}), {hd}, true},
        {"a smaller screen", ScreensRecord({hd}), {QRect(0, 0, 1280, 720)}, false},
        {"a screen moved", ScreensRecord({hd}), {QRect(100, 0, 1920, 1080)}, false},
        {"a screen removed", ScreensRecord({hd, second}), {hd}, false},
        {"more screens now", ScreensRecord({hd}), {hd, second}, true},
        {"no record", QByteArray(), {hd}, false},
        {"garbage", QByteArray("\x01\x02\x03", 3), {hd}, false},
        {"count without rectangles", RawScreens(1, {}), {hd}, false},
        {"count zero", RawScreens(0, {}), {hd}, false},
        {"negative count", RawScreens(-3, {hd}), {hd}, false},
        {"count of a billion", RawScreens(1000000000, {hd}), {hd}, false},
        {"negative size", RawScreens(1, {QRect(100, 100, -50, -50)}), {hd}, false},
        {"a billion pixels wide", RawScreens(1, {QRect(0, 0, 1000000000, 1000000000)}), {hd}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredScreensFit(c.record, c.now), c.fits) << c.what;
}

TEST_F(WindowStateTest, FirstStartOpensAtTheDefaultPlaceWithTabAndSplitModeZero)
{
    // The argument is the number of images. The world is declared before the window so that it is
    // destroyed after it; the other tests keep the same order.
    StandaloneWorld world(1);
    auto window = Prepared();
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->pos(), QPoint(100, 100));
    EXPECT_EQ(window->ToolBar().SplitModeCombo()->currentIndex(), 0);
    EXPECT_EQ(window->PreviewScene()->SplitMode(), NO_SPLIT);
    // Preparing a window sets the split mode combo, and that must not be counted as a choice by
    // the user.
    for (const char* name : {"SplitMode-NO_SPLIT", "SplitMode-HORIZONTAL"})
        EXPECT_FALSE(UiUsageCounts().contains(QLatin1String(name))) << name;
}

TEST_F(WindowStateTest, TheLayoutComesBackOnlyWhileTheScreensHoldIt)
{
    StandaloneWorld world(1);
    const QRect left(0, 0, 800, 600);
    const QRect right(800, 0, 800, 600);
    // Two screens side by side, the second starting at x = 800 where the first ends. This is the
    // arrangement that goes into the stored record when the window below closes.
    screens = {left, right};
    {
        // The block ends the first window's life before the settings are read. Its OnCancel() is
        // what writes the layout.
        auto window = Prepared();
        window->setGeometry(60, 50, 640, 480);
        window->ToolBar().SplitModeCombo()->setCurrentIndex(2);
        window->OnCancel();
    }
    // Kept aside because each pass below closes its own window, which writes the screens and the
    // geometry anew. Without putting these back, a later case would start from what the previous
    // one left.
    const QVariant savedScreens = Stored(QStringLiteral("screens"));
    const QVariant savedGeometry = Stored(QStringLiteral("geometry"));
    ASSERT_FALSE(savedGeometry.toByteArray().isEmpty());
    ASSERT_FALSE(Stored(QStringLiteral("mainSplit")).toByteArray().isEmpty());
    EXPECT_EQ(StoredInFilterGroup(QStringLiteral("split mode")).toInt(), 2);

    // The stored window spans x 60 to 699 and y 50 to 529, entirely on the left screen. Removing
    // the right screen still sends it to the default place, because the check is on the whole
    // screen record and not on the window's own rectangle.
    struct Case {
        const char* what;
        QList<QRect> now;
        bool placeRestored;
    } cases[] = {
        {"same screens", {left, right}, true},
        {"first screen smaller", {QRect(0, 0, 640, 480), right}, false},
        {"second screen removed", {left}, false},
    };
    for (const Case& c : cases) {
        Store(QStringLiteral("screens"), savedScreens);
        Store(QStringLiteral("geometry"), savedGeometry);
        screens = c.now;
        // Emptied before the window is prepared, so that a count found afterwards can come only
        // from restoring.
        UiUsageCounts().clear();
        auto window = Prepared();
        if (c.placeRestored) {
            EXPECT_EQ(window->geometry(), QRect(60, 50, 640, 480)) << c.what;
        } else {
            EXPECT_EQ(window->size(), QSize(800, 600)) << c.what;
            EXPECT_EQ(window->pos(), QPoint(100, 100)) << c.what;
        }
        // Split mode comes back whatever the screens.
        EXPECT_EQ(window->ToolBar().SplitModeCombo()->currentIndex(), 2) << c.what;
        EXPECT_EQ(window->PreviewScene()->SplitMode(), VERTICAL) << c.what;
        EXPECT_FALSE(UiUsageCounts().contains(QStringLiteral("SplitMode-VERTICAL")))
            << c.what << ": restoring is no use of the split mode";
        // A change through the combo does count, which shows that the missing count above is due
        // to restoring and not to counting being off.
        window->ToolBar().SplitModeCombo()->setCurrentIndex(1);
        EXPECT_EQ(UiUsageCounts().value(QStringLiteral("SplitMode-HORIZONTAL")), 1) << c.what;
        // Back to index 2 before closing, since OnCancel() stores the mode and the next case
        // expects to find 2 again.
        window->ToolBar().SplitModeCombo()->setCurrentIndex(2);
        window->OnCancel();
    }
}

TEST_F(WindowStateTest, BadStoredValuesGiveTheDefaults)
{
    StandaloneWorld world(1);
    // A genuine saveGeometry() record whose position is far outside the 800 by 600 screen. It
    // parses correctly, so it has to be turned down for its place and not for its format.
    QByteArray offScreen;
    {
        auto window = Prepared();
        window->setGeometry(5000, 4000, 640, 480);
        offScreen = window->saveGeometry();
    }
    // Matches the fixture's screen exactly, so the screen check passes and the outcome depends on
    // the geometry, split mode or tab under test.
    const QByteArray goodScreens = ScreensRecord({QRect(0, 0, 800, 600)});
    // The stored values are QVariants so that a row can hold a wrong type, such as text for the
    // split mode, or nothing: an invalid geometry means the key is not written.
    struct Case {
        const char* what;
        QByteArray screensRecord;
        QVariant geometry;
        QVariant splitMode;
        QVariant lastTab;
    } cases[] = {
        {"geometry off every screen", goodScreens, offScreen, 0, 0},
        {"geometry that is no geometry", goodScreens, QByteArray("not a geometry"), 0, 0},
        {"negative screen size", RawScreens(1, {QRect(0, 0, -800, -600)}), offScreen, 0, 0},
        {"screens a billion wide", RawScreens(1, {QRect(0, 0, 1000000000, 600)}), offScreen, 0, 0},
        {"split mode 99", goodScreens, QVariant(), 99, 0},
        {"split mode -1", goodScreens, QVariant(), -1, 0},
        {"split mode text", goodScreens, QVariant(), QStringLiteral("vertical"), 0},
        {"tab 99", goodScreens, QVariant(), 0, 99},
        {"tab -4", goodScreens, QVariant(), 0, -4},
    };
    for (const Case& c : cases) {
        // Clearing inside the loop keeps one case's bad values from reaching the next.
        ClearSettings();
        UiUsageCounts().clear();
        Store(QStringLiteral("screens"), c.screensRecord);
        if (c.geometry.isValid())
            Store(QStringLiteral("geometry"), c.geometry);
        Store(QStringLiteral("split mode"), c.splitMode, true);
        Store(QStringLiteral("last tab"), c.lastTab, true);
        auto window = Prepared();
        const QRect frame = window->frameGeometry();
        // The frame is checked, not just the client area, so the title bar too must be on a
        // screen. The position is not compared with the default because being reachable is what
        // matters here.
        EXPECT_TRUE(FrameFitsScreens(frame, screens)) << c.what << ": " << frame.x() << "," << frame.y();
        EXPECT_EQ(window->ToolBar().SplitModeCombo()->currentIndex(), 0) << c.what;
        EXPECT_EQ(window->PreviewScene()->SplitMode(), NO_SPLIT) << c.what;
        EXPECT_FALSE(UiUsageCounts().contains(QStringLiteral("SplitMode-NO_SPLIT"))) << c.what;
        // The pane or its tabs may be absent, and then there is no index to check. The tab rows
        // still prove that the window can be prepared with such a value stored.
        ButtonTabWidget* tabs = window->SettingsPane() ? window->SettingsPane()->Tabs() : nullptr;
        if (tabs && tabs->count() > 0) {
            EXPECT_EQ(tabs->currentIndex(), 0) << c.what;
        }
    }
}

TEST_F(WindowStateTest, EachSplitModeCountsItsOwnUse)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    const char* const names[] = {"SplitMode-NO_SPLIT", "SplitMode-HORIZONTAL", "SplitMode-VERTICAL",
                                 "SplitMode-HORIZONTAL_BA", "SplitMode-VERTICAL_BA"};
    const SPLITMODE modes[] = {NO_SPLIT, HORIZONTAL, VERTICAL, HORIZONTAL_BA, VERTICAL_BA};
    // The combo starts at 0, and QComboBox signals nothing when the index is set to its present
    // value, so 0 comes only after another mode. Mode 3 appears twice to show that uses add up,
    // which gives the total of 2 checked at the end.
    for (int mode : {1, 2, 3, 4, 0, 3}) {
        const int before = UiUsageCounts().value(QLatin1String(names[mode]), 0);
        window->ToolBar().SplitModeCombo()->setCurrentIndex(mode);
        EXPECT_EQ(window->PreviewScene()->SplitMode(), modes[mode]) << mode;
        EXPECT_EQ(UiUsageCounts().value(QLatin1String(names[mode])), before + 1) << names[mode];
    }
    EXPECT_EQ(UiUsageCounts().value(QLatin1String("SplitMode-HORIZONTAL_BA")), 2);
}

// ---- OK and Cancel ----

TEST_F(WindowStateTest, OnlyOkRemembersTheEffectAndTheSettingWhichTheNextStartLoads)
{
    StandaloneWorld world(1);
    // The order matters. The first Cancel runs with nothing stored, OK then writes 61, and the
    // last Cancel with 12 must leave that 61 in place.
    struct Case {
        bool ok;
        int opacity;
    } cases[] = {{false, 37}, {true, 61}, {false, 12}};
    // The opacity last accepted with OK; -1 means that no OK has happened yet.
    int remembered = -1;
    for (const Case& c : cases) {
        auto window = Prepared();
        if (remembered >= 0) {
            EXPECT_EQ(ParameterValueAsInt(Current(), kOpacity), remembered) << "the last used setting is loaded";
        }
        // The change goes the way of a user's edit, parameter first and then an undo step, so that
        // there is a difference for OK to keep and for Cancel to drop.
        window->OnUIParameterChanged(kOpacity, c.opacity);
        window->AddStepToUndoStack();
        if (c.ok)
            window->OnOk();
        else
            window->OnCancel();
        EXPECT_FALSE(window->isVisible());
        // The layout is written either way.
        for (const char* key : {"screens", "geometry", "mainSplit"})
            EXPECT_TRUE(Stored(QLatin1String(key)).isValid()) << key;
        for (const char* key : {"last tab", "split mode"})
            EXPECT_TRUE(StoredInFilterGroup(QLatin1String(key)).isValid()) << key;
        if (c.ok)
            remembered = c.opacity;
        // Before the first OK neither key may exist. The pass ends here because there is no last
        // used setting to parse.
        if (remembered < 0) {
            EXPECT_FALSE(Stored(QStringLiteral("Last Mode")).isValid());
            EXPECT_FALSE(StoredInFilterGroup(QStringLiteral("last used")).isValid());
            continue;
        }
        EXPECT_EQ(Stored(QStringLiteral("Last Mode")).toString(),
                  GeneralFilter::Instance()->filter->InternalNameOf(kGlow));
        // The setting is stored as preset text, so it is read back into a new map and not compared
        // as a string. That leaves the check independent of how the text orders its entries.
        ParameterMap lastUsed = NewParameterMap();
        ASSERT_TRUE(ReadPresetString(StoredInFilterGroup(QStringLiteral("last used")).toString(), lastUsed));
        EXPECT_EQ(ParameterValueAsInt(lastUsed, kOpacity), remembered) << "Cancel leaves what OK wrote";
        EXPECT_EQ(ParameterValueAsInt(lastUsed, kFilterModeCode), kGlow);
    }
}

TEST_F(WindowStateTest, ClosingRecordsTheUndoStackAndWhereTheUserFolderIs)
{
    // The rows fix the order of the tests. The default path is compared with case, so its
    // lower-case spelling is "Changed", while the cloud folder names are found in any case.
    // Dropbox is tried before Google Drive: "/home/ann/google drive/Dropbox" gives "Dropbox".
    struct Case {
        const char* folder;
        const char* expected;
    } cases[] = {
        {"/home/ann/.local/share/Dodedida/Didora 7", "Default"},
        {"/home/ann/.local/share/dodedida/didora 7", "Changed"},
        {"/home/ann/DropBox/presets", "Dropbox"},
        {"/home/ann/google drive/Dropbox", "Dropbox"},
        {"/home/ann/Google Drive/presets", "Google Drive"},
        {"/mnt/share/presets", "Changed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            ClassifyUserFolder(QLatin1String(c.folder), QStringLiteral("/home/ann/.local/share/Dodedida/Didora 7")),
            QLatin1String(c.expected))
            << c.folder;

    StandaloneWorld world(1);
    auto window = Prepared();
    for (int opacity : {10, 20, 30}) {
        window->OnUIParameterChanged(kOpacity, opacity);
        window->AddStepToUndoStack();
    }
    // Taken from the stack before closing and not assumed to be 3, as the stack may also hold a
    // step for the initial state. The usage count must equal this number.
    const int steps = window->UndoStack().size();
    ASSERT_GE(steps, 3);
    QSignalSpy closed(window.get(), SIGNAL(mainWindowClosed()));
    window->OnCancel();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("UndoStackSize")), steps);
    EXPECT_EQ(UiUsageStates().value(QStringLiteral("UserFolder")), QStringLiteral("Default"));
}

// ---- commands ----

TEST_F(WindowStateTest, HelpAddressesAreHttpsAndOnlyWebAddressesAreOpened)
{
    // Runs the built-in table through the same filter that guards opening, so an entry that could
    // not be opened would show up here.
    for (const QString& address : HelpAddresses())
        EXPECT_EQ(BrowsableUrl(address).scheme(), QStringLiteral("https")) << qPrintable(address);
    struct Case {
        const char* text;
        bool browsable;
    } cases[] = {
        {"https://www.dodedida.com/didora7/help/", true},
        {"http://example.com/a?b=c", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"https:///no-host", false},
        {"https://exa mple.com/", false},
        {"//example.com/", false},
        {"www.example.com", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!BrowsableUrl(QLatin1String(c.text)).isEmpty(), c.browsable) << c.text;

    QList<QUrl> opened;
    // Records the address in place of starting a browser; returning true reports that the hand-off
    // worked.
    SetHelpOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    EXPECT_FALSE(OpenHelpAddress(QStringLiteral("https://elsewhere.example.com/")))
        << "only the table's addresses are opened";
    EXPECT_TRUE(OpenHelpAddress(HelpAddress(HelpTopic::UserFolder)));
    // One entry after two calls shows that the address outside the table was stopped before it
    // reached the opener.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), HelpAddress(HelpTopic::UserFolder));
}

TEST_F(WindowStateTest, OkAndCancelWaitWhileTheHelpPageOpensAndAFailureIsReported)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    window->show();
    QList<MessageBoxRequest> boxes;
    // Answers message boxes in code, since a real one would block the test. The earlier answerer
    // is put back at the end because this one writes to the local list.
    const auto previous = MessageBoxSeam::SetAnswerer([&](const MessageBoxRequest& box) {
        boxes << box;
        return int(QMessageBox::Ok);
    });
    for (bool browserStarts : {true, false}) {
        boxes.clear();
        bool buttonsWereDisabled = false;
        // Runs in the middle of Help(), the moment when the buttons must be disabled. Calling
        // OnOk() and OnCancel() directly goes past the disabled buttons and so tests the window's
        // own guard.
        SetHelpOpener([&](const QUrl& url) {
            EXPECT_EQ(url.toString(), HelpAddress(HelpTopic::Overview));
            buttonsWereDisabled = !window->OkButton()->isEnabled() && !window->CancelButton()->isEnabled();
            window->OnOk();
            window->OnCancel();
            return browserStarts;
        });
        const int before = UiUsageCounts().value(QStringLiteral("HelpInvoked"), 0);
        // Help is invoked by name, and the direct connection makes the call return only once the
        // slot is done, so the checks below see the final state.
        QMetaObject::invokeMethod(window.get(), "Help", Qt::DirectConnection);
        EXPECT_TRUE(buttonsWereDisabled) << browserStarts;
        EXPECT_TRUE(window->isVisible()) << "an OK or Cancel during the hand-off is ignored";
        EXPECT_EQ(window->Cancelled(), 1);
        // The buttons must come back after a failed hand-off as well as after a good one, or the
        // window could no longer be closed with them.
        EXPECT_TRUE(window->OkButton()->isEnabled());
        EXPECT_TRUE(window->CancelButton()->isEnabled());
        EXPECT_EQ(UiUsageCounts().value(QStringLiteral("HelpInvoked")), before + 1);
        if (browserStarts) {
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes.first().text, QStringLiteral("Unable to open '%1'.").arg(HelpAddress(HelpTopic::Overview)));
            EXPECT_EQ(boxes.first().icon, QMessageBox::Warning);
            EXPECT_EQ(boxes.first().parent, window.get());
        }
    }
    MessageBoxSeam::SetAnswerer(previous);
    // The same call that was ignored during the hand-off is made again now that the help page is
    // done with.
    window->OnCancel();
}

TEST_F(WindowStateTest, SavingClearsTheModifiedMarkAndTheTitleFollows)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    window->OnUIParameterChanged(kOpacity, 44);
    ASSERT_TRUE(window->windowTitle().endsWith(QStringLiteral(" (modified)")));
    // The user tree's save asks for a name: not here.
    QObject::disconnect(window.get(), SIGNAL(SaveCurrentSettings()), nullptr, nullptr);
    // Attached after the disconnect above, which drops every connection of this signal and would
    // have taken the spy along.
    QSignalSpy saved(window.get(), SIGNAL(SaveCurrentSettings()));
    // The second round saves a setting that is already unmodified. The signal must still be sent,
    // so the spy's total goes from 1 to 2, and the flags and the title must stay clear.
    for (int round = 0; round < 2; ++round) {
        QMetaObject::invokeMethod(window.get(), "Save", Qt::DirectConnection);
        EXPECT_EQ(saved.count(), round + 1) << "saved even when not modified";
        EXPECT_FALSE(ParameterValueAsBool(Current(), kSettingModifiedCode));
        EXPECT_FALSE(GeneralFilter::Instance()->filter->IsSettingModified(kGlow));
        EXPECT_FALSE(window->windowTitle().endsWith(QStringLiteral(" (modified)")));
    }
}

TEST_F(WindowStateTest, TheBatchButtonsStepAndWidenOrNarrowTheSelection)
{
    StandaloneWorld world(3);
    auto window = Prepared();
    // The selection and count checks need the strip to hold its images, so the test stops here if
    // they do not arrive.
    ASSERT_TRUE(testing::WaitForStrip(*window));
    MultipleThumbnailsWidget* strip = window->ImageStrip();
    ASSERT_EQ(strip->count(), 3);
    ASSERT_EQ(strip->selectedItems().size(), 3) << "a new batch edits every image";
    const auto press = [&](const char* slot) { QMetaObject::invokeMethod(window.get(), slot, Qt::DirectConnection); };
    press("SelectAllNone");
    EXPECT_EQ(strip->selectedItems().size(), 1) << "all selected: the current one alone";
    press("SelectAllNone");
    EXPECT_EQ(strip->selectedItems().size(), 3) << "one selected: all";
    // Clearing the selection leaves the current row alone, so the button still has an image to
    // fall back on: row 0.
    strip->clearSelection();
    press("SelectAllNone");
    EXPECT_EQ(strip->selectedItems().size(), 1) << "none selected: the current one";
    EXPECT_EQ(strip->currentRow(), 0);

    // The host's ids in batch order, matching the strip's rows. Each step must move the strip and
    // the host together: row 1 goes with ids.at(1).
    const QList<int> ids = world.Host().ImageIds();
    press("MoveNext");
    EXPECT_EQ(strip->currentRow(), 1);
    EXPECT_EQ(world.Host().CurrentImageId(), ids.at(1));
    EXPECT_TRUE(window->PreviousImageButton()->isEnabled());
    press("MoveNext");
    EXPECT_EQ(world.Host().CurrentImageId(), ids.at(2));
    EXPECT_FALSE(window->NextImageButton()->isEnabled()) << "the last image";
    // Two steps back from the last image, row 2 to row 0, where the button for going back must be
    // disabled.
    press("MovePrevious");
    press("MovePrevious");
    EXPECT_EQ(world.Host().CurrentImageId(), ids.at(0));
    EXPECT_FALSE(window->PreviousImageButton()->isEnabled()) << "the first image";
}

// ---- the product-improvement question and the about box ----

/// Serves events until the timers the window started have fired: the
/// product-improvement question's, and the machine report's that the question
/// step starts with an answer of yes given before. A window that goes
/// meanwhile takes its timers along.
void PassTheWindowsStartTimers(const std::unique_ptr<DidoraUI>& window)
{
    // The window and the timer are looked up anew at each poll, because the window may be
    // destroyed while events are served. A window or timer that no longer exists counts as fired,
    // as does a report timer that was never created.
    const auto fired = [&window](const char* name) {
        const QTimer* timer = window ? window->findChild<QTimer*>(QLatin1String(name)) : nullptr;
        return !timer || !timer->isActive();
    };
    // Without this check a missing question timer would pass for one that has fired, and the wait
    // would succeed at once.
    ASSERT_TRUE(window->findChild<QTimer*>(QStringLiteral("productImprovementTimer")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fired("productImprovementTimer") && fired("machineReportTimer"); }, 10000));
}

TEST_F(WindowStateTest, TheProductImprovementQuestionIsAskedUntilAnsweredAndTheAnswerIsKept)
{
    enum Answer { NotAsked, Accept, Decline, WindowClosed };
    struct Start {
        Answer answer;        ///< what happens to the question, when asked
        QVariant storedAfter; ///< "AnalyticsEnabled" after the start; invalid: absent
        bool reportMade;      ///< a machine report has been made by now
    };
    struct Case {
        // Two starts in a row on the same settings. For "never asked, accepted" the first stores
        // true but makes no report yet; the second asks nothing and makes the report.
        const char* name;
        QVariant stored;
        Start starts[2];
    };
    const Case cases[] = {
        {"never asked, accepted", QVariant(), {{Accept, true, false}, {NotAsked, true, true}}},
        {"never asked, declined", QVariant(), {{Decline, false, false}, {NotAsked, false, false}}},
        {"answered yes before", true, {{NotAsked, true, true}, {NotAsked, true, true}}},
        {"answered no before", false, {{NotAsked, false, false}, {NotAsked, false, false}}},
        // The session ended from elsewhere while the question was open: the
        // dialog went with the window, and that is no answer.
        {"the window closed while asking", QVariant(), {{WindowClosed, QVariant(), false}, {Accept, true, false}}},
    };
    StandaloneWorld world(1);
    for (const Case& c : cases) {
        // Cleared once per case and not per start, so that the second start sees what the first
        // one stored.
        ClearSettings();
        if (c.stored.isValid())
            Store(QStringLiteral("AnalyticsEnabled"), c.stored);
        for (int start = 0; start < 2; ++start) {
            const Start& expected = c.starts[start];
            const std::string what = std::string(c.name) + ", start " + std::to_string(start + 1);
            std::unique_ptr<DidoraUI> window = Prepared();
            window->show();
            int asked = 0;
            // Runs in place of the normal way of showing the dialog. It captures locals of this
            // pass, so the previous runner is put back as soon as the timers are through.
            const ConsentRunner previous = SetConsentRunner([&](ConsentDialog& dialog) {
                ++asked;
                EXPECT_EQ(dialog.parentWidget(), window.get()) << what;
                EXPECT_TRUE(dialog.Text()->text().contains(
                    QStringLiteral("Would you like to participate in our Product Improvement Program?")))
                    << what;
                switch (expected.answer) {
                case Accept:
                    // exec() below blocks, so the click is queued first and delivered by the
                    // dialog's own event loop. Clicking directly would come before the dialog
                    // runs.
                    QTimer::singleShot(0, dialog.AcceptButton(), &QPushButton::click);
                    break;
                case Decline:
                    QTimer::singleShot(0, dialog.DeclineButton(), &QPushButton::click);
                    break;
                case WindowClosed:
                // NotAsked should not get here. If it does, closing the window ends the dialog, so
                // the test fails on the count of questions and does not hang.
                case NotAsked:
                    // As the program ends a session: the window closes, and
                    // once it is hidden it is destroyed.
                    QTimer::singleShot(0, [&window] {
                        window->OnCancel();
                        EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->isVisible(); }, 10000));
                        // Destroys the window, and the dialog as its child, while exec() is still
                        // running. That is why the runner touches nothing of the dialog after
                        // exec() returns.
                        window.reset();
                    });
                    break;
                }
                return dialog.exec();
            });
            PassTheWindowsStartTimers(window);
            SetConsentRunner(previous);
            EXPECT_EQ(asked, expected.answer == NotAsked ? 0 : 1) << what;
            // For a closed window the expected value is an invalid QVariant, which equals the
            // result for an absent key: no answer may have been written, so the next start asks
            // again.
            EXPECT_EQ(Stored(QStringLiteral("AnalyticsEnabled")), expected.storedAfter) << what;
            EXPECT_EQ(Stored(QStringLiteral("LastTimeMachineSpecsSent")).isValid(), expected.reportMade) << what;
            EXPECT_EQ(window == nullptr, expected.answer == WindowClosed) << what;
        }
    }
}

TEST_F(WindowStateTest, AboutShowsTheAboutBoxModallyOverTheWindow)
{
    StandaloneWorld world(1);
    auto window = Prepared();
    window->show();
    auto* help = window->findChild<QToolButton*>(QStringLiteral("toolbarHelpButton"));
    ASSERT_TRUE(help && help->menu());
    QAction* about = nullptr;
    for (QAction* action : help->menu()->actions()) {
        if (action->text().startsWith(QStringLiteral("About ")))
            about = action;
    }
    ASSERT_TRUE(about);

    // What the box shows, read while it runs; a left click closes it.
    QWidget* parent = nullptr;
    bool modal = false;
    QStringList texts;
    // trigger() does not return until the box is closed, so a timer has to inspect and close it
    // from within the box's event loop.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Gives null until the box is up; the timer then simply tries again 5 ms later.
        auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before anything is read, so that a further timeout cannot collect the texts
        // twice or click again.
        look.stop();
        parent = box->parentWidget();
        modal = box->isModal();
        for (const QLabel* label : box->findChildren<QLabel*>())
            texts << label->text();
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    });
    look.start(5);
    const int before = UiUsageCounts().value(QStringLiteral("AboutBoxShown"), 0);
    about->trigger();
    look.stop();
    EXPECT_EQ(parent, window.get());
    EXPECT_TRUE(modal);
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("AboutBoxShown")), before + 1);
    // Compared as a prefix, since the label may go on after the version number. The Qt line below
    // is compared whole, with the version of the library in use at run time.
    const QString version = QStringLiteral("Product Version: <b>") + ProductVersionString();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(version); }))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Qt Version: <b>%1</b>").arg(QLatin1String(qVersion()))))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window->findChildren<AboutBox*>().isEmpty()) << "the box goes when it closes";
}

} // namespace
} // namespace didora
