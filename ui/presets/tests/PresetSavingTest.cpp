// Saving user presets, copying factory presets, and the Recently Used history.

#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "ui/presets/SettingFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace didora::testing {
namespace {

// Drives the preset trees through scripted dialogs and message boxes, then checks the result in
// three places: the files on disk, the tree items, and the settings recorded as applied. Answers
// must be queued before the call that shows the dialog or box, because the tests inspect the
// outcome as soon as that call returns. Tests share a fixture holding one factory tree and one
// user tree over folders prepared beforehand. Some tests compare whole folder listings or
// snapshots, so a stray or missing file fails them too.
QStringList FileNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Builds an accepted dialog answer. The lambda captures by value because it runs only when the
// dialog is shown, after the caller's temporary strings are gone. An empty newCategory selects the
// "none" radio button; other text selects "new" and fills in the category field.
DialogAnswer Answer(const QString& name, const QString& newCategory, const QString& description)
{
    return DialogAnswer{[=](EditSettingsDlg& dialog) {
                            dialog.nameEdit->setText(name);
                            if (newCategory.isEmpty()) {
                                dialog.noneRadio->setChecked(true);
                            } else {
                                dialog.newRadio->setChecked(true);
                                dialog.newCategoryEdit->setText(newCategory);
                            }
                            dialog.descriptionEdit->setPlainText(description);
                        },
                        true};
}

class PresetSaving : public PresetTreeTest {
protected:
    void SetUp() override
    {
        PresetTreeTest::SetUp();
        // The presets are written before the trees are made, since tests look up Torch in the
        // factory tree without repopulating it.
        torch = WritePreset(FactoryFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Torch"),
                            QStringLiteral("A flame"));
        WritePreset(FactoryFolder(), kFire, QString(), QStringLiteral("Factory Default"));
        factory = MakeTree(false);
        user = MakeTree(true);
    }

    QString torch;
    std::unique_ptr<SettingsTreeWidget> factory;
    std::unique_ptr<SettingsTreeWidget> user;
};

TEST_F(PresetSaving, SaveWritesTheCurrentSettingAsAUserPreset)
{
    // Selecting Torch makes it the current setting, which is where the name and category proposed
    // by the dialog come from.
    factory->setCurrentItem(factory->ItemForSetting(QStringLiteral("Torch"), QStringLiteral("Glowing")));
    // The value 99 differs from the 7 that the copy test finds for Torch, so reading 99 back shows
    // that the live parameters were saved and not those of the preset file.
    bridge->currentParameters.insert(FourCC("SMps"), 99);
    bridge->filter->SetSettingModified(true, kFire);
    // The usage count is compared as a difference, so a count left by earlier activity does not
    // matter.
    const int savedBefore = UiUsageCounts().value(QStringLiteral("Setting Saved"));
    QSignalSpy changed(user.get(), &SettingsTreeWidget::SettingsChanged);
    dialogs.dialogAnswers.enqueue(Answer(QStringLiteral("My Torch"), QStringLiteral("Mine"), QStringLiteral("Mine")));
    // Drops what selecting Torch recorded, so the sizes checked later cover only the save.
    ClearApplied();

    user->onSaveCurrentSetting();

    // The dialog proposed the current setting's details.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].name, QStringLiteral("Torch"));
    EXPECT_EQ(dialogs.shown[0].checked, QStringLiteral("New"));
    EXPECT_EQ(dialogs.shown[0].newCategory, QStringLiteral("Glowing"));
    // The file name joins category and name with two underscores, inside the folder of the effect:
    // Mine and My Torch give "Mine__My Torch.f1s".
    const QString path = UserFolder() + QStringLiteral("/Fire/Mine__My Torch.f1s");
    const ParameterMap saved = ReadPreset(path);
    EXPECT_EQ(ParameterValueAsString(saved, FourCC("SEna")), QStringLiteral("My Torch"));
    EXPECT_EQ(ParameterValueAsString(saved, FourCC("SEca")), QStringLiteral("Mine"));
    EXPECT_EQ(ParameterValueAsString(saved, FourCC("SEde")), QStringLiteral("Mine"));
    EXPECT_EQ(ParameterValueAsInt(saved, FourCC("SMps")), 99);
    EXPECT_EQ(ParameterValueAsInt(saved, FourCC("FiMO")), kFire);
    // The setting was marked as modified before the save, yet the file must not carry an SEmo
    // entry.
    EXPECT_FALSE(saved.contains(FourCC("SEmo")));
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("Setting Saved")), savedBefore + 1);

    // Applied quietly, then selected and loaded from the new file: one undo step.
    ASSERT_EQ(applied.size(), 2);
    EXPECT_TRUE(appliedQuietly[0]);
    EXPECT_FALSE(appliedQuietly[1]);
    ASSERT_NE(user->currentItem(), nullptr);
    EXPECT_EQ(user->currentItem()->text(0), QStringLiteral("My Torch"));
    EXPECT_TRUE(user->currentItem()->parent()->isExpanded());
    EXPECT_FALSE(bridge->filter->IsSettingModified(kFire));
    EXPECT_TRUE(bridge->filter->IsUserSetting(kFire));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0].at(0).toStringList(), QStringList{path});

    // Saving again under the same name asks before replacing; one item stays.
    dialogs.dialogAnswers.enqueue(Answer(QStringLiteral("My Torch"), QStringLiteral("Mine"), QStringLiteral("Two")));
    boxes.answers.enqueue(QMessageBox::Yes);
    user->onSaveCurrentSetting();
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].text, QStringLiteral(" 'My Torch' already exists. Would you like to replace it? "
                                                     "This operation cannot be undone"));
    EXPECT_EQ(boxes.requests[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(ParameterValueAsString(ReadPreset(path), FourCC("SEde")), QStringLiteral("Two"));
    // The replaced file can be read at once, but the tree is compared only after the wait.
    WaitForWriter(*user);
    EXPECT_EQ(Children(*user, QStringLiteral("Mine")), QStringList{"My Torch"});
}

TEST_F(PresetSaving, DeclinedOrCancelledSavesWriteNothing)
{
    SetCurrentEffect(kFire);
    bridge->filter->SetSettingName(QStringLiteral("Factory Default"), kFire);
    // Keep has no category, and the second answer below leaves the category empty too, so both
    // lead to the same preset and the replace question appears. It is written before the snapshot,
    // so the comparison also proves that its old description survives.
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("Keep"), QStringLiteral("old"));
    const auto before = Snapshot(userBase);
    // The neutral setting is proposed as "New Preset".
    dialogs.dialogAnswers.enqueue(DialogAnswer{{}, false});
    user->onSaveCurrentSetting();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].name, QStringLiteral("New Preset"));
    dialogs.dialogAnswers.enqueue(Answer(QStringLiteral("Keep"), QString(), QStringLiteral("new")));
    boxes.answers.enqueue(QMessageBox::No);
    user->onSaveCurrentSetting();
    EXPECT_EQ(Snapshot(userBase), before);
    // The factory tree saves nothing.
    factory->WriteCurrentSetting(false);
    factory->WriteCurrentSetting(true);
    EXPECT_EQ(Snapshot(userBase), before);
    EXPECT_EQ(dialogs.shown.size(), 2);
}

TEST_F(PresetSaving, CopyAFactoryPresetIntoTheUserPresets)
{
    // The copy takes its source from the context item, so the test sets that and leaves the
    // current item alone.
    factory->SetContextItem(factory->ItemForSetting(QStringLiteral("Torch"), QStringLiteral("Glowing")));
    dialogs.dialogAnswers.enqueue(Answer(QStringLiteral("Stick"), QStringLiteral("Copies"), QStringLiteral("copied")));
    ClearApplied();
    factory->onSaveAFactorySetting();
    const QString path = UserFolder() + QStringLiteral("/Fire/Copies__Stick.f1s");
    const ParameterMap copy = ReadPreset(path);
    EXPECT_EQ(ParameterValueAsString(copy, FourCC("SEna")), QStringLiteral("Stick"));
    EXPECT_EQ(ParameterValueAsInt(copy, FourCC("SMps")), 7);
    // The factory file is untouched.
    EXPECT_EQ(ParameterValueAsString(ReadPreset(torch), FourCC("SEna")), QStringLiteral("Torch"));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_TRUE(appliedQuietly[0]);
    // Selected (without loading again) a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return user->currentItem() != nullptr; }, 5000));
    EXPECT_EQ(user->currentItem()->text(0), QStringLiteral("Stick"));
    EXPECT_EQ(applied.size(), 1);
}

TEST_F(PresetSaving, RecentlyUsedEntryDescribesItsOrigin)
{
    // The first line is built from category and name joined by " | ". With an empty category the
    // separator stays, giving two spaces in "Based on  | Plain", while Factory Default is written
    // without any separator.
    struct Case {
        const char* what;
        const char* category;
        const char* name;
        bool modified;
        const char* firstLine;
    } cases[] = {
        {"neutral", "", "Factory Default", false, "Based on Factory Default"},
        {"uncategorised", "", "Plain", false, "Based on  | Plain"},
        {"modified", "Glowing", "Torch", true, "Based on Glowing | Torch (modified)"},
    };
    const QString history = UserFolder() + QStringLiteral("/Fire/Recently Used");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a history folder, so exactly one file must exist after the
        // write.
        QDir(history).removeRecursively();
        SetCurrentEffect(kFire);
        bridge->filter->SetSettingCategory(QString::fromLatin1(c.category), kFire);
        bridge->filter->SetSettingName(QString::fromLatin1(c.name), kFire);
        bridge->filter->SetSettingModified(c.modified, kFire);
        // The stamp holds whole seconds only. An entry written at 10:00:05.7 reads back as
        // 10:00:05, which would be earlier than an exact start time, so one second of slack is
        // allowed.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        user->WriteCurrentSetting(true);
        const QStringList files = FileNames(history);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(IsHistoryFileName(files[0])) << files[0].toStdString();
        const ParameterMap entry = ReadPreset(history + QLatin1Char('/') + files[0]);
        EXPECT_EQ(ParameterValueAsString(entry, FourCC("SEca")), QStringLiteral("Recently Used"));
        const QDateTime stamp =
            QDateTime::fromString(ParameterValueAsString(entry, FourCC("SEna")), QStringLiteral("yyyy.MM.dd hh:mm:ss"));
        EXPECT_TRUE(stamp.isValid() && stamp >= before);
        // The description has three paragraphs separated by a blank line with CRLF endings, so the
        // split uses the full four-character separator.
        const QStringList lines = ParameterValueAsString(entry, FourCC("SEde")).split(QStringLiteral("\r\n\r\n"));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QString::fromLatin1(c.firstLine));
        EXPECT_EQ(lines[1], QStringLiteral("Used on file: /photos/beach.jpg"));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Applied on: ")));
    }
}

TEST_F(PresetSaving, HistoryKeepsTheTenNewestTimeStampedEntries)
{
    // Twelve entries, one in capitals, a hand-made preset and a note: only
    // time-stamped preset files count, and only they are pruned.
    const QString history = UserFolder() + QStringLiteral("/Fire/Recently Used");
    ASSERT_TRUE(QDir().mkpath(history));
    QStringList stamps;
    // The days run from 10 to 21, always two digits, so sorting the names as text also sorts them
    // by date.
    for (int i = 0; i < 12; ++i)
        stamps.append(QStringLiteral("2020_01_%1_10_00_00").arg(i + 10));
    for (const QString& stamp : stamps) {
        const QString fileName = stamp + (stamp == stamps[11] ? QStringLiteral(".F1S") : QStringLiteral(".f1s"));
        WritePreset(UserFolder(), kFire, QStringLiteral("Recently Used"), stamp, QString(),
                    EffectFolder(kFire) + QStringLiteral("/Recently Used"), fileName);
    }
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("Hand Made"), QString(),
                EffectFolder(kFire) + QStringLiteral("/Recently Used"));
    {
        // The inner scope closes the note, flushing its text to disk, before the history is
        // written and pruned.
        QFile note(history + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("keep me");
    }
    SetCurrentEffect(kFire);
    user->WriteCurrentSetting(true);

    QStringList expected{QStringLiteral("Hand Made.f1s"), QStringLiteral("notes.txt")};
    // Twelve old entries plus the new one make thirteen, so the three oldest, indexes 0 to 2, must
    // go. Indexes 3 to 11 stay, and with the new entry they make ten. The last one keeps its
    // capital extension.
    for (int i = 3; i < 12; ++i)
        expected.append(stamps[i] + (i == 11 ? QStringLiteral(".F1S") : QStringLiteral(".f1s")));
    QStringList files = FileNames(history);
    // The new entry is the one that is not among the old.
    QStringList added;
    for (const QString& file : files) {
        if (!expected.contains(file))
            added.append(file);
    }
    ASSERT_EQ(added.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(IsHistoryFileName(added[0]));
    files.removeOne(added[0]);
    // The listing is already sorted by name while the expected names were appended by hand, so
    // they are sorted before the exact comparison.
    expected.sort();
    EXPECT_EQ(files, expected);
}

TEST_F(PresetSaving, HeaderLanguageMaps)
{
    ParameterMap map = NewParameterMap();
    // The German name must survive while the English one is added beside it, so writing a header
    // may not replace the whole language map.
    map.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("de-de"), QStringLiteral("Fackel")}});
    map.insert(FourCC("SEld"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("old")}});
    SettingsTreeWidget::SetSettingHeader(map, QStringLiteral("Torch"), QStringLiteral("Glowing"),
                                         QStringLiteral("emptydesc"));
    EXPECT_EQ(map.value(FourCC("SEls")).toMap(),
              (QVariantMap{{"de-de", QStringLiteral("Fackel")}, {"en-us", QStringLiteral("Torch")}}));
    EXPECT_EQ(map.value(FourCC("SElc")).toMap(), (QVariantMap{{"en-us", QStringLiteral("Glowing")}}));
    // The English description already present stays "old", although SEde receives the new text.
    EXPECT_EQ(map.value(FourCC("SEld")).toMap(), (QVariantMap{{"en-us", QStringLiteral("old")}}));
    EXPECT_EQ(ParameterValueAsString(map, FourCC("SEde")), QStringLiteral("emptydesc"));
}

TEST_F(PresetSaving, InsertedItemsTakeTheirSortedPlace)
{
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("Beta"));
    WritePreset(UserFolder(), kFire, QStringLiteral("Glass"), QStringLiteral("Pane"));
    WritePreset(UserFolder(), kFire, QStringLiteral("Recently Used"), QStringLiteral("2024.01.01 00:00:00"), QString(),
                EffectFolder(kFire) + QStringLiteral("/Recently Used"), QStringLiteral("2024_01_01_00_00_00.f1s"));
    // The user tree was made during set-up, before these three presets existed, so it has to be
    // filled again.
    user->PopulateList();
    WaitForWriter(*user);
    ASSERT_EQ(TopLevel(*user), (QStringList{"Recently Used", "Beta", "Glass"}));
    // The cases run in order on one tree, so each expected list includes the earlier insertions.
    // Gamma follows Alpha but stands ahead of Recently Used, and the new category Clay goes
    // between them. Vase joins the existing Glass category, leaving the top level unchanged, and
    // Zed lands at the end.
    struct Case {
        const char* name;
        const char* category;
        QStringList topLevel;
    } cases[] = {
        {"Alpha", "", {"Alpha", "Recently Used", "Beta", "Glass"}},
        {"Gamma", "", {"Alpha", "Gamma", "Recently Used", "Beta", "Glass"}},
        {"Cup", "Clay", {"Alpha", "Gamma", "Clay", "Recently Used", "Beta", "Glass"}},
        {"Vase", "Glass", {"Alpha", "Gamma", "Clay", "Recently Used", "Beta", "Glass"}},
        {"Zinc", "Zed", {"Alpha", "Gamma", "Clay", "Recently Used", "Beta", "Glass", "Zed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user->InsertSettingItem(QString::fromLatin1(c.name), QString::fromLatin1(c.category),
                                root + QStringLiteral("/none.f1s"), QString());
        EXPECT_EQ(TopLevel(*user), c.topLevel);
    }
    // Vase must be sorted after Pane inside the existing category, which the top-level lists
    // cannot show.
    EXPECT_EQ(Children(*user, QStringLiteral("Glass")), (QStringList{"Pane", "Vase"}));
}

} // namespace
} // namespace didora::testing
