/*
 * Shows the reflection maps of one kind as a two-level tree and runs delete, edit, export, copy
 * and import on them. SetMapsFolder has to come first: until it sets the folder, RebuildTree
 * returns at once. RebuildTree then turns the cached records of the kind into items that carry
 * their image file name as key, and later steps go from item to key to record. A selection is
 * reported through MapSelected and clears the owner's tree of the other kind. The menu, the
 * buttons and the keyed slots all set contextItem and then call the same operation slots. Since a
 * rebuild destroys the items, those slots carry keys, not item pointers, across it.
 */
#include "ui/presets/maps/ReflectionMapTreeWidget.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/controls/TreeSearch.h"
#include "ui/presets/maps/EditReflectionMapDlg.h"
#include "ui/presets/maps/ReflectionMapDialogs.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>

namespace didora {

namespace {

// Category items never get this role, so their key reads as an empty string.
const int kKeyRole = Qt::UserRole;
const int kModeRole = Qt::UserRole + 1;

QString BoxTitle()
{
    // The product word, untranslated.
    return QStringLiteral("Didora");
}

// Shows one OK button. The details go into the informative text below the main message.
int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& details = QString())
{
    MessageBoxRequest request;
    request.title = BoxTitle();
    request.text = text;
    request.informativeText = details;
    request.icon = icon;
    request.buttons = QMessageBox::Ok;
    request.parent = parent;
    return MessageBoxSeam::Show(request);
}

// A folder that was never stored comes back as an empty string, which the callers take as the sign
// to start in the documents folder.
QString StoredFolder(const QLatin1String& key)
{
    QSettings settings;
    settings.beginGroup(ReflectionMapKeys::Group);
    return settings.value(key, QString()).toString();
}

void StoreFolder(const QLatin1String& key, const QString& folder)
{
    QSettings settings;
    settings.beginGroup(ReflectionMapKeys::Group);
    settings.setValue(key, folder);
}

// The list of locations can be empty, and then so is the result. Otherwise the first entry has the
// highest priority.
QString DocumentsFolder()
{
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : documents.first();
}

// Gives an empty string for a null item as well as for a category, so callers can pass
// currentItem() unchecked and read empty as "no map".
QString KeyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kKeyRole).toString() : QString();
}

} // namespace

// The maps are created on first use and shared by the whole process. A kind other than
// kFactoryMaps counts as user, in line with IsUserTree.
QMap<QObject*, ReflectionMapTreeWidget*>& ReflectionMapTreeWidget::Registry(int kind)
{
    static QMap<QObject*, ReflectionMapTreeWidget*> factoryTrees;
    static QMap<QObject*, ReflectionMapTreeWidget*> userTrees;
    return kind != kFactoryMaps ? userTrees : factoryTrees;
}

ReflectionMapTreeWidget::ReflectionMapTreeWidget(int kind_, QObject* owner_)
    : QTreeWidget(nullptr), kind(kind_), owner(owner_)
{
    Registry(kind).insert(owner, this);
    setStyleSheet(QStringLiteral("%1 { font-size:%2pt; %3}").arg(QStringLiteral("*")).arg(9).arg(QString()));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(15);
    // Without mouse tracking, itemEntered would fire only while a button is held, and hovering
    // would report nothing.
    setMouseTracking(true);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &ReflectionMapTreeWidget::NewItemSelected);
    connect(this, &QTreeWidget::itemEntered, this, &ReflectionMapTreeWidget::onItemEntered);
    connect(this, &QTreeWidget::itemExpanded, this, &ReflectionMapTreeWidget::onitemExpanded);
}

ReflectionMapTreeWidget::~ReflectionMapTreeWidget()
{
    // A later tree of the same owner may have taken over the entry. Erasing it without comparing
    // the pointer would unregister that living tree.
    auto& registry = Registry(kind);
    auto it = registry.find(owner);
    if (it != registry.end() && it.value() == this)
        registry.erase(it);
}

void ReflectionMapTreeWidget::SetMapsFolder(bool force)
{
    // The user folder may not exist yet and is created here. The folder must be set before
    // RebuildTree, which does nothing while it is empty.
    if (IsUserTree()) {
        folder = UserReflectionMapsFolder();
        if (!folder.isEmpty())
            ProductIdentity::MakePath(folder);
        setHeaderLabel(tr("User Settings"));
        setAcceptDrops(false);
    } else {
        folder = FactoryReflectionMapsFolder();
        setHeaderLabel(tr("Factory Settings"));
    }
    RebuildTree(force);
}

ReflectionMapRecords& ReflectionMapTreeWidget::MapCache() const
{
    return MapCacheOf(kind);
}

QString ReflectionMapTreeWidget::MapsFolder() const
{
    return ReflectionMapsFolderOf(kind);
}

void ReflectionMapTreeWidget::RebuildTree(bool force)
{
    if (folder.isEmpty() || !ProductIdentity::MakePathIn(QDir(), folder))
        return;

    // Expansion is remembered by label because the items themselves are about to be destroyed.
    QMap<QString, bool> expanded;
    for (int i = 0; i < topLevelItemCount(); ++i)
        expanded.insert(topLevelItem(i)->text(0), topLevelItem(i)->isExpanded());
    clear();
    // clear() has deleted the items, so both pointers would dangle. Callers that need an item
    // after a rebuild have to look it up again by key.
    contextItem = nullptr;
    lastSelectedItem = nullptr;
    // The saved states belong to the destroyed items; new items could reuse
    // their addresses.
    search.ForgetAll();

    // The cache is shared by all trees of the kind. An empty one counts as not loaded, so a
    // library without maps is read from disk at every rebuild.
    ReflectionMapRecords& cache = MapCache();
    if (force || cache.isEmpty())
        ReadMapLibrary(kind);

    QMap<QString, QTreeWidgetItem*> categories;
    for (const ReflectionMapInfo& record : cache) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, record.name);
        item->setData(0, kKeyRole, record.mapFile);
        item->setData(0, kModeRole, 0);
        item->setData(0, Qt::ToolTipRole,
                      record.description.isEmpty() ? record.name : WrapToolTipText(record.description));
        if (record.category.isEmpty()) {
            addTopLevelItem(item);
            continue;
        }
        // This is a reference into the map: the first map of a category finds null and creates the
        // node, later ones reuse it. Two maps in "Nature" and one without a category give one
        // top-level map and one category with two children.
        QTreeWidgetItem*& category = categories[record.category];
        if (!category) {
            category = new QTreeWidgetItem;
            category->setText(0, record.category);
        }
        category->addChild(item);
    }
    // Sorting runs before the categories are added, so maps without a category stay on top and the
    // categories follow in the key order of the QMap.
    sortItems(0, Qt::AscendingOrder);
    for (QTreeWidgetItem* category : categories) {
        addTopLevelItem(category);
        category->sortChildren(0, Qt::AscendingOrder);
    }
    // An item can be expanded only once it is in the tree, hence this last pass. Labels that were
    // not there before start collapsed.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        item->setExpanded(expanded.value(item->text(0), false));
    }
}

void ReflectionMapTreeWidget::rebuildMapList()
{
    RebuildTree(false);
}

void ReflectionMapTreeWidget::RebuildAllUserTrees(bool force)
{
    // The loop runs over a copy, so a tree registered or destroyed during a rebuild cannot
    // invalidate the iteration. With force set, each tree reads the library again.
    const auto trees = Registry(kUserMaps);
    for (ReflectionMapTreeWidget* tree : trees)
        tree->RebuildTree(force);
}

void ReflectionMapTreeWidget::RebuildAllFactoryTrees(bool force)
{
    const auto trees = Registry(kFactoryMaps);
    for (ReflectionMapTreeWidget* tree : trees)
        tree->RebuildTree(force);
}

ReflectionMapTreeWidget* ReflectionMapTreeWidget::RegisteredTree(int kind, QObject* owner)
{
    return Registry(kind).value(owner, nullptr);
}

QTreeWidgetItem* ReflectionMapTreeWidget::FindReflectionMapItem(QTreeWidget* tree, const QString& mapFile)
{
    if (!tree || mapFile.isEmpty())
        return nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        // A category is created only together with its first map, so a top-level item without
        // children is a map and its own key is compared.
        if (top->childCount() == 0) {
            if (KeyOf(top) == mapFile)
                return top;
            continue;
        }
        for (int c = 0; c < top->childCount(); ++c) {
            if (KeyOf(top->child(c)) == mapFile)
                return top->child(c);
        }
    }
    return nullptr;
}

// Returns a copy, so the record stays usable after it has been removed from the cache, as
// onDeleteSetting needs.
ReflectionMapInfo ReflectionMapTreeWidget::FindMapInfo(const QString& key) const
{
    return MapCache().value(key, ReflectionMapInfo());
}

// Changes only the cache. The caller deletes the files before this and rebuilds the trees after
// it.
void ReflectionMapTreeWidget::RemoveMapInfo(const ReflectionMapInfo& record)
{
    MapCache().remove(record.mapFile);
}

// Selection ------------------------------------------------------------------

void ReflectionMapTreeWidget::NewItemSelected()
{
    // Clearing a tree's selection also ends up here. Returning on an empty selection keeps the two
    // trees of an owner from clearing each other in turn.
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || !selected.first())
        return;
    QTreeWidgetItem* item = selected.first();
    lastSelectedItem = item;
    const bool userTree = RegisteredTree(kUserMaps, owner) == this;
    // A category is reported as an empty file name, and the other tree keeps its selection.
    if (item->childCount() > 0) {
        emit MapSelected(QString());
        if (userTree)
            emit SelectionRemoved();
        return;
    }
    // The item is used again after this signal, so a receiver must not rebuild this tree.
    emit MapSelected(KeyOf(item));
    ReflectionMapTreeWidget* other = RegisteredTree(userTree ? kFactoryMaps : kUserMaps, owner);
    if (other && other != this)
        other->setCurrentItem(nullptr);
    // A receiver may have moved the selection, so it is set again. With signals on, that would run
    // this slot a second time. The earlier blocking state is restored, not simply switched off.
    const bool wasBlocked = blockSignals(true);
    setCurrentItem(item);
    // A report that disabled the tree (no map source) leaves no highlight;
    // enabling shows the map again.
    if (!isEnabled())
        item->setSelected(false);
    blockSignals(wasBlocked);
}

// Ignores the clicked item and reports the selection. A click on the item already selected changes
// no selection, so only a call like this reports it again.
void ReflectionMapTreeWidget::ItemClicked(QTreeWidgetItem*, int)
{
    NewItemSelected();
}

void ReflectionMapTreeWidget::refreshSelectionInTree()
{
}

void ReflectionMapTreeWidget::SelectSettingInTree(QString FileName)
{
    QTreeWidgetItem* item = FindReflectionMapItem(this, FileName);
    if (!item)
        return;
    ShowFound(item);
}

void ReflectionMapTreeWidget::ShowFound(QTreeWidgetItem* item)
{
    // The item is remembered even while the tree is disabled. changeEvent selects it once the tree
    // is enabled.
    lastSelectedItem = item;
    if (isEnabled())
        setCurrentItem(item);
    scrollToItem(currentItem(), QAbstractItemView::PositionAtCenter);
    emit SettingSelected();
}

// Navigation -----------------------------------------------------------------

void ReflectionMapTreeWidget::movetoNextSetting()
{
    Navigate(true);
}

void ReflectionMapTreeWidget::movetoPreviousSetting()
{
    Navigate(false);
}

void ReflectionMapTreeWidget::Navigate(bool forwards)
{
    // A hidden factory tree hands the step to the user tree of the same owner. The user tree is
    // not registered as a factory tree, so the call goes one level deep at most.
    if (RegisteredTree(kFactoryMaps, owner) == this && !isVisible()) {
        if (ReflectionMapTreeWidget* user = RegisteredTree(kUserMaps, owner)) {
            if (user != this)
                user->Navigate(forwards);
        }
        return;
    }
    // A selection in the owner's other tree clears the current item here, but lastSelectedItem
    // survives and gives the place to go on from.
    QTreeWidgetItem* start = currentItem();
    if (!start)
        start = lastSelectedItem;
    // Without a neighbour in that direction the current item stays, which onDeleteSetting uses to
    // detect the end of the list.
    if (QTreeWidgetItem* item = AdjacentChoosableItem(*this, start, forwards))
        setCurrentItem(item);
}

// Filtering ------------------------------------------------------------------

void ReflectionMapTreeWidget::ApplyFilter(QString filter)
{
    filterText = filter.trimmed();
    // Mode filter 0 is true for each item. Maps are stored with mode 0, so a filter of 2, for
    // example, matches none of them.
    search.Apply(*this, filter, [this](const QTreeWidgetItem* item) {
        return modeFilter == 0 || modeFilter == item->data(0, kModeRole).toInt();
    });
}

void ReflectionMapTreeWidget::setModeFilter(int, QVariant val)
{
    // A value that is not a number becomes 0, which switches the mode filter off. The stored text
    // is applied again, so both filters stay in force together.
    modeFilter = val.toInt();
    ApplyFilter(filterText);
}

// Mouse, hover, enabled state, menu -----------------------------------------

void ReflectionMapTreeWidget::onItemEntered(QTreeWidgetItem* item, int)
{
    // A category has an empty key, so entering one reports the same as leaving the tree.
    emit HoveringOverSetting(KeyOf(item));
}

void ReflectionMapTreeWidget::onitemExpanded(QTreeWidgetItem*)
{
}

void ReflectionMapTreeWidget::leaveEvent(QEvent* event)
{
    emit HoveringOverSetting(QString());
    QTreeWidget::leaveEvent(event);
}

void ReflectionMapTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // The base class would select the item under the cursor. Swallowing the press lets the menu
    // act on one map while another stays selected.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ReflectionMapTreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
}

void ReflectionMapTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
}

void ReflectionMapTreeWidget::changeEvent(QEvent* event)
{
    // Disabling removes only the highlight and keeps lastSelectedItem. The deselection reaches
    // NewItemSelected with nothing selected, so no MapSelected goes out.
    if (event->type() == QEvent::EnabledChange && lastSelectedItem && lastSelectedItem->treeWidget() == this) {
        // Enabled, the map last asked for becomes the one selected item (a
        // selection made while the tree was disabled may still stand).
        if (isEnabled())
            setCurrentItem(lastSelectedItem);
        else
            lastSelectedItem->setSelected(false);
    }
    QTreeWidget::changeEvent(event);
}

void ReflectionMapTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Categories and empty space get no menu. The position is in viewport coordinates, which is
    // why the viewport maps it to the screen below.
    contextItem = itemAt(event->pos());
    if (!contextItem || contextItem->childCount() > 0) {
        contextItem = nullptr;
        return;
    }
    QMenu menu(this);
    if (IsUserTree()) {
        menu.addAction(tr("Delete"), this, &ReflectionMapTreeWidget::onDeleteSetting);
        menu.addAction(tr("Export"), this, &ReflectionMapTreeWidget::onExportSetting);
        menu.addSeparator();
        menu.addAction(tr("Edit Name or Category, or Description"), this, &ReflectionMapTreeWidget::onEditSetting);
    } else {
        menu.addAction(tr("Save to User Reflection Maps"), this, &ReflectionMapTreeWidget::onSaveAFactorySetting);
    }
    // exec() returns only after the chosen slot has run, so contextItem is valid for the slot and
    // can be dropped right after.
    menu.exec(viewport()->mapToGlobal(event->pos()));
    contextItem = nullptr;
}

// Operations -----------------------------------------------------------------

bool ReflectionMapTreeWidget::DeleteSelectedMap()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return false;
    // The operation slots read contextItem, so the button takes the same path as the menu.
    contextItem = selected.first();
    return onDeleteSetting();
}

void ReflectionMapTreeWidget::ExportSelectedMap()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    contextItem = selected.first();
    onExportSetting();
}

void ReflectionMapTreeWidget::EditSelectedMap()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    contextItem = selected.first();
    onEditSetting();
}

bool ReflectionMapTreeWidget::DeleteMap(const QString& key)
{
    // An unknown key gives null, and the slot then returns false without a message box.
    contextItem = FindReflectionMapItem(this, key);
    return onDeleteSetting();
}

void ReflectionMapTreeWidget::ExportMap(const QString& key)
{
    contextItem = FindReflectionMapItem(this, key);
    onExportSetting();
}

void ReflectionMapTreeWidget::EditMap(const QString& key)
{
    contextItem = FindReflectionMapItem(this, key);
    onEditSetting();
}

void ReflectionMapTreeWidget::CopyMapToUser(const QString& key)
{
    contextItem = FindReflectionMapItem(this, key);
    onSaveAFactorySetting();
}

bool ReflectionMapTreeWidget::onDeleteSetting()
{
    if (!contextItem)
        return false;
    const ReflectionMapInfo record = FindMapInfo(KeyOf(contextItem));
    if (!record.valid) {
        ShowBox(this, QMessageBox::Critical, tr("Unable to load Reflection Map for deletion."));
        return false;
    }
    MessageBoxRequest question;
    question.title = BoxTitle();
    question.text = tr("Are you sure you want to delete '%1'? This operation cannot be undone.").arg(record.name);
    question.icon = QMessageBox::NoIcon;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::Yes;
    question.parent = this;
    // Closing the box counts as No, since only Yes goes on.
    if (MessageBoxSeam::Show(question) != QMessageBox::Yes)
        return false;

    // The files go first. If that fails, the cache and the trees still show the map.
    if (!DeleteMapFiles(record, kind)) {
        ShowBox(this, QMessageBox::Critical,
                tr("The reflection map could not be deleted.\n Please make sure it is writable and that is not "
                   "opened by another process."));
        return false;
    }
    RemoveMapInfo(record);

    // The neighbour is chosen while the old items still exist. Among A, B and C, deleting the
    // current B moves to C; deleting the current C finds nothing after it and moves back to B.
    QTreeWidgetItem* before = currentItem();
    movetoNextSetting();
    if (currentItem() == before)
        movetoPreviousSetting();
    QTreeWidgetItem* after = currentItem();
    // The key is copied out here because the rebuild deletes the item that after points to.
    const QString afterKey = KeyOf(after);

    if (IsUserTree())
        RebuildAllUserTrees(false);
    else
        RebuildAllFactoryTrees(false);

    // Only the addresses are compared, as both items may be gone. Equal pointers mean there was no
    // neighbour to move to.
    if (after == before) {
        emit SelectionRemoved();
        lastSelectedItem = nullptr;
    } else {
        SelectSettingInTree(afterKey);
    }
    return true;
}

void ReflectionMapTreeWidget::onEditSetting()
{
    if (!contextItem)
        return;
    // The key is taken before the rebuild deletes contextItem. It also makes the insert below
    // replace the existing record.
    const QString key = KeyOf(contextItem);
    const ReflectionMapInfo record = MapCache().value(key, ReflectionMapInfo());
    if (!record.valid) {
        ShowBox(this, QMessageBox::Critical, tr("Unable to load Reflection Map for edit."));
        return;
    }
    EditReflectionMapDlg dialog(this, record);
    if (ReflectionMapDialogs::RunDialog(dialog) != QDialog::Accepted)
        return;
    const ReflectionMapInfo edited = dialog.Record();
    // The new texts count only once they are on disk.
    if (!WriteMapSettings(edited)) {
        ShowBox(this, QMessageBox::Critical, tr("The reflection map details could not be saved."),
                QDir::toNativeSeparators(edited.settingsPath));
        return;
    }
    MapCache().insert(key, edited);
    if (IsUserTree())
        RebuildAllUserTrees(false);
    else
        RebuildAllFactoryTrees(false);
    // The edit may have moved the map to another category, so its new item is searched by file
    // name.
    if (!edited.mapFile.isEmpty()) {
        if (QTreeWidgetItem* item = FindReflectionMapItem(this, edited.mapFile))
            ShowFound(item);
    }
}

void ReflectionMapTreeWidget::onExportSetting()
{
    if (!contextItem)
        return;
    const ReflectionMapInfo record = FindMapInfo(KeyOf(contextItem));
    if (!record.valid) {
        ShowBox(this, QMessageBox::Critical, tr("Unable to load Reflection Map for export."));
        return;
    }
    QString start = StoredFolder(ReflectionMapKeys::ExportFolder);
    if (start.isEmpty())
        start = DocumentsFolder();
    const QString chosen = ReflectionMapDialogs::ChooseFolder(this, start);
    if (chosen.isEmpty())
        return;
    // The folder is remembered before the export runs, so it is offered again even after a
    // failure.
    StoreFolder(ReflectionMapKeys::ExportFolder, chosen);
    QString target;
    if (ExportMapFile(record, kind, chosen, target)) {
        ShowBox(this, QMessageBox::Information,
                tr("The reflection map was exported successfully to %1.").arg(QDir::toNativeSeparators(target)));
    } else {
        ShowBox(this, QMessageBox::Warning,
                tr("The reflection map could not be exported. Please ensure that %1 does not already exist.")
                    .arg(QDir::toNativeSeparators(target)));
    }
}

void ReflectionMapTreeWidget::onSaveAFactorySetting()
{
    if (!contextItem)
        return;
    const QString key = KeyOf(contextItem);
    // An unknown key, or a category's empty one, ends silently here, unlike in the other
    // operations.
    if (key.isEmpty() || !MapCache().contains(key))
        return;
    const ReflectionMapInfo copy = CopyFactoryMapToUser(MapCache().value(key));
    if (!copy.valid) {
        ShowBox(this, QMessageBox::Critical, tr("The reflection map could not be copied."));
        return;
    }
    // The copy is entered under its own file name in the user cache, so the user trees are rebuilt
    // and this tree's kind is left alone.
    MapCacheOf(kUserMaps).insert(copy.mapFile, copy);
    RebuildAllUserTrees(false);
}

bool ReflectionMapTreeWidget::ImportReflectionMap()
{
    QString start = StoredFolder(ReflectionMapKeys::ImportFolder);
    if (start.isEmpty())
        start = DocumentsFolder();
    const QString chosen = ReflectionMapDialogs::ChooseImageFile(this, start, tr("JPEG Images (*.jpg *.jpeg *.jpe)"));
    if (chosen.isEmpty())
        return false;
    const QFileInfo source(chosen);
    // Remembered as soon as a file is chosen, even if the details dialog is then cancelled.
    StoreFolder(ReflectionMapKeys::ImportFolder, source.absolutePath());

    // Name and category are suggested from the file name, and the user can change them in the
    // dialog before anything is copied.
    ReflectionMapInfo proposal;
    SplitMapFileName(source.fileName(), proposal.name, proposal.category);
    proposal.mapFile = source.fileName();
    EditReflectionMapDlg dialog(this, proposal);
    if (ReflectionMapDialogs::RunDialog(dialog) != QDialog::Accepted)
        return false;

    QString problem;
    const ReflectionMapInfo added = CopyImageToUserMaps(source.absoluteFilePath(), dialog.Record(), &problem);
    if (!added.valid) {
        ShowBox(this, QMessageBox::Warning, tr("The reflection map could not be imported."), problem);
        return false;
    }
    // Imports go to the user maps whichever kind of tree runs them. lastImported changes only on
    // success, so after a failure it still names the previous import.
    MapCacheOf(kUserMaps).insert(added.mapFile, added);
    RebuildAllUserTrees(false);
    lastImported = added.mapFile;
    return true;
}

} // namespace didora
