// The reflection-map control over a small library, and the details dialog:
// the value texts and undo steps each edit gives, the enabled state, the
// fall-back to the default map, and what the dialog hands back.

#include "ui/presets/maps/tests/MapFolders.h"

#include "image/qt/MessageBoxSeam.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/presets/maps/EditReflectionMapDlg.h"
#include "ui/presets/maps/ReflectionMapControl.h"
#include "ui/presets/maps/ReflectionMapDialogs.h"
#include "ui/presets/maps/ReflectionMapTreeWidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace didora::testing {
namespace {

// A logged value signal reads as this prefix plus the value text, and an undo step as the plain
// entry "undo". The text has five parts joined by *^*: 1 for a map or 0 for none, 1 for a factory
// map or 0 for a user map, strength, blur and the map's file name. So "1*^*0*^*73*^*12*^*mine.jpg"
// is the user map mine.jpg at strength 73 and blur 12.
const QString kText = QStringLiteral("QString ");

class ReflectionMapControlTest : public MapFolders {
protected:
    // The order matters: the base makes the folders, the maps are written into them, and the
    // control comes after both because its trees list what they find when filled. The log is
    // attached last, so it holds nothing from the construction. In the user tree "Mine" stands at
    // the top level and "Other" is the category at index 1, which the edit test relies on.
    void SetUp() override
    {
        MapFolders::SetUp();
        AddMap(kFactoryMaps, QStringLiteral("Nature - Outdoor.jpg"), QStringLiteral("Nature"),
               QStringLiteral("Outdoor"));
        AddMap(kFactoryMaps, QStringLiteral("Nature - Beach.jpg"), QStringLiteral("Nature"), QStringLiteral("Beach"));
        AddMap(kUserMaps, QStringLiteral("mine.jpg"), QString(), QStringLiteral("Mine"));
        AddMap(kUserMaps, QStringLiteral("yours.jpg"), QStringLiteral("Other"), QStringLiteral("Yours"));
        // With all three flags true the control has source buttons, a strength slider and a blur
        // slider; the chrome test passes false for the first two and gets neither buttons nor
        // strength.
        control = std::make_unique<ReflectionMapControl>(kDiamondPlateMap, true, true, true);
        log = std::make_unique<ControlSignalLog>(control.get());
    }
    // Undoes SetUp in reverse: the log was built on the control's raw pointer and must go first,
    // and the control goes before the folders its trees were filled from.
    void TearDown() override
    {
        log.reset();
        control.reset();
        MapFolders::TearDown();
    }

    // Sets a value as a stored preset would, under the one key this control answers to. A tree
    // that takes up the map may still emit signals, so a test empties the log afterwards or checks
    // what came.
    void Show(const QString& text) { control->SetValueWithKey(kDiamondPlateMap, text); }
    // Looks a map up by its file name, not by the text shown: "mine.jpg" finds the item labelled
    // "Mine".
    QTreeWidgetItem* Item(ReflectionMapTreeWidget* tree, const char* key)
    {
        return ReflectionMapTreeWidget::FindReflectionMapItem(tree, QString::fromUtf8(key));
    }
    // True only when all five widgets are enabled, so a false result means that at least one is
    // not. It uses both sliders without a null check and therefore fits only a control made with
    // strength and blur.
    bool Enabled() const
    {
        return control->Tabs()->isEnabled() && control->FactoryTree()->isEnabled() &&
               control->UserTree()->isEnabled() && control->StrengthSlider()->isEnabled() &&
               control->BlurSlider()->isEnabled();
    }

    std::unique_ptr<ReflectionMapControl> control;
    std::unique_ptr<ControlSignalLog> log;
};

// All steps act on one control, so each expected text carries the results of the steps before it:
// the strength 73 set in the third step is still there in the user map's text. Moving or dropping
// a step changes the expectations after it.
TEST_F(ReflectionMapControlTest, EditsEmitTheValueTextAndTheUndoStepsOfEachKind)
{
    Show(QStringLiteral("1*^*1*^*40*^*5*^*Nature - Outdoor.jpg"));
    log->Take(); // the tree reports the map it was shown

    struct Case {
        const char* what;
        std::function<void(ReflectionMapControl&)> edit;
        QStringList expected;
    };
    // Strength gives its value and an undo step together, while blur gives the value alone and the
    // undo step as a signal of its own, so a series of blur values can end in one undo step.
    // "none" clears only the first part and keeps the map's name. Choosing a category names no map
    // and emits nothing.
    const Case cases[] = {
        {"none",
         [](ReflectionMapControl& c) { c.NoneButton()->setChecked(true); },
         {kText + QStringLiteral("0*^*1*^*40*^*5*^*Nature - Outdoor.jpg"), QStringLiteral("undo")}},
        // The enabled factory tree shows its map again and reports it.
        {"from file",
         [](ReflectionMapControl& c) { c.FileButton()->setChecked(true); },
         {kText + QStringLiteral("1*^*1*^*40*^*5*^*Nature - Outdoor.jpg"), QStringLiteral("undo"),
          kText + QStringLiteral("1*^*1*^*40*^*5*^*Nature - Outdoor.jpg"), QStringLiteral("undo")}},
        {"strength",
         [](ReflectionMapControl& c) { c.StrengthSlider()->EmitValueChanged(73); },
         {kText + QStringLiteral("1*^*1*^*73*^*5*^*Nature - Outdoor.jpg"), QStringLiteral("undo")}},
        {"blur value",
         [](ReflectionMapControl& c) { c.BlurSlider()->EmitValueChanged(12); },
         {kText + QStringLiteral("1*^*1*^*73*^*12*^*Nature - Outdoor.jpg")}},
        {"blur undo", [](ReflectionMapControl& c) { c.BlurSlider()->EmitUndoStep(); }, {QStringLiteral("undo")}},
        {"factory map",
         [](ReflectionMapControl& c) {
             // Making an item current counts as the user's choice of it. Only the name part
             // changes here, since both maps are factory maps.
             c.FactoryTree()->setCurrentItem(
                 ReflectionMapTreeWidget::FindReflectionMapItem(c.FactoryTree(), "Nature - Beach.jpg"));
         },
         {kText + QStringLiteral("1*^*1*^*73*^*12*^*Nature - Beach.jpg"), QStringLiteral("undo")}},
        {"user map",
         [](ReflectionMapControl& c) {
             // The map now comes from the other tree, so the second part turns from 1 to 0 along
             // with the name, in a single value signal.
             c.UserTree()->setCurrentItem(ReflectionMapTreeWidget::FindReflectionMapItem(c.UserTree(), "mine.jpg"));
         },
         {kText + QStringLiteral("1*^*0*^*73*^*12*^*mine.jpg"), QStringLiteral("undo")}},
        {"category", [](ReflectionMapControl& c) { c.UserTree()->setCurrentItem(c.UserTree()->topLevelItem(1)); }, {}},
    };
    for (const Case& step : cases) {
        step.edit(*control);
        // Take also empties the log, so a step is compared with its own signals alone.
        EXPECT_EQ(log->Take(), step.expected) << step.what;
    }
}

TEST_F(ReflectionMapControlTest, ShownValuesSetTheWidgetsAndEnableThemByTheSource)
{
    // The tree that selects the shown map reports it like a user's choice.
    Show(QStringLiteral("0*^*0*^*30*^*250*^*yours.jpg"));
    // The value is reported although its source is "none", and the blur stays 250 in the text,
    // beyond what the slider can show.
    EXPECT_EQ(log->Take(),
              (QStringList{kText + QStringLiteral("0*^*0*^*30*^*250*^*yours.jpg"), QStringLiteral("undo")}));
    EXPECT_FALSE(Enabled());
    EXPECT_TRUE(control->NoneButton()->isChecked());
    EXPECT_FALSE(control->FileButton()->isChecked());
    // The second part is 0, a user map, so the tab at index 1 with the user tree comes to the
    // front.
    EXPECT_EQ(control->Tabs()->currentIndex(), 1);
    EXPECT_EQ(control->StrengthSlider()->Slider()->value(), 30);
    // The slider stops at its maximum of 100, while the control's value keeps the 250 it was
    // given. Reading the blur back from the slider would change a stored value merely by showing
    // it.
    EXPECT_EQ(control->BlurSlider()->Slider()->value(), 100);

    // A disabled tree keeps its current item and shows the map once enabled.
    Show(QStringLiteral("0*^*0*^*30*^*250*^*mine.jpg"));
    EXPECT_EQ(log->Take(), QStringList());
    EXPECT_EQ(control->UserTree()->currentItem(), Item(control->UserTree(), "yours.jpg"));
    control->FileButton()->setChecked(true);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(control->UserTree()->selectedItems().value(0), Item(control->UserTree(), "mine.jpg"));
    // The first pair comes from the button, which turns the leading 0 into 1. The second comes
    // from the user tree, which takes up mine.jpg only now that it is enabled.
    EXPECT_EQ(log->Take(),
              (QStringList{kText + QStringLiteral("1*^*0*^*30*^*250*^*mine.jpg"), QStringLiteral("undo"),
                           kText + QStringLiteral("1*^*0*^*30*^*250*^*mine.jpg"), QStringLiteral("undo")}));

    // Too few parts: the zero value, the "Imported" tab, all disabled.
    Show(QStringLiteral("1*^*1*^*50"));
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(control->Tabs()->currentIndex(), 1);
    // Nothing of a short text is kept: "1*^*1*^*50" has three of the five parts, and neither its
    // source 1 nor its strength 50 survives.
    EXPECT_EQ(control->Spec().ToString(), QStringLiteral("0*^*0*^*0*^*0*^*"));

    // Other keys and values that are no text are ignored; a name no item
    // carries leaves the tree as it was.
    control->SetValueWithKey(kChromeMap, QStringLiteral("1*^*1*^*50*^*50*^*Nature - Beach.jpg"));
    control->SetValueWithKey(kDiamondPlateMap, 12);
    // The chrome text starts with 1, so had it been accepted under the wrong key, the widgets
    // would be enabled by now.
    EXPECT_FALSE(Enabled());
    Show(QStringLiteral("0*^*0*^*50*^*0*^*missing.jpg"));
    EXPECT_EQ(control->Tabs()->currentIndex(), 1);
    EXPECT_EQ(control->UserTree()->currentItem(), Item(control->UserTree(), "mine.jpg"));
    // Covers everything since the previous Take: neither the short text, nor the two ignored
    // values, nor the unknown map name made a tree report a choice.
    EXPECT_EQ(log->Take(), QStringList());
}

// Walks from a factory map to a user map and then deletes both user maps, so that the control has
// to leave the user tree by itself. Strength 100 and blur 0 must survive all of this.
TEST_F(ReflectionMapControlTest, DeletingTheLastUserMapFallsBackToTheDefaultFactoryMap)
{
    Show(QStringLiteral("1*^*1*^*100*^*0*^*Nature - Beach.jpg"));
    control->UserTree()->SelectSettingInTree(QStringLiteral("yours.jpg"));
    log->Take();
    // The delete action is on offer while a user map is chosen and disappears again below, once a
    // factory map has taken over.
    EXPECT_TRUE(control->DeleteAction()->isVisible());

    // The answerer is shared by the whole program, so the former one is kept and put back after
    // the second deletion.
    const auto previous = MessageBoxSeam::SetAnswerer([](const MessageBoxRequest&) { return int(QMessageBox::Yes); });
    control->onButtonDeleteClicked(); // the neighbour takes over, and again after the rebuild
    const QString mine = kText + QStringLiteral("1*^*0*^*100*^*0*^*mine.jpg");
    EXPECT_EQ(log->Take(), (QStringList{mine, QStringLiteral("undo"), mine, QStringLiteral("undo")}));
    control->onButtonDeleteClicked(); // the last one
    MessageBoxSeam::SetAnswerer(previous);

    EXPECT_EQ(Files(UserFolder()), QStringList());
    // With no user map left the second part goes from 0 to 1, and there is just one pair of
    // signals instead of the two seen above, where a neighbour was chosen and then chosen again.
    EXPECT_EQ(log->Take(),
              (QStringList{kText + QStringLiteral("1*^*1*^*100*^*0*^*Nature - Outdoor.jpg"), QStringLiteral("undo")}));
    EXPECT_EQ(control->Tabs()->currentIndex(), 0);
    EXPECT_FALSE(control->DeleteAction()->isVisible());
    // The fall-back is the fixed default map, not the factory map shown last, which was "Nature -
    // Beach.jpg".
    EXPECT_EQ(control->FactoryTree()->currentItem(), Item(control->FactoryTree(), "Nature - Outdoor.jpg"));
}

/// The tab whose top edge carries the program's mark of the current tab (a
/// blue line), as drawn: -1 for none, -2 for more than one.
int MarkedTab(QTabBar* bar)
{
    // Grabbing paints the bar with the style sheet in force, so the test sees the colours as drawn
    // instead of the bar's current index. The tab rectangles are used directly as image positions,
    // which holds at a device pixel ratio of 1.
    const QImage drawn = bar->grab().toImage();
    int marked = -1;
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        const QColor top = drawn.pixelColor(tab.center().x(), tab.top() + 1);
        // A pixel counts as blue when its blue exceeds its red by more than 40: (60, 120, 200)
        // passes as 200 > 100, a grey (90, 90, 90) fails as 90 < 130. A second hit gives -2, and
        // later hits leave it at -2.
        if (top.blue() > top.red() + 40)
            marked = marked == -1 ? i : -2;
    }
    return marked;
}

// Runs the whole import through the action: file choice, details dialog, copy into the user
// folder, and the switch from the factory tab to the user tab, which must also show in the drawn
// tab bar.
TEST_F(ReflectionMapControlTest, AnImportedMapIsShownAndChosen)
{
    // Under the program's style sheet, which marks the current tab.
    struct ProgramStyle {
        // The style sheet belongs to the application and would reach later tests. The destructor
        // clears it even when an ASSERT leaves the test early.
        ProgramStyle()
        {
            QFile style(QStringLiteral(DIDORA_STYLE_SHEET));
            if (style.open(QIODevice::ReadOnly | QIODevice::Text))
                qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        }
        ~ProgramStyle() { qApp->setStyleSheet(QString()); }
    } programStyle;
    // A style file that could not be opened leaves the sheet empty. Without it no tab is marked,
    // so the test stops here with the real cause.
    ASSERT_FALSE(qApp->styleSheet().isEmpty());
    control->resize(300, 400);

    const QString path =
        WriteFile(NewFolder(QStringLiteral("photos")) + QStringLiteral("Sea - Calm.jpg"), SmallJpeg(24, 16));
    Show(QStringLiteral("1*^*1*^*100*^*0*^*Nature - Beach.jpg"));
    log->Take();
    EXPECT_EQ(MarkedTab(control->Tabs()->tabBar()), 0);
    ReflectionMapDialogs::SetFileChooser([path](QWidget*, const QString&, const QString&) { return path; });
    // Takes the place of running the dialog: OK is called directly and the result returned, so no
    // event loop waits for a user. The cast holds because the details dialog is the one opened
    // during the import.
    ReflectionMapDialogs::SetDialogRunner([](QDialog& dialog) {
        static_cast<EditReflectionMapDlg&>(dialog).onOKClicked();
        return dialog.result();
    });
    control->ImportAction()->trigger();
    // Both replacements are static, so they are taken out again before the test ends and cannot
    // answer dialogs of later tests.
    ReflectionMapDialogs::SetFileChooser({});
    ReflectionMapDialogs::SetDialogRunner({});

    // The file gets its new name during the import, so the expected value text has to be built
    // from what the tree reports.
    const QString added = control->UserTree()->LastImportedMap();
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(control->Tabs()->currentIndex(), 1);
    EXPECT_EQ(log->Take(), (QStringList{kText + QStringLiteral("1*^*0*^*100*^*0*^*") + added, QStringLiteral("undo")}));
    // "Sea - Calm.jpg" was split into category "Sea" and name "Calm", and the dialog was accepted
    // unchanged, so the item carries the name part.
    EXPECT_EQ(control->UserTree()->currentItem()->text(0), QStringLiteral("Calm"));
    // The two trees of a control hold one choice between them: taking the new user map clears the
    // factory map chosen before.
    EXPECT_EQ(control->FactoryTree()->currentItem(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(UserFolder() + added));
    EXPECT_EQ(MarkedTab(control->Tabs()->tabBar()), 1) << "\"Imported\" is marked, \"Factory\" is not";
}

TEST_F(ReflectionMapControlTest, ChromeHasNoSourceButtonsNorStrength)
{
    // Only the third flag is set, which leaves the blur slider. The missing widgets are null, so
    // code that works with the accessors must check them for such a control.
    ReflectionMapControl chrome(kChromeMap, false, false, true);
    EXPECT_EQ(chrome.NoneButton(), nullptr);
    EXPECT_EQ(chrome.StrengthSlider(), nullptr);
    ASSERT_NE(chrome.BlurSlider(), nullptr);
    // Style sheet selectors compare object names letter by letter, so these names must stay
    // exactly as spelled here.
    EXPECT_EQ(chrome.Tabs()->objectName(), QStringLiteral("RelfectionMapTab"));
    EXPECT_EQ(chrome.Tabs()->tabBar()->objectName(), QStringLiteral("RelfectionMapTabBar"));
    EXPECT_EQ(chrome.Tabs()->tabText(0), QStringLiteral("Factory"));
    EXPECT_EQ(chrome.Tabs()->tabText(1), QStringLiteral("Imported"));
    // Even without source buttons the first part of the value decides: 0 disables the tree and the
    // blur slider, and 1 below enables them again. The strength part remains in the text although
    // no slider shows it.
    chrome.SetValueWithKey(kChromeMap, QStringLiteral("0*^*1*^*50*^*50*^*Nature - Beach.jpg"));
    EXPECT_FALSE(chrome.FactoryTree()->isEnabled());
    EXPECT_FALSE(chrome.BlurSlider()->isEnabled());
    chrome.SetValueWithKey(kChromeMap, QStringLiteral("1*^*1*^*50*^*50*^*Nature - Beach.jpg"));
    EXPECT_TRUE(chrome.FactoryTree()->isEnabled());
    EXPECT_TRUE(chrome.BlurSlider()->isEnabled());
}

// Details dialog -------------------------------------------------------------------

TEST(EditReflectionMapDlgTest, OkTakesTheTextsAsTypedAndKeepsTheFiles)
{
    // The file fields are filled as well, because the dialog must hand them back untouched whether
    // it is accepted or cancelled.
    ReflectionMapInfo given;
    given.category = QStringLiteral("Nature");
    given.name = QStringLiteral("Beach");
    given.description = QStringLiteral("Sand");
    given.mapFile = QStringLiteral("{1}.jpg");
    given.settingsPath = QStringLiteral("/maps/{1}.f1s");

    struct Case {
        const char* what;
        QString category, name, description;
        bool ok;
    };
    // Empty texts are accepted and blanks are not trimmed. In the cancelled case other texts are
    // typed first, so a dialog that wrote them straight into its record would be caught.
    const Case cases[] = {
        {"emptied", QString(), QString(), QString(), true},
        {"blanks kept", QStringLiteral(" Sea "), QStringLiteral("  Calm  "), QStringLiteral(" x"), true},
        {"cancelled", QStringLiteral("Lost"), QStringLiteral("Lost"), QStringLiteral("Lost"), false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh dialog, so neither typed texts nor a result carry over.
        EditReflectionMapDlg dialog(nullptr, given);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter Reflection Map Details"));
        EXPECT_EQ(dialog.NameField()->text(), given.name);
        EXPECT_EQ(dialog.OkButton()->objectName(), QStringLiteral("OKButton"));
        dialog.CategoryField()->setText(c.category);
        dialog.NameField()->setText(c.name);
        dialog.DescriptionField()->setText(c.description);
        if (c.ok)
            dialog.OkButton()->click();
        else
            dialog.CancelButton()->click();
        const ReflectionMapInfo& back = dialog.Record();
        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected) << c.what;
        EXPECT_EQ(back.category, c.ok ? c.category : given.category) << c.what;
        EXPECT_EQ(back.name, c.ok ? c.name : given.name) << c.what;
        EXPECT_EQ(back.description, c.ok ? c.description : given.description) << c.what;
        EXPECT_EQ(back.mapFile, given.mapFile);
        EXPECT_EQ(back.settingsPath, given.settingsPath);
        // The valid flag doubles as the answer: it is set by OK and stays false after Cancel, so a
        // caller can tell the two apart from the record alone.
        EXPECT_EQ(back.valid, c.ok) << c.what;
    }
}

} // namespace
} // namespace didora::testing
