#pragma once
// A preset tree of the effect dialog: the presets of the composite effect as
// categories with their presets beneath. The dialog holds two, the factory
// tree (presets shipped with the product, read only) and the user tree (the
// user's own presets, with the "Recently Used" history of each effect).
//
// A tree is bound to one preset folder (<root>/Didora) and fills itself only
// from its cache file (PresetCache.h), which a background writer (CacheThread)
// rebuilds from the folder. Top-level order after every fill: "Recently Used"
// first (its entries newest first), then uncategorised presets, then the
// categories in code-unit order; presets within a category in the locale's
// order.
//
// Items: a category item holds only its text; a preset item holds its name,
// the absolute path of its file (Qt::UserRole), its effect code (UserRole + 1)
// and its wrapped description as tooltip.
//
// Choosing a preset reads its file and asks the window to apply it
// (ApplySetting, a signal the window connects) with one undo step
// (AddUndoStep). The tree reaches the window only through WindowServices. The tree reads the dialog's
// current setting, and the composite's record of the setting's name,
// category, modified and user flags, through the process's GeneralFilter.
//
// Everything runs on the UI thread except the cache writer, which works on
// copies and never touches the tree.

#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/TreeSearch.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

#include <memory>

namespace didora {

class CacheThread;
class PresetTreeDialogs;
class WindowServices;

class SettingsTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    /// `isUserTree` 0 makes the factory tree, anything else the user tree;
    /// the new tree becomes the process's factory or user tree.
    explicit SettingsTreeWidget(int isUserTree);
    /// Stops a running cache writer (it is left to finish on its own when it
    /// does not stop in time).
    ~SettingsTreeWidget() override;

    /// The effect whose presets the tree lists (0: every effect).
    int ModeFilter() const { return modeFilter; }

    /// The process's trees (null when none exists).
    static SettingsTreeWidget* UserTree();
    static SettingsTreeWidget* FactoryTree();

    /// Binds the tree to the effect window: the window's change of effect
    /// (FilterModeChanged) filters the tree, and a preset chosen in the tree
    /// asks the window for an undo step (UndoStepRequested, besides the
    /// tree's own AddUndoStep). Null unbinds.
    void SetWindowServices(WindowServices* services);
    /// How the tree asks the user (dialog parent, modal run, folder choice);
    /// null restores the defaults. Not owned; must outlive the tree or be
    /// reset.
    void SetDialogs(PresetTreeDialogs* dialogs);

    /// Binds the tree to `folderName` below its root (the factory or the user
    /// data folder) and fills it: from the existing cache at once and then
    /// from a refreshed one, or - without a cache file - from one written now.
    void SetSettingsFolder(const QString& folderName);

    bool IsUserTree() const { return isUserTree != 0; }
    /// The tree's preset folder: root + "/" + folder name.
    QString FolderPath() const { return folderPath; }
    /// This tree's cache file.
    QString CacheFile() const;
    /// The running cache writer, or null.
    CacheThread* RunningCacheWriter() const { return cacheThread; }

    /// Whether the tree holds a preset of that category and name: for a
    /// category, only when exactly one top-level item has its text.
    bool FindSettingItem(const QString& category, const QString& name) const;
    /// The preset item of that name and category (exact comparisons), or null.
    QTreeWidgetItem* ItemForSetting(const QString& name, const QString& category) const;

    /// The item a context menu acts on (set by the menu, read by the
    /// operations below); null at all other times.
    QTreeWidgetItem* ContextItem() const { return contextItem; }
    void SetContextItem(QTreeWidgetItem* item) { contextItem = item; }
    /// The item of the preset or category selected last, looked up in the
    /// list as it stands now: after the list was refilled from its cache, the
    /// new item of the same preset (null once the preset is gone). The list
    /// may be refilled whenever events run: use the item at once, never keep it.
    QTreeWidgetItem* LastSelectedItem() const;

    /// Writes the cache file now, on this thread.
    void WriteSettingCache();

    /// Remembers a setting and selects it now or, `deferred`, after 100 ms.
    /// With `loadOnSelect` the preset is applied; with `modified` it is shown
    /// by its tab and place but left without a selection.
    void SelectSetting(const QString& category, const QString& name, bool loadOnSelect, bool modified, bool deferred);
    /// Reads a preset file and asks for it to be applied (ApplySetting), marked
    /// as a user preset when this is the user tree. A file that cannot be read
    /// changes nothing. True when it was applied.
    bool LoadSetting(const QString& path);

    /// Saves the current setting: a named user preset after the properties
    /// dialog, or (`recentlyUsed`) a time-stamped history entry of the
    /// current effect. Nothing on the factory tree.
    void WriteCurrentSetting(bool recentlyUsed);
    /// The history entry of the current setting as WriteCurrentSetting(true)
    /// would write it now, to be written later by calling the function (it
    /// needs neither the tree nor the window); empty when there is none to
    /// write (the factory tree, no effect folder).
    std::function<void()> RecentlyUsedWriter() const;
    /// Writes name, category and description into `map`, the language maps
    /// for the UI language only (the description not when it is "emptydesc").
    static void SetSettingHeader(ParameterMap& map, const QString& name, const QString& category,
                                 const QString& description);
    /// Adds a preset item (and its category item when new) at its sorted place.
    QTreeWidgetItem* InsertSettingItem(const QString& name, const QString& category, const QString& path,
                                       const QString& description);
    /// Inserts a top-level item: a preset before the first category or the
    /// first greater preset, a category before the first greater category.
    void InsertTopLevelSorted(QTreeWidgetItem* item);
    /// Takes the item of a preset out of the tree (and its category item when
    /// that is left empty).
    void RemoveSettingItem(const QString& category, const QString& name);
    /// Runs the properties dialog for this tree; true when the user pressed OK,
    /// and then the strings hold the answers.
    bool AskSettingDetails(QString& name, QString& category, QString& description, const QString& title);

    /// What the window connects ApplySetting to: applies `map` through the
    /// process's GeneralFilter, with its signals blocked when `quietly`.
    static void ApplyThroughBridge(const ParameterMap& map, bool quietly);

    /// The MIME format of a dragged preset: "dodedida/setting".
    static QString PresetMimeType();
    /// What a drag of the preset `item` carries: source tree ("Factory" or
    /// "User"), category (" " for none), name and file path, joined by "*!*".
    QByteArray DragPayload(const QTreeWidgetItem* item) const;
    /// Whether a drag is running from this tree.
    bool DragInProgress() const { return dragInProgress; }

signals:
    /// A preset was applied by a choice in the tree.
    void AddUndoStep();
    /// The remembered setting was selected.
    void SettingSelected();
    /// LoadSetting applied a preset.
    void SettingLoadedFromControl();
    /// The preset file under the pointer; empty over no preset.
    void HoveringOverSetting(const QString& path);
    /// The files of the presets shown when a category was expanded.
    void RequestingRenderingOfSettings(const QStringList& paths);
    /// Preset files were written.
    void SettingsChanged(const QStringList& paths);
    /// The selection changed; `isPreset` for a preset outside "Recently Used".
    void SelectionUpdated(didora::SettingsTreeWidget* sender, bool isPreset);
    /// The window applies `map` as the dialog's current setting; `quietly`
    /// without announcing a newly loaded setting (the setting just saved).
    void ApplySetting(const didora::ParameterMap& map, bool quietly);

public slots:
    /// Fills the tree now and refreshes the cache. Always true.
    bool PopulateList();
    /// Stops a running cache writer and starts a new one; the tree is filled
    /// again when it ends.
    void rebuildSettingCache();
    /// Applies the selected preset (unless a remembered selection suppresses
    /// it), with one undo step, and clears the other tree's current item.
    void NewItemSelected();
    void ManualSelect();
    /// Reports the selection and applies a newly selected preset.
    void DoSelectionChanged();
    void onSaveCurrentSetting();
    /// Copies the factory preset of the context item into the user presets.
    void onSaveAFactorySetting();
    void movetoNextSetting();
    void movetoPreviousSetting();
    /// Search text and effect filter: hides and shows items.
    void ApplyFilter(QString filter);
    /// Shows the current setting as the selection of the tree that holds it.
    void refreshSelectionInTree();
    /// Shows only the presets of effect `val` (0: of every effect).
    void setModeFilter(int key, QVariant val);
    /// A click on an item: applies the preset again when the click did not
    /// just select it.
    void ItemClicked(QTreeWidgetItem* item, int index);
    /// Deletes the preset of the context item, or of the first selected item,
    /// after asking; true when the user confirmed.
    bool onDeleteSetting();
    /// The user folder changed: rebinds the tree and rebuilds its cache now.
    void SettingsPathChanged();
    /// Exports the preset file of the context item into a folder the user
    /// picks.
    void onExportSetting();
    /// Edits name, category and description of the user preset of the
    /// context item.
    void onEditSetting();

private slots:
    void SelectSettingInTree();
    void onItemEntered(QTreeWidgetItem* item, int column);
    void onitemExpanded(QTreeWidgetItem* item);
    void ReadFromCache();
    void OnCacheThreadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Pointer behaviour: drags start from a left press, a right click opens
    // the context menu without selecting, presets are dropped on the user
    // tree only, and only when they come from one of this process's trees.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BindFolder();
    void MoveLoosePresets();
    void StopCacheThread();
    void StartCacheThread();
    void FillFromCacheOrWrite();
    PresetTreeDialogs& Dialogs();
    QString UserRoot() const;
    QString EffectFolderOf(int32_t effectCode) const;
    bool IsInRecentlyUsed(const QTreeWidgetItem* item) const;
    SettingsTreeWidget* NavigationTree();
    /// Makes the next (`forwards`) or previous choosable preset current,
    /// from the current item or else the last selected one.
    void MoveToAdjacentSetting(bool forwards);
    void WriteUserPreset();
    void WriteRecentlyUsed();
    void ShowWriteFailure();
    /// The preset item of the file `path`, or null.
    QTreeWidgetItem* ItemForPath(const QString& path) const;
    void ForgetItem(QTreeWidgetItem* item);
    void DeleteItem(QTreeWidgetItem* item);
    struct DroppedPreset;
    bool ReadDrop(const QDropEvent& event, DroppedPreset& dropped);
    QString DropCategory(const QPoint& position, const DroppedPreset& dropped) const;
    bool TakeDrop(QDropEvent& event, DroppedPreset& dropped, QString& targetCategory);
    void DropPreset(const DroppedPreset& dropped, const QString& targetCategory);

    CacheThread* cacheThread = nullptr;
    int isUserTree = 0;
    QString folderPath;
    QString recentlyUsedTitle;
    QString folderName;
    QTreeWidgetItem* contextItem = nullptr;
    // The last selection, by what survives a refill: the preset's file, or
    // the category's name (with no file).
    QString lastSelectedPath;
    QString lastSelectedCategory;
    // Drag and drop state of the pointer handlers.
    QPoint pressPosition;
    bool pressArmed = false;
    bool suppressLoad = false;
    QString pendingCategory;
    QString pendingName;
    bool loadOnSelect = false;
    bool selectionModified = false;
    bool dragInProgress = false;
    TreeSearch search;
    int modeFilter = 0;
    QString filterText;

    PresetTreeDialogs* m_dialogs = nullptr;
    QPointer<WindowServices> m_services;
    QList<QMetaObject::Connection> m_serviceConnections;
    std::unique_ptr<PresetTreeDialogs> m_defaultDialogs;
    // The preset a left-button press has just selected and applied: the click
    // that ends the same press does not apply it a second time.
    bool m_pressing = false;
    QTreeWidgetItem* m_appliedByPress = nullptr;
    // Counts presets applied through NewItemSelected.
    int m_loadCount = 0;
};

} // namespace didora
