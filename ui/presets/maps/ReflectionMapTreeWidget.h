#pragma once
// The list of the reflection maps of one kind (factory 0, user 1): maps by
// category, each map item carrying its image's file name (Qt::UserRole) and
// its mode 0 (Qt::UserRole + 1). Every reflection-map control owns one tree
// of each kind; the trees of a kind share the process-wide cache of records
// (ReflectionMapLibrary.h) and are found through a registry by kind and
// owner, so that an operation rebuilds every tree of its kind and a selection
// in one tree of an owner clears the other.
//
// A tree fills its cache from disk only when the cache is empty or a rebuild
// is forced; import, edit, delete and copy change the files, then the cache,
// then rebuild. File operations report their failures in message boxes
// titled "Didora" (MessageBoxSeam); the file and folder choices and the
// details dialog go through ReflectionMapDialogs. UI thread only.

#include "ui/controls/TreeSearch.h"
#include "ui/presets/maps/ReflectionMapLibrary.h"

#include <QMap>
#include <QPointer>
#include <QTreeWidget>

namespace didora {

class ReflectionMapTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    /// Enters the tree in the registry of its kind under `owner` (replacing
    /// an earlier tree of that owner). No parent: the owner places it.
    ReflectionMapTreeWidget(int kind, QObject* owner);
    ~ReflectionMapTreeWidget() override;

    int Kind() const { return kind; }
    bool IsUserTree() const { return kind != kFactoryMaps; }
    QString Folder() const { return folder; }

    /// Takes the maps folder of the tree's kind (creating the user folder)
    /// and rebuilds.
    void SetMapsFolder(bool force);

    /// RebuildTree(force) on every tree of a kind (over a copy of the registry).
    static void RebuildAllUserTrees(bool force);
    static void RebuildAllFactoryTrees(bool force);
    /// The tree of `kind` that `owner` made, or null.
    static ReflectionMapTreeWidget* RegisteredTree(int kind, QObject* owner);
    /// The first item in tree order whose key is `mapFile` (children of
    /// categories, and top-level maps); null for an empty text.
    static QTreeWidgetItem* FindReflectionMapItem(QTreeWidget* tree, const QString& mapFile);

    /// The record of `key` in the tree's cache, or an invalid one.
    ReflectionMapInfo FindMapInfo(const QString& key) const;
    void RemoveMapInfo(const ReflectionMapInfo& record);
    ReflectionMapRecords& MapCache() const;
    QString MapsFolder() const;

    /// Entry points of the control's buttons: act on the first selected item;
    /// nothing (false) without one.
    bool DeleteSelectedMap();
    void ExportSelectedMap();
    void EditSelectedMap();

    /// Asks for a JPEG and its details and adds it to the user maps; true
    /// when a map was added (LastImportedMap then names its file).
    bool ImportReflectionMap();
    QString LastImportedMap() const { return lastImported; }

    QTreeWidgetItem* ContextItem() const { return contextItem; }
    QTreeWidgetItem* LastSelectedItem() const { return lastSelectedItem; }
    QString FilterText() const { return filterText; }
    int ModeFilter() const { return modeFilter; }

signals:
    void AddUndoStep();
    void MapSelected(const QString& file);
    void SelectionRemoved();
    void SettingSelected();
    void SettingLoadedFromControl();
    void HoveringOverSetting(QString file);
    void RequestingRenderingOfSettings(QStringList files);

public slots:
    void RebuildTree(bool force);
    void rebuildMapList();
    void NewItemSelected();
    void onSaveAFactorySetting();
    void movetoNextSetting();
    void movetoPreviousSetting();
    void ApplyFilter(QString filter);
    void refreshSelectionInTree();
    void setModeFilter(int key, QVariant val);
    void ItemClicked(QTreeWidgetItem* item, int index);
    /// Runs the operations on the map with this key, as the context menu does.
    bool DeleteMap(const QString& key);
    void ExportMap(const QString& key);
    void EditMap(const QString& key);
    void CopyMapToUser(const QString& key);

    void SelectSettingInTree(QString FileName);

private slots:
    bool onDeleteSetting();
    void onExportSetting();
    void onEditSetting();
    void onItemEntered(QTreeWidgetItem* item, int column);
    void onitemExpanded(QTreeWidgetItem* item);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Navigate(bool forwards);
    void ShowFound(QTreeWidgetItem* item);
    static QMap<QObject*, ReflectionMapTreeWidget*>& Registry(int kind);

    int kind = kFactoryMaps;
    QString folder;
    QTreeWidgetItem* contextItem = nullptr;
    QTreeWidgetItem* lastSelectedItem = nullptr;
    TreeSearch search;
    int modeFilter = 0;
    QString filterText;
    QObject* owner = nullptr;
    QString lastImported;
};

} // namespace didora
