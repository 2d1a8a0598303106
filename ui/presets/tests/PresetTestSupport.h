#pragma once
// The fixture of the preset tree tests: a generated preset root in a private
// folder (factory data through XDG_DATA_DIRS, the user folder through the
// "User Folder" preference, the caches through XDG_DATA_HOME), a bridge over
// a fake host with the real effect set, a stand-in for the effect window, and
// dialogs answered from a script.

#include "effects/catalog/tests/CatalogTestSupport.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/tests/FrameworkTestSupport.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/controls/testing/TestWindowServices.h"
#include "ui/presets/EditSettingsDlg.h"
#include "ui/presets/PresetTreeDialogs.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QQueue>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace didora::testing {

constexpr int32_t kFire = FourCC("lmfI");
constexpr int32_t kGlow = FourCC("lmgL");
constexpr int32_t kBevel = FourCC("lmbV");

/// What the properties dialog is answered with: the fields to set before OK
/// (`accept`), or Cancel.
struct DialogAnswer {
    std::function<void(EditSettingsDlg&)> fill;
    bool accept = true;
};

/// Runs no dialog: answers the properties dialog and the folder choice from
/// queues and keeps what it was shown.
class ScriptedDialogs : public PresetTreeDialogs {
public:
    QWidget* DialogParent() override { return nullptr; }
    int RunDialog(QDialog& dialog) override;
    QString ChooseFolder(QWidget* parent, const QString& startFolder) override;
    /// Keeps the menu's entries ("-" for a separator) and triggers the entry
    /// whose text is next in `menuChoices`, if any.
    void RunMenu(QMenu& menu, const QPoint& globalPosition) override;
    /// Keeps the payload of the drag instead of running it.
    void RunDrag(QDrag& drag) override;
    /// `dropSource` when set, else the event's own answer.
    QObject* DropSource(const QDropEvent& event) override;

    QQueue<DialogAnswer> dialogAnswers;
    QList<QStringList> menus;
    QQueue<QString> menuChoices;
    QList<QByteArray> dragPayloads;
    std::function<QObject*()> dropSource;
    QQueue<QString> folderAnswers;

    /// What each properties dialog showed when it was run.
    struct ShownDialog {
        QString title;
        QString name;
        QString description;
        QString checked; ///< "None", "Existing" or "New"
        QStringList offered;
        QString newCategory;
        bool existingEnabled = true;
    };
    QList<ShownDialog> shown;
    QStringList folderStarts;
};

/// Answers message boxes from a queue (the default button when it is empty)
/// and keeps them, for the life of the object.
class ScriptedBoxes {
public:
    ScriptedBoxes();
    ~ScriptedBoxes();
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    QQueue<int> answers;
    QList<MessageBoxRequest> requests;
    QStringList Texts() const;

private:
    MessageBoxSeam::Answerer m_previous;
};

/// Drops `payload` on `target` at `at` (viewport position) as the platform
/// delivers a drag: a drag entering from one of this process's trees (which
/// makes the tree the drag's target), then a move and the drop, each asking
/// `source` where the drag comes from (null: the event's own answer, as for
/// another program's drag). True per move and drop that was accepted.
std::pair<bool, bool> SendPresetDrop(ScriptedDialogs& dialogs, SettingsTreeWidget& target,
                                     const std::function<QObject*()>& source, const QByteArray& payload,
                                     const QPoint& at);

/// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
/// A preset file read into a fresh map (a failure is a test failure).
ParameterMap ReadPreset(const QString& path);

/// Every file below a folder with its bytes; links by their target.
QMap<QString, QByteArray> Snapshot(const QString& folder);

class PresetTreeTest : public EffectSetTest {
public:
    void SetUp() override;
    void TearDown() override;

    QString FactoryFolder() const; ///< <factory root>/Didora
    QString UserFolder() const;    ///< <user root>/Didora
    QString EffectFolder(int32_t effect) const;

    /// Writes a preset of `effect` below `folder` (in the effect's folder
    /// unless `subFolder` says otherwise) and returns its path.
    QString WritePreset(const QString& folder, int32_t effect, const QString& category, const QString& name,
                        const QString& description = QString(), const QString& subFolder = QString(),
                        const QString& fileName = QString());

    /// A tree bound to "Didora" with the scripted dialogs and the window
    /// stand-in, its ApplySetting going through the bridge and recorded, its
    /// writer finished.
    std::unique_ptr<SettingsTreeWidget> MakeTree(bool user);
    /// Lets the event loop run until the tree's cache writer has ended and
    /// the tree has been filled from its cache.
    void WaitForWriter(SettingsTreeWidget& tree);

    /// Texts of the top-level items, in order.
    static QStringList TopLevel(const QTreeWidget& tree);
    /// Texts of a top-level item's children, in order.
    static QStringList Children(const QTreeWidget& tree, const QString& topLevelText);

    void ClearApplied()
    {
        applied.clear();
        appliedQuietly.clear();
    }

    /// The bridge's current setting's code.
    int32_t CurrentEffect() const;
    void SetCurrentEffect(int32_t effect);

    FakeHostAdapter host;
    int image = -1;
    IGeneralFilter* interface = nullptr;
    GeneralFilter* bridge = nullptr;
    QString root;
    QString commonData;
    QString userBase;
    QString dataHome;
    ScriptedDialogs dialogs;
    TestWindowServices services;
    ScriptedBoxes boxes;
    QList<ParameterMap> applied; ///< every ApplySetting, in order
    QList<bool> appliedQuietly;  ///< its `quietly` flag
    int undoSteps = 0;           ///< AddUndoStep of every tree made here

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnvironmentVariable> m_dataDirs;
    std::unique_ptr<ScopedEnvironmentVariable> m_dataHome;
    std::unique_ptr<ScopedPreference> m_userFolder;
    ColorConversionFunction m_previousHook = nullptr;
};

} // namespace didora::testing
