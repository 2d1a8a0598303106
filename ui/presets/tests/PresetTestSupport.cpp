/*
 * Supplies the surroundings in which the preset tree tests run: temporary factory, user and data
 * folders, a bridge on a fake host, and dialogs, menus, drags and message boxes answered from
 * queues. PresetTreeTest::SetUp() builds the folders and the bridge, after which tests write
 * preset files and call MakeTree(), which wires a tree to the scripted dialogs and to the
 * fixture's record of applied presets. The scripted classes note what they were shown before they
 * answer, and an empty queue gives the answer of a user who cancels, or a message box's default.
 * TearDown() takes the surroundings down again in the reverse order.
 */
#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/presets/CacheThread.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

namespace didora::testing {

namespace {

// Tree order and the texts of presets must not depend on the machine's
// locale: the collation and the interface language are pinned.
class PinnedLocale : public ::testing::Environment {
public:
    // GoogleTest runs this once before the first test. Nothing sets the values back, so they hold
    // for the whole test program.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ProductIdentity::SetUiLanguageOverride(QStringLiteral("en-us"));
    }
};

// Registered during static initialisation, since GoogleTest has to know its environments before
// the tests are run. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kPinnedLocale = ::testing::AddGlobalTestEnvironment(new PinnedLocale);

} // namespace

// Plays the user without running an event loop. Any dialog other than EditSettingsDlg is cancelled
// and leaves no record.
int ScriptedDialogs::RunDialog(QDialog& dialog)
{
    auto* details = qobject_cast<EditSettingsDlg*>(&dialog);
    if (!details)
        return QDialog::Rejected;
    ShownDialog shown;
    shown.title = details->windowTitle();
    shown.name = details->nameEdit->text();
    shown.description = details->descriptionEdit->toPlainText();
    shown.checked = details->noneRadio->isChecked()       ? QStringLiteral("None")
                    : details->existingRadio->isChecked() ? QStringLiteral("Existing")
                    : details->newRadio->isChecked()      ? QStringLiteral("New")
                                                          : QString();
    for (int i = 0; i < details->categoryCombo->count(); ++i)
        shown.offered.append(details->categoryCombo->itemText(i));
    shown.newCategory = details->newCategoryEdit->text();
    shown.existingEnabled = details->existingRadio->isEnabled();
    // Recorded before the answer is filled in, so the entry holds what the dialog opened with. The
    // local variable hides the member of the same name, hence `this->`.
    this->shown.append(shown);
    if (dialogAnswers.isEmpty())
        return QDialog::Rejected;
    const DialogAnswer answer = dialogAnswers.dequeue();
    // The fields are filled even for an answer that then cancels, so a test can check that edits
    // are dropped on Cancel.
    if (answer.fill)
        answer.fill(*details);
    if (!answer.accept)
        return QDialog::Rejected;
    details->accept(); // the dialog's own check of the entry decides
    return details->result();
}

// Notes where each choice started and returns the next scripted folder. An empty string stands for
// a cancelled choice.
QString ScriptedDialogs::ChooseFolder(QWidget* /*parent*/, const QString& startFolder)
{
    folderStarts.append(startFolder);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

void ScriptedDialogs::RunMenu(QMenu& menu, const QPoint& /*globalPosition*/)
{
    QStringList entries;
    for (const QAction* action : menu.actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    menus.append(entries);
    if (menuChoices.isEmpty())
        return;
    // The choice is used up even when no entry has that text. Nothing is triggered then, and the
    // next menu gets the next choice.
    const QString choice = menuChoices.dequeue();
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->text() == choice) {
            action->trigger();
            // Stops at the first match, so a text that occurs twice triggers one entry only.
            return;
        }
    }
}

void ScriptedDialogs::RunDrag(QDrag& drag)
{
    // A drag without mime data is kept as an empty payload, so the list has one entry for each
    // drag.
    dragPayloads.append(drag.mimeData() ? drag.mimeData()->data(SettingsTreeWidget::PresetMimeType()) : QByteArray());
}

QObject* ScriptedDialogs::DropSource(const QDropEvent& event)
{
    // A function that is set but returns null yields null. The base class is asked only when no
    // function is set.
    return dropSource ? dropSource() : PresetTreeDialogs::DropSource(event);
}

ScriptedBoxes::ScriptedBoxes()
{
    // The installed function captures `this`, so it must not outlive the object; the destructor
    // puts the previous one back. Objects that overlap in life have to be destroyed in reverse
    // order for that to restore the right one.
    m_previous = MessageBoxSeam::SetAnswerer([this](const MessageBoxRequest& request) {
        requests.append(request);
        return answers.isEmpty() ? MessageBoxSeam::DefaultAnswer(request) : answers.dequeue();
    });
}

ScriptedBoxes::~ScriptedBoxes()
{
    MessageBoxSeam::SetAnswerer(m_previous);
}

QStringList ScriptedBoxes::Texts() const
{
    QStringList texts;
    for (const MessageBoxRequest& request : requests)
        texts.append(request.text);
    return texts;
}

std::pair<bool, bool> SendPresetDrop(ScriptedDialogs& dialogs, SettingsTreeWidget& target,
                                     const std::function<QObject*()>& source, const QByteArray& payload,
                                     const QPoint& at)
{
    // The three events below only point to this object, so it has to live until the drop has been
    // delivered.
    QMimeData mime;
    mime.setData(SettingsTreeWidget::PresetMimeType(), payload);
    // Only an accepted drag-enter makes the tree the target of the move and
    // the drop that follow.
    dialogs.dropSource = [&target]() { return &target; };
    // For the entry the target tree itself is named as the source, so that the entry is accepted
    // whatever `source` would answer. The real source takes over for the move and the drop.
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    dialogs.dropSource = source;
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &drop);
    // Later drops are answered by the event again, and nothing captured by `source` is kept.
    dialogs.dropSource = {};
    return {move.isAccepted(), drop.isAccepted()};
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ParameterMap ReadPreset(const QString& path)
{
    ParameterMap map = NewParameterMap();
    EXPECT_TRUE(ReadPresetFile(path, map)) << path.toStdString();
    return map;
}

// Two snapshots can be compared with == to show that an operation left a folder untouched. Folders
// without files do not appear.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // On Unix, QDir::System is what makes broken links appear in the listing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Checked before reading, since opening a link would give the bytes of its target. A link
        // replaced by a copy of the file therefore counts as a change.
        if (info.isSymLink()) {
            files.insert(path, "-> " + QFile::encodeName(info.symLinkTarget()));
            continue;
        }
        files.insert(path, FileBytes(path));
    }
    return files;
}

// Lays out three separate roots below one temporary folder, points the environment and the user
// folder preference at them, and creates the bridge last, when the folders and the current image
// are in place.
void PresetTreeTest::SetUp()
{
    EffectSetTest::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    root = m_dir.path();
    commonData = root + QStringLiteral("/common");
    userBase = root + QStringLiteral("/user");
    dataHome = root + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(commonData + QStringLiteral("/Dodedida/Didora 7/Didora")));
    ASSERT_TRUE(QDir().mkpath(userBase) && QDir().mkpath(dataHome));
    m_dataDirs = std::make_unique<ScopedEnvironmentVariable>("XDG_DATA_DIRS", QFile::encodeName(commonData));
    m_dataHome = std::make_unique<ScopedEnvironmentVariable>("XDG_DATA_HOME", QFile::encodeName(dataHome));
    m_userFolder = std::make_unique<ScopedPreference>(QString(), PreferenceKeys::UserFolder, userBase);
    // Kept before the bridge is created, so that TearDown() can put back the hook that was there
    // before this test.
    m_previousHook = ColorConversionHook.load();
    image = host.AddImage(FakeHostAdapter::MakeBuffer(40, 30, 1, 3, 100), PixelFormat(ColorModelRGB, 3, false),
                          QStringLiteral("/photos/beach.jpg"));
    ASSERT_TRUE(host.SetCurrentImage(image, false));
    interface = CreateGeneralFilter(&host, 0);
    ASSERT_NE(interface, nullptr);
    bridge = GeneralFilter::Instance();
}

// Clears the cache thread's test hooks first, so that a hook set by one test does not reach the
// next. The bridge goes before the folder settings it ran under, and those are reset in the
// reverse order of their making.
void PresetTreeTest::TearDown()
{
    CacheThread::SetFileHookForTesting({});
    CacheThread::SetStopWaitMsForTesting(0);
    DestroyGeneralFilter(interface);
    ColorConversionHook.store(m_previousHook);
    m_userFolder.reset();
    m_dataHome.reset();
    m_dataDirs.reset();
    EffectSetTest::TearDown();
}

QString PresetTreeTest::FactoryFolder() const
{
    return commonData + QStringLiteral("/Dodedida/Didora 7/Didora");
}

QString PresetTreeTest::UserFolder() const
{
    return userBase + QStringLiteral("/Dodedida/Didora 7/Didora");
}

// Asks the bridge, so it works only between SetUp() and TearDown(). For kFire it gives "Fire", the
// folder seen in the preset paths.
QString PresetTreeTest::EffectFolder(int32_t effect) const
{
    return bridge->filter->InternalNameOf(effect);
}

QString PresetTreeTest::WritePreset(const QString& folder, int32_t effect, const QString& category, const QString& name,
                                    const QString& description, const QString& subFolder, const QString& fileName)
{
    ParameterMap map = NewParameterMap();
    // With an effect of 0 the file carries no effect code at all.
    if (effect != 0)
        map.insert(FourCC("FiMO"), effect);
    // The texts are stored by language, under the one that PinnedLocale sets for the interface.
    map.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("en-us"), name}});
    map.insert(FourCC("SElc"), QVariantMap{{QStringLiteral("en-us"), category}});
    map.insert(FourCC("SEld"), QVariantMap{{QStringLiteral("en-us"), description}});
    map.insert(FourCC("SMps"), 7); // Fire's flame width
    // Null and empty differ here: a null `subFolder` means the effect's own folder, while an empty
    // one writes directly into `folder`.
    const QString dir = folder + QLatin1Char('/') + (subFolder.isNull() ? EffectFolder(effect) : subFolder);
    // cleanPath() removes the double slash left by an empty `subFolder`, so the returned path can
    // be compared as text. Without a `fileName`, category Glowing and name Torch give
    // "Glowing__Torch.f1s".
    const QString path =
        QDir::cleanPath(dir + QLatin1Char('/') + (fileName.isEmpty() ? PresetFileName(category, name) : fileName));
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    EXPECT_TRUE(WritePresetFile(path, map, QStringLiteral("Didora"))) << path.toStdString();
    return path;
}

std::unique_ptr<SettingsTreeWidget> PresetTreeTest::MakeTree(bool user)
{
    auto tree = std::make_unique<SettingsTreeWidget>(user ? 1 : 0);
    tree->SetDialogs(&dialogs);
    tree->SetWindowServices(&services);
    // Connected before SetSettingsFolder() fills the tree, so anything applied while filling is
    // recorded too. The map is noted first and then passed on, so the bridge really takes over the
    // preset. With the tree as context, the connection ends with it.
    QObject::connect(tree.get(), &SettingsTreeWidget::ApplySetting, tree.get(),
                     [this](const ParameterMap& map, bool quietly) {
                         applied.append(map);
                         appliedQuietly.append(quietly);
                         SettingsTreeWidget::ApplyThroughBridge(map, quietly);
                     });
    QObject::connect(tree.get(), &SettingsTreeWidget::AddUndoStep, tree.get(), [this]() { ++undoSteps; });
    tree->SetSettingsFolder(QStringLiteral("Didora"));
    WaitForWriter(*tree);
    return tree;
}

void PresetTreeTest::WaitForWriter(SettingsTreeWidget& tree)
{
    // qWaitFor() processes events while it waits and returns at once when no writer is running.
    // After 10 seconds the test is marked as failed but goes on.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return tree.RunningCacheWriter() == nullptr; }, 10000));
}

// Hidden items are included, so a filter does not change the result.
QStringList PresetTreeTest::TopLevel(const QTreeWidget& tree)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts.append(tree.topLevelItem(i)->text(0));
    return texts;
}

QStringList PresetTreeTest::Children(const QTreeWidget& tree, const QString& topLevelText)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree.topLevelItem(i);
        // Goes on after a match: the children of all top-level items with this text are joined,
        // and an unknown text gives an empty list.
        if (item->text(0) != topLevelText)
            continue;
        for (int c = 0; c < item->childCount(); ++c)
            texts.append(item->child(c)->text(0));
    }
    return texts;
}

int32_t PresetTreeTest::CurrentEffect() const
{
    return ParameterValueAsInt(bridge->currentParameters, FourCC("FiMO"));
}

// Writes straight into the bridge's parameters. No tree is involved, so `applied` and `undoSteps`
// stay as they are.
void PresetTreeTest::SetCurrentEffect(int32_t effect)
{
    bridge->currentParameters.insert(FourCC("FiMO"), effect);
}

} // namespace didora::testing
