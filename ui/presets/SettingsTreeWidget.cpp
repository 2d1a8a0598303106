// The tree itself: construction, binding to its folder, filling from the
// cache and the life of its cache writer.

#include "ui/presets/SettingsTreeWidget.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/controls/WindowServices.h"
#include "ui/presets/CacheThread.h"
#include "ui/presets/PresetCache.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/PresetTreeDialogs.h"
#include "ui/presets/SettingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMouseEvent>

namespace didora {

namespace {

// Keeps one tree of presets in step with its folder by way of a cache file. SetSettingsFolder
// binds the folder and fills the tree: an existing cache is shown at once and renewed by a
// background CacheThread, a missing one is written first. When the current writer ends,
// ReadFromCache makes all items anew and carries over expansion, search and selection by text or
// path. At most one writer is current, held in cacheThread, and it is stopped before another
// starts. These two pointers let each tree reach the other.
QPointer<SettingsTreeWidget> g_userTree;
// A QPointer turns null when its tree is destroyed, so UserTree() and FactoryTree() can return
// null and callers have to check.
QPointer<SettingsTreeWidget> g_factoryTree;

} // namespace

SettingsTreeWidget::SettingsTreeWidget(int isUser) : QTreeWidget(nullptr), isUserTree(isUser)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(15);
    connect(this, &QTreeWidget::itemClicked, this, &SettingsTreeWidget::ItemClicked);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &SettingsTreeWidget::DoSelectionChanged);
    connect(this, &QTreeWidget::itemEntered, this, &SettingsTreeWidget::onItemEntered);
    connect(this, &QTreeWidget::itemExpanded, this, &SettingsTreeWidget::onitemExpanded);
    setAttribute(Qt::WA_MouseTracking);
    // Without mouse tracking Qt reports no itemEntered while no button is held, and hovering would
    // go unnoticed.
    viewport()->setMouseTracking(true);
    // Mouse events of an item view go to its viewport, so eventFilter has to watch the viewport to
    // see presses and releases.
    viewport()->installEventFilter(this);
    // A later tree of the same kind takes the place of the earlier one.
    if (isUserTree != 0)
        g_userTree = this;
    else
        g_factoryTree = this;
}

SettingsTreeWidget::~SettingsTreeWidget()
{
    StopCacheThread();
}

SettingsTreeWidget* SettingsTreeWidget::UserTree()
{
    return g_userTree.data();
}

SettingsTreeWidget* SettingsTreeWidget::FactoryTree()
{
    return g_factoryTree.data();
}

// The stored connections are cut first, so that a second call neither doubles the undo steps nor
// leaves the old services attached. Null just detaches.
void SettingsTreeWidget::SetWindowServices(WindowServices* services)
{
    for (const QMetaObject::Connection& connection : qAsConst(m_serviceConnections))
        disconnect(connection);
    m_serviceConnections.clear();
    m_services = services;
    if (!services)
        return;
    m_serviceConnections.append(connect(services, &WindowServices::FilterModeChanged, this,
                                        [this](int mode) { setModeFilter(kFilterModeCode, mode); }));
    m_serviceConnections.append(
        connect(this, &SettingsTreeWidget::AddUndoStep, services, &WindowServices::UndoStepRequested));
}

void SettingsTreeWidget::SetDialogs(PresetTreeDialogs* dialogs)
{
    m_dialogs = dialogs;
}

// Falls back on a default set made at first use and owned by the tree. SetDialogs with null
// returns to it.
PresetTreeDialogs& SettingsTreeWidget::Dialogs()
{
    if (m_dialogs)
        return *m_dialogs;
    if (!m_defaultDialogs)
        m_defaultDialogs = std::make_unique<DefaultPresetTreeDialogs>(this);
    return *m_defaultDialogs;
}

QString SettingsTreeWidget::CacheFile() const
{
    return CacheFilePath(isUserTree != 0);
}

QString SettingsTreeWidget::UserRoot() const
{
    return UserDataFolder();
}

// An empty result means that no folder is known; callers must test for it before they build a
// path.
QString SettingsTreeWidget::EffectFolderOf(int32_t effectCode) const
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter || effectCode == 0)
        return QString();
    return bridge->filter->InternalNameOf(effectCode);
}

// Judges by the parent's title, so the Recently Used category itself, which has no parent, gives
// false.
bool SettingsTreeWidget::IsInRecentlyUsed(const QTreeWidgetItem* item) const
{
    return item && item->parent() && item->parent()->text(0) == recentlyUsedTitle;
}

void SettingsTreeWidget::SetSettingsFolder(const QString& name)
{
    folderName = name;
    BindFolder();
    FillFromCacheOrWrite();
}

// Works out the folder from the current data root and folderName, and can be called again when the
// root changes. The title set here must be in place before ReadFromCache picks out the Recently
// Used category.
void SettingsTreeWidget::BindFolder()
{
    recentlyUsedTitle = tr("Recently Used");
    if (isUserTree != 0) {
        const QString root = UserRoot();
        folderPath = root.isEmpty() ? QString() : root + QLatin1Char('/') + folderName;
        if (!folderPath.isEmpty())
            ProductIdentity::MakePath(folderPath);
        // Done before the cache is read or written, so that a cache written afterwards finds the
        // presets in their effect folders.
        MoveLoosePresets();
        setHeaderLabel(tr("User Presets"));
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
    } else {
        // A factory folder that does not exist leaves the tree without a
        // folder: it lists nothing rather than whatever lies at "/Didora".
        const QString root = FactoryDataFolder();
        folderPath = root.isEmpty() ? QString() : root + QLatin1Char('/') + folderName;
        setHeaderLabel(tr("Factory Presets"));
    }
}

// An existing cache may be out of date, but it shows a list at once while the background writer
// renews it. Without one the cache is written in this call, so the tree is filled on return.
void SettingsTreeWidget::FillFromCacheOrWrite()
{
    if (QFileInfo::exists(CacheFile())) {
        ReadFromCache();
        rebuildSettingCache();
    } else {
        WriteSettingCache();
        ReadFromCache();
    }
}

void SettingsTreeWidget::SettingsPathChanged()
{
    // The cache of the old folder is of no use: write the new one now, so the
    // tree lists the new folder before control returns to the user.
    StopCacheThread();
    BindFolder();
    WriteSettingCache();
    ReadFromCache();
}

// Moves presets lying directly in the user folder into the folder of their effect: with effect
// folder "Glow", "soft.f1s" becomes "Glow/soft.f1s". A file that cannot be read, or whose effect
// has no known folder, stays where it is.
void SettingsTreeWidget::MoveLoosePresets()
{
    if (folderPath.isEmpty())
        return;
    QDir dir(folderPath);
    if (!dir.exists() && !ProductIdentity::MakePath(folderPath))
        return;
    const QStringList files = dir.entryList(QStringList() << QStringLiteral("*.f1s"), QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString source = dir.filePath(file);
        ParameterMap map = NewParameterMap();
        if (!ReadPresetFile(source, map))
            continue;
        const QString effect = EffectFolderOf(ParameterValueAsInt(map, kFilterModeCode));
        if (effect.isEmpty())
            continue;
        const QString folder = folderPath + QLatin1Char('/') + effect;
        if (!ProductIdentity::MakePath(folder))
            continue;
        // The copy is complete on disk before the loose file goes; a file of
        // that name already there is never replaced.
        const QString target = folder + QLatin1Char('/') + file;
        // The link test is needed besides exists(), which is false for a link whose target is
        // gone.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (CopyFileAtomically(source, target))
            QFile::remove(source);
    }
}

// Writes in the calling thread. The background writer is stopped first because it works on the
// same cache file.
void SettingsTreeWidget::WriteSettingCache()
{
    StopCacheThread();
    WriteCacheFile(CacheFile(), folderPath, folderName);
}

bool SettingsTreeWidget::PopulateList()
{
    FillFromCacheOrWrite();
    return true;
}

// Returns without waiting for the new cache; the tree is refilled when the writer ends. A further
// call replaces a writer still at work, so the latest request counts.
void SettingsTreeWidget::rebuildSettingCache()
{
    StopCacheThread();
    StartCacheThread();
}

void SettingsTreeWidget::StopCacheThread()
{
    if (!cacheThread)
        return;
    CacheThread* writer = cacheThread;
    // Cleared before the writer is stopped, so that a finished signal from it no longer matches
    // the current writer. The local pointer must not be used after the release.
    cacheThread = nullptr;
    writer->StopAndRelease(CacheThread::StopWaitMs());
}

void SettingsTreeWidget::StartCacheThread()
{
    auto* writer = new CacheThread(this, CacheFile(), folderPath, folderName);
    cacheThread = writer;
    // The address alone would not identify the writer: once it is deleted, a later one could be
    // given the same address. The guard is null by then.
    const QPointer<CacheThread> guard(writer);
    // Only the current writer's end refills the tree; a writer that was
    // stopped and replaced has been released already.
    connect(writer, &QThread::finished, this, [this, writer, guard]() {
        if (!guard || cacheThread != writer)
            return;
        ReadFromCache();
        OnCacheThreadFinished();
    });
    writer->start(QThread::InheritPriority);
}

void SettingsTreeWidget::OnCacheThreadFinished()
{
    if (!cacheThread)
        return;
    // Deleted through the event loop, because this runs while the writer's own finished signal is
    // being handled.
    cacheThread->deleteLater();
    cacheThread = nullptr;
}

// Rebuilds the whole tree from the cache file. What must survive is saved as text before clear(),
// and pointers to items are dropped, since clear() deletes every item.
void SettingsTreeWidget::ReadFromCache()
{
    // Expansion and the record of a running search are kept by category name:
    // the items themselves are all made anew.
    QHash<QString, bool> expanded;
    for (int i = 0; i < topLevelItemCount(); ++i)
        expanded.insert(topLevelItem(i)->text(0), topLevelItem(i)->isExpanded());
    const TreeSearch::RecordByText searchRecord = search.SaveByText(*this);
    // The last selection is kept by its file or name (LastSelectedItem
    // finds its new item); the items themselves go now.
    contextItem = nullptr;
    m_appliedByPress = nullptr;
    search.ForgetAll();
    clear();

    const QVector<PresetCacheEntry> entries = ReadCacheFile(CacheFile(), folderPath);
    QMap<QString, QTreeWidgetItem*> categories; // ascending by code units
    QList<QTreeWidgetItem*> uncategorised;
    for (const PresetCacheEntry& entry : entries) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, entry.name);
        item->setData(0, kPathRole, entry.path);
        item->setData(0, kFilterModeRole, int(entry.filterMode));
        if (!entry.description.isEmpty())
            item->setData(0, Qt::ToolTipRole, WrapToolTip(entry.description));
        if (entry.category.isEmpty()) {
            uncategorised.append(item);
            continue;
        }
        // A reference into the map: a category seen for the first time starts as null, and the
        // item made below is stored through it.
        QTreeWidgetItem*& category = categories[entry.category];
        if (!category)
            category = new QTreeWidgetItem(QStringList(entry.category));
        category->addChild(item);
    }
    addTopLevelItems(uncategorised);
    // Sorted while only the uncategorised presets are in the tree; the categories added afterwards
    // stay below them in the order of the map.
    sortItems(0, Qt::AscendingOrder);
    // Taken out of the map, so that the loop does not add it among the others; null if there are
    // no such entries.
    QTreeWidgetItem* recent = categories.take(recentlyUsedTitle);
    for (QTreeWidgetItem* category : qAsConst(categories)) {
        // Added before its children are sorted, as sortChildren does nothing for an item outside a
        // tree.
        addTopLevelItem(category);
        category->sortChildren(0, Qt::AscendingOrder);
    }
    if (recent) {
        insertTopLevelItem(0, recent);
        // The names begin with the time of use, so descending order puts the newest first.
        recent->sortChildren(0, Qt::DescendingOrder);
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        // A category that was not listed before starts collapsed.
        if (expanded.value(item->text(0), false))
            item->setExpanded(true);
    }
    search.RestoreByText(*this, searchRecord);
    // Shows the current setting again without loading it, so a refill never changes what is
    // applied.
    refreshSelectionInTree();
    ApplyFilter(filterText);
}

// Tells whether a name is taken. With a category, exactly one top-level item may bear its name;
// two of them give false.
bool SettingsTreeWidget::FindSettingItem(const QString& category, const QString& name) const
{
    if (category.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            if (topLevelItem(i)->text(0) == name)
                return true;
        }
        return false;
    }
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0) != category)
            continue;
        if (found)
            return false;
        found = topLevelItem(i);
    }
    if (!found)
        return false;
    for (int i = 0; i < found->childCount(); ++i) {
        if (found->child(i)->text(0) == name)
            return true;
    }
    return false;
}

// Both texts empty finds nothing; SelectSettingInTree leaves its pending names in that state. A
// named category matches only if it has children, and a top-level preset is found only when the
// category is empty.
QTreeWidgetItem* SettingsTreeWidget::ItemForSetting(const QString& name, const QString& category) const
{
    if (name.isEmpty() && category.isEmpty())
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->text(0) == category && item->childCount() > 0) {
            for (int c = 0; c < item->childCount(); ++c) {
                if (item->child(c)->text(0) == name)
                    return item->child(c);
            }
        } else if (category.isEmpty() && item->text(0) == name) {
            return item;
        }
    }
    return nullptr;
}

// Notes whether the left button is down, so that NewItemSelected can tell a choice made by a press
// from one made by keys or code. Events are watched and passed on, not consumed.
bool SettingsTreeWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport()) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressing = true;
            // Each press starts afresh; a mark left from an earlier press would make ItemClicked
            // skip a repeated click on a selected preset.
            m_appliedByPress = nullptr;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressing = false;
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

} // namespace didora
