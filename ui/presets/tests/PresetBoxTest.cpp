// The embedded preset box: value texts, loading and previewing sub-presets,
// its menus, saving, deleting, renaming and restoring, checking whether the
// values still match, and the disclosure.

#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/ParameterControl.h"
#include "ui/presets/PresetGroupbox.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace didora::testing {
namespace {

// Drives a real PresetGroupbox against small sub-preset files in a factory and a user folder, and
// checks what it emits, shows and writes. The fixture writes the files and the current parameters
// first and builds the box last; three recording controls then stand in for the group's sliders.
// Values leave the box as signals, which a lambda stores in the bridge's current parameters and
// adds to a log, so a test can compare the exact order of values, choice, undo step and finish.
// Dialog and message box answers are queued before the command that asks for them.
const int32_t kFlameWidth = FourCC("SMps");
const int32_t kExpansion = FourCC("FIsw");
// The box's own parameter: its value is the choice as text, such as "Factory: Soft", not a setting
// of the flames.
const int32_t kOwnKey = FourCC("tPbx");

/// A grouped control of one or more keys that shows what it is given.
class KeyControl : public ParameterControl {
    Q_OBJECT
public:
    // In the initialiser the outer keys is the member and the inner one the parameter, so the move
    // fills the member as intended.
    explicit KeyControl(QVector<int> keys) : keys(std::move(keys)) { setMinimumSize(120, 20); }
    QVector<int> ParameterKeys() const override { return keys; }
    // Records without emitting. If it emitted, a value pushed in by the box would come back as a
    // user edit and add entries to the log.
    void SetValueWithKey(int key, QVariant value) override { shown[key] = value; }
    /// A user edit: the value, then the undo step.
    void Edit(int key, const QVariant& value)
    {
        // The value is in place before the signals go out, so a slot that looks at the control
        // sees the new one. The order of the two signals is part of what the hand edit test
        // compares.
        shown[key] = value;
        emit ValueChanged(key, value);
        emit AddUndoStep();
    }
    QVector<int> keys;
    QMap<int, QVariant> shown;
signals:
    // The box passes this on as its own AddUndoStep, which shows up as "undo" in the log.
    void AddUndoStep();
};

// Stands in for the window around the box. A test sets undoing to pretend that an undo is being
// applied, and reads titles to learn that the box asked for a new window title.
class Owner : public PresetBoxOwner {
public:
    bool UndoOrRedoInProgress() const override { return undoing; }
    void UpdateWindowTitle() override { ++titles; }
    bool undoing = false;
    int titles = 0;
};

// Fixture with one box, its three controls and the log. A test may call MakeBox again for a fresh
// box; the files, the current parameters, the owner and the log carry over, so it has to reset
// those itself.
class PresetBox : public PresetTreeTest {
public:
    void SetUp() override
    {
        PresetTreeTest::SetUp();
        // The default "Factory: Soft" matters to the hand edit test: a changed Soft is shown as
        // plain "Custom", while a changed Roaring keeps its name as "Roaring*".
        RegisterParameter(kOwnKey, QMetaType::QString, QStringLiteral("Factory: Soft"), QStringLiteral("Flames"),
                          FourCC("tPbo"), false);
        SetCurrentEffect(kFire);
        // 50 and 0 match none of the files written below, so a value that was really loaded can be
        // told from one left as it was.
        bridge->currentParameters.insert(kFlameWidth, 50);
        bridge->currentParameters.insert(kExpansion, 0);
        factoryFlames = bridge->FactorySettingsFolder() + QStringLiteral("/Flames");
        userFlames = bridge->UserSettingsFolder() + QStringLiteral("/Flames");
        soft = WriteSubPreset(factoryFlames, QStringLiteral("Soft"), QString(), 12, 3, QStringLiteral("Gentle"));
        WriteSubPreset(factoryFlames, QStringLiteral("Soft 2"), QString(), 13, 3);
        // The category becomes part of the file name: this one is stored as Big__Roaring, and the
        // choice text names it that way too.
        WriteSubPreset(factoryFlames, QStringLiteral("Roaring"), QStringLiteral("Big"), 90, 20);
        // Lies in the right folder but carries another filter name, so the box must neither list
        // nor load it.
        WriteSubPreset(factoryFlames, QStringLiteral("Stranger"), QString(), 1, 1, QString(), QStringLiteral("Glow"));
        // The ampersand is there for the menus, where it has to be doubled to show as itself.
        mine = WriteSubPreset(userFlames, QStringLiteral("Salt & Pepper"), QStringLiteral("Mine"), 33, 4);
        // Last, because tests choose entries without rebuilding the menus first: the files and the
        // registered key must exist when the box is made.
        MakeBox();
    }

    // Writes one sub-preset and returns its path. Name and category go both into the header and
    // into the file name: "Mine" and "Salt & Pepper" give Mine__Salt & Pepper.f1s, while an empty
    // category leaves just the name, as in Soft.f1s.
    static QString WriteSubPreset(const QString& folder, const QString& name, const QString& category, int width,
                                  int expansion, const QString& description = QString(),
                                  const QString& filter = QStringLiteral("Flames"))
    {
        ParameterMap map = NewParameterMap();
        map.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("en-us"), name}});
        map.insert(FourCC("SElc"), QVariantMap{{QStringLiteral("en-us"), category}});
        map.insert(FourCC("SEld"), QVariantMap{{QStringLiteral("en-us"), description}});
        map.insert(kFlameWidth, width);
        map.insert(kExpansion, expansion);
        const QString path = folder + QLatin1Char('/') + PresetFileName(category, name);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // can't be used in a function that returns one.
        EXPECT_TRUE(WritePresetFile(path, map, filter));
        return path;
    }

    // Replaces the box and all three control pointers, so a pointer taken from an earlier box must
    // not be used afterwards.
    void MakeBox()
    {
        box = std::make_unique<PresetGroupbox>(kOwnKey, QStringLiteral("Flames"), QStringLiteral("Flames"), 1);
        box->SetDialogs(&dialogs);
        box->SetOwner(&owner);
        width = new KeyControl({kFlameWidth});
        expansion = new KeyControl({kExpansion});
        // Edits the same key as width. This is how the tests see that a loaded value is emitted
        // once for each control and reaches both.
        twin = new KeyControl({kFlameWidth});
        box->AddControl(width);
        // The true marks a control that stays visible when the disclosure is closed.
        box->AddControl(expansion, true);
        box->AddControl(twin);
        // The window stand-in: stores what the box sets and logs it.
        QObject::connect(box.get(), &PresetGroupbox::ValueChanged, box.get(), [this](int key, const QVariant& v) {
            // Keeps the current parameters in step with the box. Saving takes its values from
            // there, so without this a chosen sub-preset would not be what gets saved.
            bridge->currentParameters.insert(key, v);
            // The box's own key is left out of the entry, so a choice reads "QString Factory:
            // Soft" and a setting "SMps int 12".
            log.append((key == kOwnKey ? QString() : FourCCText(key) + QLatin1Char(' ')) + Describe(v));
        });
        QObject::connect(box.get(), &PresetGroupbox::AddUndoStep, box.get(), [this]() { log.append("undo"); });
        QObject::connect(box.get(), &PresetGroupbox::PresetFinishedLoading, box.get(),
                         [this](int, bool user) { log.append(QStringLiteral("finished %1").arg(user)); });
        box->resize(260, 160);
        // The box has to be visible: a hidden one doesn't turn Custom on an edit, and the
        // disclosure test asks its controls whether they are visible.
        box->show();
    }

    // Puts the type name in front, so the number 12 ("int 12") and the text 12 ("QString 12")
    // don't pass for each other.
    static QString Describe(const QVariant& v)
    {
        return QString::fromLatin1(v.typeName()) + QLatin1Char(' ') + v.toString();
    }

    static QString FourCCText(int key)
    {
        // Unsigned, so the shifts bring in zeros even when the top bit is set. Each char() then
        // keeps the low byte: for "SMps", 0x534D7073, a shift by 8 gives 0x534D70, of which 0x70,
        // the "p", is left.
        const uint32_t k = static_cast<uint32_t>(key);
        return QString(QLatin1Char(char(k >> 24))) + QLatin1Char(char(k >> 16)) + QLatin1Char(char(k >> 8)) +
               QLatin1Char(char(k));
    }

    /// The preset menu as texts: entries, "-" for separators (with their
    /// text), submenus as "Title > entry", a checked entry marked "[x]".
    static QStringList MenuTexts(QMenu* menu, const QString& prefix = QString())
    {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                texts.append(QStringLiteral("-") + action->text());
            } else if (action->menu()) {
                // The submenu's title appears only as a prefix of its entries, so an empty submenu
                // leaves no trace in the list.
                texts += MenuTexts(action->menu(), prefix + action->text() + QStringLiteral(" > "));
            } else {
                texts.append(prefix + action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString()));
            }
        }
        return texts;
    }

    // Searches depth first in menu order and returns the first match, or null. Where both folders
    // hold the same name, that is the entry listed first. Submenu titles are not matched, and the
    // text must be in menu form, with "&&" for an ampersand.
    static QAction* FindAction(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                if (QAction* inner = FindAction(action->menu(), text))
                    return inner;
            } else if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    void Choose(const QString& text)
    {
        QAction* action = FindAction(box->PresetMenu(), text);
        // A failed ASSERT leaves only this helper; the calling test runs on and will usually fail
        // at its next check.
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
    }

    // Triggering runs the command at once, dialogs included, so their answers must be queued
    // before this call.
    void Command(const QString& text)
    {
        QAction* action = FindAction(box->CommandMenu(), text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
    }

    QStringList CommandStates() const
    {
        QStringList states;
        for (QAction* action : box->CommandMenu()->actions())
            states.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return states;
    }

    QString factoryFlames;
    QString userFlames;
    QString soft;
    QString mine;
    // Declared before box and therefore destroyed after it, since the box is given its address.
    Owner owner;
    std::unique_ptr<PresetGroupbox> box;
    KeyControl* width = nullptr;
    KeyControl* expansion = nullptr;
    KeyControl* twin = nullptr;
    QStringList log;
};

TEST_F(PresetBox, ValueTextsNameOneFileOfTheBoxFolder)
{
    // Needed for the second case: a display name other than "Custom" takes a readable file of this
    // box.
    WriteSubPreset(userFlames, QStringLiteral("Big Flame"), QString(), 70, 5);
    struct Case {
        QString text;
        int mode;
        QString fileName;
        QString displayName;
        QString path; // relative to the user or factory folder
    };
    // The modes follow the prefix: Factory 0, User 1, Custom_Factory 2, Custom 3. Runs of white
    // space shrink to one blank, and characters that could lead out of the folder become numbered
    // marks, "/" turning into "-5-", so "../x" ends as "..-5-x". "Custom: Soft" looks in the user
    // folder, where no Soft exists, and so shows "Custom"; "Custom_Factory: Soft" finds the
    // factory file.
    const Case cases[] = {
        {"Factory: Soft", 0, "Soft", "Soft", "factory:Soft.f1s"},
        {"User:   Big \t  Flame", 1, "Big Flame", "Big Flame", "user:Big Flame.f1s"},
        {"Custom: Soft", 3, "Soft", "Custom", "user:Soft.f1s"},
        {"Custom_Factory: Soft", 2, "Soft", "Soft", "factory:Soft.f1s"},
        // Not a prefix: letter case counts.
        {"factory: Soft", 3, "Custom", "Custom", "user:Custom.f1s"},
        {"Factory:", 0, "", "Custom", ""},
        {"", 0, "", "Custom", ""},
        // Another filter name: not one of the box's sub-presets.
        {"Factory: Stranger", 0, "Stranger", "Custom", "factory:Stranger.f1s"},
        // Names from a parameter are names: they never leave the folder.
        {"User: ../x", 1, "..-5-x", "Custom", "user:..-5-x.f1s"},
        {"User: /etc/passwd", 1, "-5-etc-5-passwd", "Custom", "user:-5-etc-5-passwd.f1s"},
        {"User: a\\b:c", 1, "a-1-b-2-c", "Custom", "user:a-1-b-2-c.f1s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        PresetBoxState state;
        state.ParseValueText(QStringLiteral("Flames"), c.text);
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.fileName, c.fileName);
        EXPECT_EQ(state.DisplayName(), c.displayName);
        QString expected = c.path;
        expected.replace(QStringLiteral("factory:"), factoryFlames + QLatin1Char('/'));
        expected.replace(QStringLiteral("user:"), userFlames + QLatin1Char('/'));
        EXPECT_EQ(state.FilePath(), expected);
    }
}

TEST_F(PresetBox, ChoosingASubPresetEmitsItsValuesThenTheChoice)
{
    Choose(QStringLiteral("Soft"));
    // In ascending key order; two controls edit the flame width: it is
    // emitted for each.
    EXPECT_EQ(log,
              (QStringList{"FIsw int 3", "SMps int 12", "SMps int 12", "QString Factory: Soft", "undo", "finished 0"}));
    // The box sets its controls itself; the lambda that stores the values doesn't touch them.
    EXPECT_EQ(width->shown.value(kFlameWidth), QVariant(12));
    EXPECT_EQ(twin->shown.value(kFlameWidth), QVariant(12));
    EXPECT_EQ(expansion->shown.value(kExpansion), QVariant(3));
    EXPECT_EQ(box->State().mode, int(PresetBoxState::Factory));
    EXPECT_EQ(box->Chooser()->itemText(0), QStringLiteral("Soft"));

    // The prefix decides the folder; the slot only the user flag.
    log.clear();
    QAction asUser(QStringLiteral("as user"), nullptr);
    asUser.setData(QStringLiteral("Factory: Big__Roaring"));
    // The slot takes no argument, so the test triggers a connected action instead of calling the
    // slot directly.
    QObject::connect(&asUser, SIGNAL(triggered()), box.get(), SLOT(UserPresetSelected()));
    asUser.trigger();
    EXPECT_EQ(log, (QStringList{"FIsw int 20", "SMps int 90", "SMps int 90", "QString Factory: Big__Roaring", "undo",
                                "finished 1"}));
}

TEST_F(PresetBox, ChoicesThatNameNoSubPresetApplyNothing)
{
    // Each text fails for its own reason: two are Custom modes, which are not loaded even where
    // the file exists, one has no name, one no file, one another filter, and one a prefix in the
    // wrong letter case.
    const char* texts[] = {
        "Custom: Soft", "Custom_Factory: Soft", "Factory:", "User: Missing", "Factory: Stranger", "factory: Soft"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        log.clear();
        QAction action(QStringLiteral("x"), nullptr);
        action.setData(QString::fromUtf8(text));
        QMetaObject::invokeMethod(box.get(), "PresetSelected", Q_ARG(QAction*, &action));
        // Not even an undo step or a finish may be reported, or an empty undo step would be left
        // behind.
        EXPECT_EQ(log, QStringList());
        EXPECT_TRUE(width->shown.isEmpty());
    }
}

TEST_F(PresetBox, MenusListBothFoldersAndShowTheChoice)
{
    // The same name as a factory file, to show that the check mark goes by folder and name
    // together.
    WriteSubPreset(userFlames, QStringLiteral("Soft"), QString(), 20, 2);
    struct Case {
        const char* what;
        QString value; // shown from outside first; empty: the box as made
        QStringList menu;
        QString combo;
        QStringList commands;
    };
    const QStringList factoryEntries{"Big > Roaring", "Soft", "Soft 2"};
    const QStringList onlyFactory{"Save As Preset", "Delete (off)", "Rename (off)"};
    // The cases run in order on one box, and the state after the last one is still used below the
    // loop. Only a User choice enables Delete and Rename. The "(*modified)" entry with its
    // separator appears for a Custom state alone.
    const Case cases[] = {
        {"a new box", QString(),
         QStringList{"Custom (*modified) [x]", "-"} + factoryEntries +
             QStringList{"-User Settings", "Mine > Salt && Pepper", "Soft"},
         "Custom", onlyFactory},
        {"a factory sub-preset", "Factory: Soft",
         QStringList{"Big > Roaring", "Soft [x]", "Soft 2", "-User Settings", "Mine > Salt && Pepper", "Soft"}, "Soft",
         onlyFactory},
        {"a user sub-preset of the same name",
         "User: Soft",
         QStringList{"Big > Roaring", "Soft", "Soft 2", "-User Settings", "Mine > Salt && Pepper", "Soft [x]"},
         "Soft",
         {"Save As Preset", "Delete", "Rename"}},
        {"a sub-preset changed by hand", "Custom: Mine__Salt & Pepper",
         QStringList{"Salt && Pepper (*modified) [x]", "-"} + factoryEntries +
             QStringList{"-User Settings", "Mine > Salt && Pepper", "Soft"},
         "Salt & Pepper*", onlyFactory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value.isEmpty())
            box->RebuildMenus();
        else
            box->SetValueWithKey(kOwnKey, c.value);
        EXPECT_EQ(MenuTexts(box->PresetMenu()), c.menu);
        EXPECT_EQ(box->Chooser()->itemText(0), c.combo);
        EXPECT_EQ(CommandStates(), c.commands);
    }
    EXPECT_TRUE(log.isEmpty()); // values set from outside are only shown
    // The factory category "Big" isn't offered, and the user's Soft, having no category, adds
    // none.
    EXPECT_EQ(box->UserCategories(), QStringList{"Mine"});

    // Without a readable factory sub-preset there is no "User Settings".
    QDir(factoryFlames).removeRecursively();
    box->RebuildMenus();
    EXPECT_EQ(MenuTexts(box->PresetMenu()),
              (QStringList{"Salt && Pepper (*modified) [x]", "-", "Mine > Salt && Pepper", "Soft"}));
}

TEST_F(PresetBox, SavingWritesTheGroupsValuesAsAUserSubPreset)
{
    // Set only in the current parameters, not in the controls, so the saved 61 shows where saving
    // takes its values from.
    bridge->currentParameters.insert(kFlameWidth, 61);
    bridge->currentParameters.insert(kExpansion, -4);
    dialogs.dialogAnswers.enqueue(DialogAnswer{[](EditSettingsDlg& dialog) {
                                                   dialog.nameEdit->setText(QStringLiteral(" Blue "));
                                                   dialog.newRadio->setChecked(true);
                                                   dialog.newCategoryEdit->setText(QStringLiteral("Cool"));
                                                   dialog.descriptionEdit->setPlainText(QStringLiteral("Cold"));
                                               },
                                               true});
    Command(QStringLiteral("Save As Preset"));

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].name, QStringLiteral("New Setting"));
    EXPECT_EQ(dialogs.shown[0].offered, QStringList{"Mine"});
    const QString path = userFlames + QStringLiteral("/Cool__Blue.f1s");
    QString name, category, description;
    ASSERT_TRUE(ReadPresetHeader(path, QStringLiteral("Flames"), name, category, description));
    // The header keeps the blanks around the name, while the file name has lost them: Cool__Blue.
    EXPECT_EQ(name, QStringLiteral(" Blue "));
    EXPECT_EQ(category, QStringLiteral("Cool"));
    EXPECT_EQ(description, QStringLiteral("Cold"));
    const ParameterMap saved = ReadPreset(path);
    EXPECT_EQ(saved.value(kFlameWidth), QVariant(61));
    EXPECT_EQ(saved.value(kExpansion), QVariant(-4));
    // No control of the box edits this key, so it has no place in the group's file.
    EXPECT_FALSE(saved.contains(FourCC("FiMO")));
    // Saving emits the new choice alone: the values are already current, and no undo step is
    // added.
    EXPECT_EQ(log, QStringList{"QString User: Cool__Blue"});
    EXPECT_EQ(box->Chooser()->itemText(0), QStringLiteral(" Blue "));
    // The doubled blanks are right: "Cool > " is followed by " Blue " with its own blanks, then "
    // [x]".
    EXPECT_TRUE(MenuTexts(box->PresetMenu()).contains(QStringLiteral("Cool >  Blue  [x]")));

    // Over an existing file: asked once; No changes nothing.
    const QByteArray bytes = FileBytes(path);
    // Differs from the saved 61, so an overwrite despite the No would change the bytes of the
    // file.
    bridge->currentParameters.insert(kFlameWidth, 5);
    log.clear();
    boxes.answers.enqueue(QMessageBox::No);
    dialogs.dialogAnswers.enqueue(DialogAnswer{{}, true});
    Command(QStringLiteral("Save As Preset"));
    EXPECT_EQ(boxes.Texts(), QStringList{" ' Blue ' already exists. Would you like to replace it? This operation "
                                         "cannot be undone"});
    EXPECT_EQ(FileBytes(path), bytes);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(box->State().ValueText(), QStringLiteral("User: Cool__Blue"));
}

TEST_F(PresetBox, DeleteAndRenameActOnTheUserSubPreset)
{
    Choose(QStringLiteral("Salt && Pepper"));
    log.clear();
    // Rename into a new category: the file moves within the box's folder.
    dialogs.dialogAnswers.enqueue(DialogAnswer{[](EditSettingsDlg& dialog) {
                                                   dialog.nameEdit->setText(QStringLiteral("Pepper"));
                                                   dialog.newRadio->setChecked(true);
                                                   dialog.newCategoryEdit->setText(QStringLiteral("Hot"));
                                               },
                                               true});
    Command(QStringLiteral("Rename"));
    const QString renamed = userFlames + QStringLiteral("/Hot__Pepper.f1s");
    EXPECT_FALSE(QFileInfo::exists(mine));
    // The width of 33 from the original file has come along with the rename.
    EXPECT_EQ(ReadPreset(renamed).value(kFlameWidth), QVariant(33));
    EXPECT_EQ(box->State().ValueText(), QStringLiteral("User: Hot__Pepper"));
    EXPECT_EQ(box->Chooser()->itemText(0), QStringLiteral("Pepper"));
    EXPECT_TRUE(MenuTexts(box->PresetMenu()).contains(QStringLiteral("Hot > Pepper [x]")));

    // Without a change it asks about its own file, by file name.
    dialogs.dialogAnswers.enqueue(DialogAnswer{{}, true});
    boxes.answers.enqueue(QMessageBox::No);
    Command(QStringLiteral("Rename"));
    // Rename asks by file name, while saving asked by the name in the dialog. value(0) gives an
    // empty text if nothing was asked, so the check fails instead of reading past the end.
    EXPECT_EQ(boxes.Texts().value(0), QStringLiteral(" 'Hot__Pepper' already exists. Would you like to replace it? "
                                                     "This operation cannot be undone"));
    EXPECT_TRUE(QFileInfo::exists(renamed));

    // Delete: the file goes, the box is Custom and keeps its values.
    boxes.requests.clear();
    boxes.answers.enqueue(QMessageBox::Yes);
    Command(QStringLiteral("Delete"));
    EXPECT_EQ(boxes.Texts(), QStringList{"Are you sure you want to delete 'Pepper'? This operation cannot be undone"});
    EXPECT_FALSE(QFileInfo::exists(renamed));
    EXPECT_EQ(box->Chooser()->itemText(0), QStringLiteral("Custom"));
    EXPECT_EQ(MenuTexts(box->PresetMenu()).value(0), QStringLiteral("Custom (*modified) [x]"));
    EXPECT_EQ(bridge->currentParameters.value(kFlameWidth), QVariant(33));
    // Covers the renames too, as the log was last cleared before them: neither command emits a
    // value, a choice or an undo step.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(CommandStates(), (QStringList{"Save As Preset", "Delete (off)", "Rename (off)"}));
    // The other files of the folders are untouched.
    EXPECT_TRUE(QFileInfo::exists(soft));
}

TEST_F(PresetBox, PreviewsAreUndoneWhenTheMenuClosesWithoutAChoice)
{
    Choose(QStringLiteral("Soft"));
    log.clear();
    box->Chooser()->showPopup();
    QAction* roaring = FindAction(box->PresetMenu(), QStringLiteral("Roaring"));
    QAction* soft2 = FindAction(box->PresetMenu(), QStringLiteral("Soft 2"));
    box->menu_hover(roaring);
    box->menu_hover(roaring); // the same entry again: previewed once
    // A preview emits the values and a finish, but no choice and no undo step, so it leaves
    // nothing in the undo history.
    EXPECT_EQ(log, (QStringList{"FIsw int 20", "SMps int 90", "SMps int 90", "finished 0"}));
    box->menu_hover(soft2);
    box->menu_hover(roaring); // another and back: previewed again
    // Three loads, Roaring, Soft 2 and Roaring again, with three values and one finish each: 3 x 4
    // = 12.
    EXPECT_EQ(log.size(), 12);
    log.clear();
    box->Chooser()->hidePopup();
    // The values come back only after the popup has closed, so the event loop has to run; the wait
    // ends with the first entry or after a second.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !log.isEmpty(); }, 1000));
    // Going back also emits the choice again, but still without an undo step.
    EXPECT_EQ(log, (QStringList{"FIsw int 3", "SMps int 12", "SMps int 12", "QString Factory: Soft", "finished 0"}));
    EXPECT_EQ(box->State().ValueText(), QStringLiteral("Factory: Soft"));
    EXPECT_GE(owner.titles, 1);
}

TEST_F(PresetBox, HandEditsTurnTheChoiceCustom)
{
    struct Case {
        const char* what;
        QString chosen;
        std::function<void(PresetBox&)> before;
        QString combo;
        int mode;
    };
    const Case cases[] = {
        {"a sub-preset keeps its name", "Roaring", {}, "Roaring*", 3},
        {"the parameter's default sub-preset becomes Custom", "Soft", {}, "Custom", 3},
        {"not while an undo step is applied", "Roaring", [](PresetBox& t) { t.owner.undoing = true; }, "Roaring", 0},
        {"not while hidden", "Roaring", [](PresetBox& t) { t.box->hide(); }, "Roaring", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeBox();
        // The owner outlives the boxes, so the flag set by an earlier case has to be cleared by
        // hand.
        owner.undoing = false;
        Choose(c.chosen);
        // Runs after the choice and before the edit, so hiding or undoing affects the edit alone.
        // An empty function counts as false and is skipped.
        if (c.before)
            c.before(*this);
        log.clear();
        width->Edit(kFlameWidth, 77);
        // One entry although twin has the same key: the edit is passed on once, and turning Custom
        // is not emitted as a choice.
        EXPECT_EQ(log, (QStringList{"SMps int 77", "undo"}));
        EXPECT_EQ(box->Chooser()->itemText(0), c.combo);
        EXPECT_EQ(box->State().mode, c.mode);
        // False in all four cases, for two reasons: the first two are Custom, and in the other two
        // 77 differs from the 90 in the file.
        EXPECT_FALSE(box->VerifyPresetValues());
    }
    // Values equal to the file's again: still Custom (no state is guessed
    // back), and a Custom state never matches.
    MakeBox();
    Choose(QStringLiteral("Roaring"));
    EXPECT_TRUE(box->VerifyPresetValues());
    box->MakeModeCustom();
    EXPECT_FALSE(box->VerifyPresetValues());
    // Returns to the mode held before MakeModeCustom, here Factory, and the name loses its star.
    box->MakeModeNotCustom();
    EXPECT_EQ(box->State().mode, int(PresetBoxState::Factory));
    EXPECT_EQ(box->Chooser()->itemText(0), QStringLiteral("Roaring"));
    // A box Custom since it was made goes back to User.
    MakeBox();
    box->MakeModeNotCustom();
    EXPECT_EQ(box->State().mode, int(PresetBoxState::User));
}

TEST_F(PresetBox, DisclosureHidesAllButTheKeptControlsAndRemembersItself)
{
    QSignalSpy clicked(box.get(), &PresetGroupbox::disclosureClicked);
    const QString key = QStringLiteral("FilterDialog/Didora/Preset Groupbox (1)");
    auto* button = box->findChild<QToolButton*>(QStringLiteral("PresetDisclosureButton"));
    ASSERT_NE(button, nullptr);
    // The clicks below count on an open start; from a closed one every later check would be
    // reversed.
    ASSERT_TRUE(box->Disclosure()->IsOpen());
    button->click();
    EXPECT_FALSE(width->isVisible());
    EXPECT_TRUE(expansion->isVisible());
    EXPECT_FALSE(twin->isVisible());
    EXPECT_EQ(QSettings().value(key), QVariant(false));
    button->click();
    EXPECT_TRUE(width->isVisible() && expansion->isVisible() && twin->isVisible());
    EXPECT_EQ(QSettings().value(key), QVariant(true));
    // Fatal, because the next lines index the first two entries.
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked[0].value(0), QVariant(false));
    EXPECT_EQ(clicked[1].value(0), QVariant(true));
    // Takes the remembered state out again, so it can't decide how a later box starts.
    QSettings().remove(key);
}

TEST_F(PresetBox, TypedMapTextsBecomeMaps)
{
    const int32_t languages = FourCC("SEls");
    // 8 is Qt's type number for QVariantMap; the conversion below depends on the key being
    // registered as a map.
    ASSERT_EQ(ParameterType(languages), 8);
    auto* names = new KeyControl({languages});
    box->AddControl(names);
    const QString sep = QStringLiteral(" -=- ");
    struct Case {
        QStringList fields;
        QVariantMap map;
    };
    // Fields are read in threes: key, type name, value. Seven or eight fields give two whole
    // groups, and the rest is dropped. A repeated key keeps its last value and type, and an
    // unknown type name keeps the key with an invalid value.
    const Case cases[] = {
        {{"a", "int", "5", "b", "bool", "true"}, {{"a", 5}, {"b", true}}},
        {{"a", "int", "5", "b", "bool", "true", "c"}, {{"a", 5}, {"b", true}}},
        {{"a", "int", "5", "b", "bool", "true", "c", "int"}, {{"a", 5}, {"b", true}}},
        {{"a", "int", "5", "a", "QString", "x"}, {{"a", "x"}}},
        {{"a", "Gadget", "5"}, {{"a", QVariant()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.join(sep).toStdString());
        box->ApplyPresetValues({{languages, c.fields.join(sep)}});
        // Each case replaces the whole map: the "b" of the first three is gone in the fourth.
        EXPECT_EQ(names->shown.value(languages), QVariant(c.map));
    }
}
} // namespace
} // namespace didora::testing
#include "PresetBoxTest.moc"
