// The preset properties dialog, editing, deleting and exporting presets, and
// the path helpers those share.

#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/presets/SettingFiles.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>

namespace didora::testing {
namespace {

// Checks the preset properties dialog by itself, the helpers for paths and tooltips, and editing,
// deleting and exporting through a filled user tree. The dialog tests build an EditSettingsDlg and
// call accept directly, without running it. The tree tests choose a preset as context item or
// current item, queue the answers for the dialog, the folder and the message boxes, call the
// tree's method and then compare files, list and usage counts. Rename builds the queued dialog
// answer that types in a name, a new category and a description.
DialogAnswer Rename(const QString& name, const QString& newCategory, const QString& description)
{
    // Captured by value, because the function runs only when the dialog opens, long after Rename
    // and its arguments are gone.
    return DialogAnswer{[=](EditSettingsDlg& dialog) {
                            dialog.nameEdit->setText(name);
                            dialog.newRadio->setChecked(true);
                            dialog.newCategoryEdit->setText(newCategory);
                            dialog.descriptionEdit->setPlainText(description);
                        },
                        true};
}

TEST(PresetPropertiesDialog, Texts)
{
    EditSettingsDlg dialog(nullptr, QStringLiteral("Torch"), QStringLiteral("Glowing"),
                           QStringList{QStringLiteral("Glowing"), QStringLiteral("Metals")}, QStringLiteral("A flame"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preset Properties"));
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels.append(label->text());
    // The list covers all labels in the dialog, and the spaces behind the colons are part of the
    // texts, so adding a label or trimming one fails here.
    EXPECT_EQ(labels, (QStringList{"Preset Name:    ", "Description:     "}));
    const QGroupBox* box = dialog.findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Category"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("You can change the category using these controls. You can select\n"
                                             "None, use one of the existing categories or create a new one."));
    EXPECT_EQ(dialog.noneRadio->text(), QStringLiteral("None"));
    EXPECT_EQ(dialog.existingRadio->text(), QStringLiteral("Existing"));
    EXPECT_EQ(dialog.newRadio->text(), QStringLiteral("New"));
    EXPECT_EQ(dialog.nameEdit->toolTip(), QStringLiteral("You can edit the preset name here."));
    EXPECT_EQ(dialog.descriptionEdit->toolTip(),
              QStringLiteral("Enter the description of your preset here. It will be displayed as a tooltip\n"
                             "when you hover your mouse over the preset."));
    EXPECT_EQ(dialog.descriptionEdit->maximumHeight(), 70);
    // Found by object name, so renaming the button in the dialog breaks this lookup even if its
    // text stays the same.
    const QPushButton* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->toolTip(), QStringLiteral("Close the dialog and apply changes"));
    const QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->toolTip(),
              QStringLiteral("Close the dialog and discard changes"));
    // The mask covers the three title bar buttons at once; a single one of them being set fails
    // the check.
    EXPECT_FALSE(dialog.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
}

TEST(PresetPropertiesDialog, InitialChoice)
{
    struct Case {
        const char* category;
        QStringList categories;
        const char* checked;
        // What the combo box lists, as opposed to the categories handed in: the protected title is
        // left out of it.
        QStringList offered;
        bool existingEnabled;
        const char* newCategory;
    } cases[] = {
        {"Metals", {"Glowing", "Metals"}, "Existing", {"Glowing", "Metals"}, true, ""},
        {"metals", {"Glowing", "Metals"}, "New", {"Glowing", "Metals"}, true, "metals"},
        {"", {"Glowing"}, "None", {"Glowing"}, true, ""},
        {"Recently Used", {"Recently Used", "Glowing"}, "None", {"Glowing"}, true, ""},
        // Only the protected title on offer: an enabled, empty list.
        {"", {"Recently Used"}, "None", {}, true, ""},
        {"", {}, "None", {}, false, ""},
    };
    // The match with existing categories is case-sensitive: "Metals" is found and selects
    // Existing, while "metals" selects New and is placed in the text field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        EditSettingsDlg dialog(nullptr, QStringLiteral("Torch"), QString::fromLatin1(c.category), c.categories,
                               QString());
        const QString checked = dialog.noneRadio->isChecked()       ? QStringLiteral("None")
                                : dialog.existingRadio->isChecked() ? QStringLiteral("Existing")
                                                                    : QStringLiteral("New");
        EXPECT_EQ(checked, QString::fromLatin1(c.checked));
        QStringList offered;
        for (int i = 0; i < dialog.categoryCombo->count(); ++i)
            offered.append(dialog.categoryCombo->itemText(i));
        EXPECT_EQ(offered, c.offered);
        // Whether Existing can be chosen depends on the list handed in, before the protected title
        // is removed. That is why a list holding just that title leaves it enabled and an empty
        // list does not.
        EXPECT_EQ(dialog.existingRadio->isEnabled(), c.existingEnabled);
        EXPECT_EQ(dialog.newCategoryEdit->text(), QString::fromLatin1(c.newCategory));
        // Before any input the dialog gives back the category it was opened with, whichever choice
        // stands for it. The protected title is the exception and becomes no category.
        EXPECT_EQ(dialog.Category(), QString::fromLatin1(c.category) == QStringLiteral("Recently Used")
                                         ? QString()
                                         : QString::fromLatin1(c.category));
    }
}

TEST(PresetPropertiesDialog, AcceptRefusesAnEmptyNameAndTheProtectedCategory)
{
    struct Case {
        const char* name;
        const char* radio;
        const char* newCategory;
        // The protected name is compared without regard to case, so "recently USED" is refused,
        // but as a whole, so "Recently" passes. Of the names only the empty one is refused; three
        // spaces are enough.
        const char* refusal; // empty: accepted
    } cases[] = {
        {"", "None", "", "The Name cannot be empty"},
        {"   ", "None", "", ""},
        {"Torch", "New", "recently USED", "\"Recently Used\" is a protected category and cannot be used."},
        // The field counts whichever choice is made.
        {"Torch", "None", "Recently Used", "\"Recently Used\" is a protected category and cannot be used."},
        {"Torch", "New", "Recently", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.newCategory);
        // A new recorder for each row, so the texts compared below belong to this dialog alone.
        ScriptedBoxes boxes;
        EditSettingsDlg dialog(nullptr, QString(), QString(), QStringList(), QStringLiteral("  words  "));
        dialog.nameEdit->setText(QString::fromLatin1(c.name));
        dialog.newRadio->setChecked(true);
        // The text is typed while New is selected and stays in the field when the choice moves to
        // None, which is the state the fourth row is about.
        dialog.newCategoryEdit->setText(QString::fromLatin1(c.newCategory));
        if (QByteArray(c.radio) == "None")
            dialog.noneRadio->setChecked(true);
        dialog.accept();
        const QString refusal = QString::fromLatin1(c.refusal);
        // A QDialog starts with the result Rejected, so a refusal that leaves the dialog open
        // still reads as Rejected here.
        EXPECT_EQ(dialog.result(), refusal.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(boxes.Texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        if (refusal.isEmpty()) {
            // The name is returned as typed, blanks included, whereas the description loses the
            // spaces around it.
            EXPECT_EQ(dialog.Name(), QString::fromLatin1(c.name));
            EXPECT_EQ(dialog.Description(), QStringLiteral("words"));
        } else {
            EXPECT_EQ(boxes.requests[0].icon, QMessageBox::Critical);
        }
    }
}

TEST(PresetFileHelpers, PathsAndTooltips)
{
    EXPECT_EQ(SettingFolderPath("/r", "Didora", "Fire", false), QStringLiteral("/r/Didora/Fire/"));
    // An effect folder equal to the folder above it adds no level of its own, so the name appears
    // once in the path.
    EXPECT_EQ(SettingFolderPath("/r", "Didora", "Didora", false), QStringLiteral("/r/Didora/"));
    // An empty effect name leaves no doubled slash in front of the history folder.
    EXPECT_EQ(SettingFolderPath("/r", "Didora", "", true), QStringLiteral("/r/Didora/Recently Used/"));
    // In file names "/" becomes "-5-" and ":" becomes "-2-", and the spaces around the name are
    // dropped: category "a/b" and name " x:y " give "a-5-b__x-2-y".
    EXPECT_EQ(SettingFilePath("a/b", " x:y ", "/r", "Didora", "Fire", true),
              QStringLiteral("/r/Didora/Fire/Recently Used/a-5-b__x-2-y.f1s"));

    // A preset's tooltip is WrapToolTipText of its description without blank lines.
    struct Case {
        // A blank line between paragraphs shrinks to one line break with a space before it. The
        // longer text also ends in a space and a line break, the short one does not, so the
        // expected strings must match to the last blank.
        const char* description;
        const char* tooltip;
    } cases[] = {
        {"Two\n\nparagraphs", "Two \nparagraphs"},
        {"The first paragraph of a description\n\nand its second paragraph, long enough to wrap",
         "The first paragraph of a description \nand its second paragraph, long enough to wrap \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapToolTip(QString::fromLatin1(c.description)), QString::fromLatin1(c.tooltip)) << c.description;

    // A history name must hold a real date and time: month 13 fails although the digits are in
    // place, and so does a stamp without seconds. The extension may be in capitals but must be the
    // right one.
    struct NameCase {
        const char* name;
        bool history;
    } names[] = {
        {"2024_05_01_10_00_00.f1s", true}, {"2024_05_01_10_00_00.F1S", true}, {"2024_13_01_10_00_00.f1s", false},
        {"2024_05_01_10_00.f1s", false},   {"Hand Made.f1s", false},          {"2024_05_01_10_00_00.txt", false},
    };
    for (const NameCase& n : names)
        EXPECT_EQ(IsHistoryFileName(QString::fromLatin1(n.name)), n.history) << n.name;
}

TEST(PresetFileHelpers, HistoryEntriesSharingATimeStampCountOnceAndOnlyTheCountedOneIsPruned)
{
    // Ten time stamps, the oldest and the newest each written twice (in
    // capitals and in lower case). Newest first by name, the lower-case
    // ".f1s" of a stamp comes first and is the one that counts; its twin is
    // neither counted nor deleted. Pruning to 9 deletes the oldest counted
    // entry only.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList stamps;
    // Days 10 to 19, each with two digits, so sorting the names as text is the same as sorting
    // them by time.
    for (int i = 0; i < 10; ++i)
        stamps.append(QStringLiteral("2021_03_%1_08_30_00").arg(i + 10));
    QStringList written;
    for (const QString& stamp : stamps)
        written.append(stamp + QStringLiteral(".f1s"));
    // Needs a file system that tells capitals from lower case; elsewhere each twin would be the
    // same file as its partner and the count of twelve would not hold.
    written << stamps.first() + QStringLiteral(".F1S") << stamps.last() + QStringLiteral(".F1S");
    for (const QString& name : written) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<preset/>");
    }

    PruneRecentlyUsed(folder.path());

    QStringList expected = written;
    // Twelve files go in and eleven remain. The capital twin of the oldest stamp stays behind
    // although its partner is deleted.
    expected.removeOne(stamps.first() + QStringLiteral(".f1s"));
    // Puts capitals first, ".F1S" before ".f1s", which is the order QDir::Name gives when case is
    // not ignored.
    expected.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
}

class PresetProperties : public PresetTreeTest {
protected:
    // The files are written before the tree is made, so its first fill lists them all. "Torch" and
    // "Candle" share a category on purpose of the checks: when one leaves, the row "Glowing" must
    // stay for the other.
    void SetUp() override
    {
        PresetTreeTest::SetUp();
        torch = WritePreset(UserFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Torch"),
                            QStringLiteral("A flame"));
        WritePreset(UserFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Candle"));
        history =
            WritePreset(UserFolder(), kFire, QStringLiteral("Recently Used"), QStringLiteral("2024.05.01 10:00:00"),
                        QStringLiteral("Based on Torch"), EffectFolder(kFire) + QStringLiteral("/Recently Used"),
                        QStringLiteral("2024_05_01_10_00_00.f1s"));
        loose = WritePreset(UserFolder(), kGlow, QString(), QStringLiteral("Halo"));
        user = MakeTree(true);
    }

    // Pass "" for a preset without a category. The pointer is good only until the list is filled
    // again, since a refill creates new items, so look the item up afresh after each change.
    QTreeWidgetItem* Item(const char* name, const char* category)
    {
        return user->ItemForSetting(QString::fromLatin1(name), QString::fromLatin1(category));
    }

    QString torch;
    QString history;
    QString loose;
    std::unique_ptr<SettingsTreeWidget> user;
};

TEST_F(PresetProperties, EditMovesTheFile)
{
    // The counts belong to the process and not to this test, so only the difference is compared.
    const int editedBefore = UiUsageCounts().value(QStringLiteral("Setting Edited"));
    user->SetContextItem(Item("Torch", "Glowing"));
    dialogs.dialogAnswers.enqueue(Rename(QStringLiteral("Stick"), QStringLiteral("Wood"), QStringLiteral("Dry")));
    ClearApplied();
    user->onEditSetting();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Preset Properties"));
    EXPECT_EQ(dialogs.shown[0].name, QStringLiteral("Torch"));
    EXPECT_EQ(dialogs.shown[0].description, QStringLiteral("A flame"));
    // The user folder holds a history entry too, yet its category is not among those offered for
    // editing.
    EXPECT_EQ(dialogs.shown[0].offered, QStringList{"Glowing"});
    const QString moved = UserFolder() + QStringLiteral("/Fire/Wood__Stick.f1s");
    EXPECT_FALSE(QFileInfo::exists(torch));
    const ParameterMap map = ReadPreset(moved);
    EXPECT_EQ(ParameterValueAsString(map, FourCC("SEna")), QStringLiteral("Stick"));
    EXPECT_EQ(ParameterValueAsString(map, FourCC("SEca")), QStringLiteral("Wood"));
    EXPECT_EQ(ParameterValueAsString(map, FourCC("SEde")), QStringLiteral("Dry"));
    // A value that the dialog does not show must come through the rewrite as well.
    EXPECT_EQ(ParameterValueAsInt(map, FourCC("SMps")), 7);
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("Setting Edited")), editedBefore + 1);
    // The tree shows it at its new place, selected and applied.
    EXPECT_EQ(Children(*user, QStringLiteral("Glowing")), QStringList{"Candle"});
    EXPECT_EQ(Children(*user, QStringLiteral("Wood")), QStringList{"Stick"});
    ASSERT_NE(user->currentItem(), nullptr);
    EXPECT_EQ(user->currentItem()->text(0), QStringLiteral("Stick"));
    // Selecting the preset at its new place applies it, and this must happen once, not once for
    // each step of the edit.
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(bridge->filter->SettingName(kFire), QStringLiteral("Stick"));
    WaitForWriter(*user);
    // The same list again after the cache writer has ended: the refill from the new cache must
    // agree with what the edit changed in the tree directly.
    EXPECT_EQ(Children(*user, QStringLiteral("Wood")), QStringList{"Stick"});
}

TEST_F(PresetProperties, EditInPlaceAndOntoAnotherPreset)
{
    // Only the description: written in place, no question.
    user->SetContextItem(Item("Torch", "Glowing"));
    // Rename selects New even though "Glowing" exists. Typing an existing category leads to the
    // same file, so the edit counts as being in place.
    dialogs.dialogAnswers.enqueue(Rename(QStringLiteral("Torch"), QStringLiteral("Glowing"), QStringLiteral("New")));
    user->onEditSetting();
    EXPECT_TRUE(boxes.requests.isEmpty());
    EXPECT_EQ(ParameterValueAsString(ReadPreset(torch), FourCC("SEde")), QStringLiteral("New"));

    // Onto another preset's name: asked; No leaves both files as they were.
    const auto before = Snapshot(userBase);
    user->SetContextItem(Item("Candle", "Glowing"));
    dialogs.dialogAnswers.enqueue(Rename(QStringLiteral("Torch"), QStringLiteral("Glowing"), QString()));
    boxes.answers.enqueue(QMessageBox::No);
    user->onEditSetting();
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].text, QStringLiteral(" 'Torch' already exists. Would you like to replace it? This "
                                                     "operation cannot be undone"));
    EXPECT_EQ(Snapshot(userBase), before);
}

TEST_F(PresetProperties, EditNeverDeletesTheFileItHasJustWritten)
{
    // The item names its file through a link to the user folder: old and new
    // path differ as text but are one file.
    const QString alias = root + QStringLiteral("/alias");
    ASSERT_TRUE(QFile::link(UserFolder(), alias));
    QTreeWidgetItem* item = Item("Torch", "Glowing");
    // The item's path now runs through the link while the path made from name and category does
    // not. Comparing them as text would take this for a move: write the new file, then delete the
    // old one, which is the same file.
    item->setData(0, Qt::UserRole, alias + QStringLiteral("/Fire/Glowing__Torch.f1s"));
    user->SetContextItem(item);
    dialogs.dialogAnswers.enqueue(Rename(QStringLiteral("Torch"), QStringLiteral("Glowing"), QStringLiteral("Kept")));
    user->onEditSetting();
    // The existing target is the preset itself, so there is nothing to ask about either.
    EXPECT_TRUE(boxes.requests.isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(torch));
    EXPECT_EQ(ParameterValueAsString(ReadPreset(torch), FourCC("SEde")), QStringLiteral("Kept"));
}

TEST_F(PresetProperties, EditingAHistoryEntryMakesItAUserPreset)
{
    user->SetContextItem(user->ItemForSetting(QStringLiteral("2024.05.01 10:00:00"), QStringLiteral("Recently Used")));
    dialogs.dialogAnswers.enqueue(Rename(QStringLiteral("Kept"), QStringLiteral("Saved"), QString()));
    user->onEditSetting();
    // The history entry is moved, not copied: its old file must be gone once the new preset
    // exists.
    EXPECT_FALSE(QFileInfo::exists(history));
    EXPECT_TRUE(QFileInfo::exists(UserFolder() + QStringLiteral("/Fire/Saved__Kept.f1s")));
    // Recorded as the dialog opened, before the queued answer selected New. "Recently Used" is
    // protected, so a history entry starts without a category.
    EXPECT_EQ(dialogs.shown[0].checked, QStringLiteral("None"));
}

TEST_F(PresetProperties, Delete)
{
    struct Case {
        const char* name;
        const char* category;
        int answer;
        // The top level after the row has run. The rows build on each other: "Halo" survives the
        // No and goes with the Yes, and "Glowing" disappears only when "Torch", its last preset,
        // is deleted.
        QStringList topLevel;
    } cases[] = {
        {"Halo", "", QMessageBox::No, {"Recently Used", "Halo", "Glowing"}},
        {"Halo", "", QMessageBox::Yes, {"Recently Used", "Glowing"}},
        {"Candle", "Glowing", QMessageBox::Yes, {"Recently Used", "Glowing"}},
        {"Torch", "Glowing", QMessageBox::Yes, {"Recently Used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.answer == QMessageBox::Yes ? " yes" : " no"));
        QTreeWidgetItem* item = Item(c.name, c.category);
        ASSERT_NE(item, nullptr);
        // Read now, because the item no longer exists after a deletion.
        const QString path = item->data(0, Qt::UserRole).toString();
        // Without a context item the selected preset is deleted.
        user->setCurrentItem(item);
        boxes.requests.clear();
        boxes.answers.enqueue(c.answer);
        const int deletedBefore = UiUsageCounts().value(QStringLiteral("Setting Deleted"));
        // True is returned only for a deletion that took place; declining the question gives
        // false.
        EXPECT_EQ(user->onDeleteSetting(), c.answer == QMessageBox::Yes);
        ASSERT_EQ(boxes.requests.size(), 1);
        EXPECT_EQ(boxes.requests[0].text,
                  QStringLiteral("Are you sure you want to delete '%1'? This operation cannot be undone.")
                      .arg(QString::fromLatin1(c.name)));
        EXPECT_EQ(QFileInfo::exists(path), c.answer == QMessageBox::No);
        EXPECT_EQ(TopLevel(*user), c.topLevel);
        EXPECT_EQ(UiUsageCounts().value(QStringLiteral("Setting Deleted")),
                  deletedBefore + (c.answer == QMessageBox::Yes ? 1 : 0));
        EXPECT_EQ(user->ContextItem(), nullptr);
    }
    WaitForWriter(*user);
    EXPECT_EQ(TopLevel(*user), QStringList{"Recently Used"});
}

TEST_F(PresetProperties, DeleteSurvivesARefillOfTheListWhileTheQuestionIsOpen)
{
    QTreeWidgetItem* candle = Item("Candle", "Glowing");
    ASSERT_NE(candle, nullptr);
    const QString path = candle->data(0, Qt::UserRole).toString();
    user->SetContextItem(candle);
    // While the question is asked the cache writer ends and the list is made
    // anew: the item the menu was opened on no longer exists.
    const MessageBoxSeam::Answerer previous = MessageBoxSeam::SetAnswerer([this](const MessageBoxRequest&) {
        // Destroys the context item in the middle of onDeleteSetting, which therefore has to take
        // the path and name from it before asking and must not touch it afterwards.
        user->PopulateList();
        return int(QMessageBox::Yes);
    });
    EXPECT_TRUE(user->onDeleteSetting());
    MessageBoxSeam::SetAnswerer(previous);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(torch));
    // The file still existed during the refill, so "Candle" was listed again as a new item.
    // Deleting has to remove that one too, not just the item it started with.
    EXPECT_EQ(Item("Candle", "Glowing"), nullptr);
    EXPECT_NE(Item("Torch", "Glowing"), nullptr);
    EXPECT_EQ(user->ContextItem(), nullptr);
    WaitForWriter(*user);
    EXPECT_EQ(Item("Candle", "Glowing"), nullptr);
}

TEST_F(PresetProperties, Export)
{
    const QString target = root + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString key = QStringLiteral("FilterDialog/Didora/Export Folder");
    ScopedPreference noFolder(QString(), key, QVariant());

    // A preset is copied unchanged under its own file name.
    user->SetContextItem(Item("Torch", "Glowing"));
    dialogs.folderAnswers.enqueue(target);
    user->onExportSetting();
    // Compared as bytes: a plain export copies the file and does not read and rewrite the preset.
    EXPECT_EQ(FileBytes(target + QStringLiteral("/Glowing__Torch.f1s")), FileBytes(torch));
    // The chosen folder is remembered under this key, and the next export opens its folder
    // question there, as the check of folderStarts further down shows.
    EXPECT_EQ(QSettings().value(key).toString(), target);
    EXPECT_EQ(boxes.Texts(), QStringList{"The preset file was exported successfully."});
    EXPECT_EQ(boxes.requests[0].icon, QMessageBox::Information);

    // A history entry leaves with details asked for, under the chosen name.
    user->SetContextItem(user->ItemForSetting(QStringLiteral("2024.05.01 10:00:00"), QStringLiteral("Recently Used")));
    dialogs.folderAnswers.enqueue(target);
    // A history entry is named after its time stamp, so exporting one asks for details first, and
    // the file name is then built from the answer: "Mine" and "Best" give "Mine__Best.f1s".
    dialogs.dialogAnswers.enqueue(Rename(QStringLiteral("Best"), QStringLiteral("Mine"), QStringLiteral("d")));
    user->onExportSetting();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Enter Preset Details"));
    EXPECT_EQ(dialogs.shown[0].name, QStringLiteral("Exported Preset Name"));
    EXPECT_EQ(dialogs.folderStarts.last(), target);
    const ParameterMap exported = ReadPreset(target + QStringLiteral("/Mine__Best.f1s"));
    EXPECT_EQ(ParameterValueAsString(exported, FourCC("SEna")), QStringLiteral("Best"));
    EXPECT_EQ(ParameterValueAsString(exported, FourCC("SEca")), QStringLiteral("Mine"));

    // Over an existing file: asked with the name the tree shows; No keeps it.
    boxes.requests.clear();
    // QFile::copy does not overwrite, so the file from the first export has to go before another
    // can take its name.
    QFile::remove(target + QStringLiteral("/Glowing__Torch.f1s"));
    // Another preset's content under the target name, so that keeping and replacing the file can
    // be told apart by its bytes.
    ASSERT_TRUE(QFile::copy(loose, target + QStringLiteral("/Glowing__Torch.f1s")));
    user->SetContextItem(Item("Torch", "Glowing"));
    dialogs.folderAnswers.enqueue(target);
    boxes.answers.enqueue(QMessageBox::No);
    user->onExportSetting();
    EXPECT_EQ(boxes.Texts(), QStringList{" 'Torch' already exists. Would you like to replace it? This operation "
                                         "cannot be undone"});
    EXPECT_EQ(FileBytes(target + QStringLiteral("/Glowing__Torch.f1s")), FileBytes(loose));
    boxes.requests.clear();
    user->SetContextItem(Item("Torch", "Glowing"));
    dialogs.folderAnswers.enqueue(target);
    boxes.answers.enqueue(QMessageBox::Yes);
    user->onExportSetting();
    EXPECT_EQ(FileBytes(target + QStringLiteral("/Glowing__Torch.f1s")), FileBytes(torch));

    // Into its own folder, over itself: the preset stays whole.
    const QByteArray original = FileBytes(torch);
    boxes.requests.clear();
    user->SetContextItem(Item("Torch", "Glowing"));
    // Source and target are now one file. Removing the target before copying would destroy the
    // preset, so the bytes are compared with those from before.
    dialogs.folderAnswers.enqueue(QFileInfo(torch).absolutePath());
    boxes.answers.enqueue(QMessageBox::Yes);
    user->onExportSetting();
    EXPECT_EQ(FileBytes(torch), original);
    EXPECT_EQ(boxes.Texts().last(), QStringLiteral("The preset file was exported successfully."));

    // No folder chosen: nothing happens.
    boxes.requests.clear();
    user->SetContextItem(Item("Torch", "Glowing"));
    // No folder answer is queued this time, which stands for a cancelled folder question. Neither
    // the replace question nor the success message may follow.
    user->onExportSetting();
    EXPECT_TRUE(boxes.requests.isEmpty());
}

} // namespace
} // namespace didora::testing
