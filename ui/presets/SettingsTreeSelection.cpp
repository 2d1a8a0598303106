// Choosing a preset, showing the current setting as the selection, walking to
// the next and previous preset, the effect filter and the text search.

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QCursor>
#include <QSignalBlocker>
#include <QTimer>

namespace didora {

// Turns a selection in either tree into an applied preset, and the current setting back into a
// selection. Clicks, keys and code all end in a selection change, which DoSelectionChanged hands
// to NewItemSelected; that loads the file and emits ApplySetting. When the tree is only to show a
// setting, suppressLoad holds the loading back, and m_loadCount and m_appliedByPress keep one
// choice from being applied twice. Here the bridge takes the parameters, silently if asked; its
// former blocking state is put back, so a block set by the caller survives.
void SettingsTreeWidget::ApplyThroughBridge(const ParameterMap& map, bool quietly)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    const bool wasBlocked = bridge->signalsBlocked();
    if (quietly)
        bridge->blockSignals(true);
    bridge->ApplyParameters(map);
    bridge->blockSignals(wasBlocked);
}

// A top-level item with children is a category and is not compared itself; its children are. An
// empty path finds nothing, since categories carry no path and would otherwise be confused with
// it.
QTreeWidgetItem* SettingsTreeWidget::ItemForPath(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        if (top->childCount() == 0 && top->data(0, kPathRole).toString() == path)
            return top;
        for (int c = 0; c < top->childCount(); ++c) {
            if (top->child(c)->data(0, kPathRole).toString() == path)
                return top->child(c);
        }
    }
    return nullptr;
}

// Finds the last choice again by category name or by file path, never by a kept pointer, because
// ReadFromCache replaces all items. NewItemSelected fills one of the two and empties the other.
QTreeWidgetItem* SettingsTreeWidget::LastSelectedItem() const
{
    if (lastSelectedCategory.isEmpty())
        return ItemForPath(lastSelectedPath);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        if (top->childCount() > 0 && top->text(0) == lastSelectedCategory)
            return top;
    }
    return nullptr;
}

// Records the choice, loads it unless suppressLoad is set, and clears the selection of the other
// tree. A category is recorded as a starting point for the keys but loads nothing.
void SettingsTreeWidget::NewItemSelected()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    const QString path = item->data(0, kPathRole).toString();
    lastSelectedPath = item->childCount() > 0 ? QString() : path;
    lastSelectedCategory = item->childCount() > 0 ? item->text(0) : QString();
    if (item->childCount() > 0)
        return;
    if (!suppressLoad) {
        LoadSetting(path);
        UiUsageCounts()[isUserTree != 0 ? QStringLiteral("UserSettingsTried")
                                        : QStringLiteral("FactorySettingsTried")] += 1;
        ++m_loadCount;
        // Lets ItemClicked, which follows when the button is released, see that this press has
        // already applied the item.
        if (m_pressing)
            m_appliedByPress = item;
        emit AddUndoStep();
    }
    // The suppression holds for one selection; the next one loads again.
    suppressLoad = false;
    // One current preset across both trees.
    SettingsTreeWidget* other = isUserTree != 0 ? FactoryTree() : UserTree();
    if (other && other != this)
        other->setCurrentItem(nullptr);
    // The selection is already being handled, so making the item current must not lead back here
    // through itemSelectionChanged.
    const QSignalBlocker blocker(this);
    setCurrentItem(item);
}

void SettingsTreeWidget::ManualSelect()
{
    NewItemSelected();
}

void SettingsTreeWidget::ItemClicked(QTreeWidgetItem* item, int /*index*/)
{
    // The press of this click has just selected and applied the preset: one
    // click is one choice. A click on the preset that was already selected
    // applies it again.
    const bool appliedByThisClick = item && item == m_appliedByPress;
    m_appliedByPress = nullptr;
    if (!appliedByThisClick)
        NewItemSelected();
}

// Emits nothing when the file cannot be read, so the current setting stays as it is.
bool SettingsTreeWidget::LoadSetting(const QString& path)
{
    ParameterMap map = NewParameterMap();
    if (!ReadPresetFile(path, map))
        return false;
    SetParameterValue(map, kUserSettingCode, isUserTree == 1);
    emit ApplySetting(map, false);
    emit SettingLoadedFromControl();
    return true;
}

void SettingsTreeWidget::DoSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        emit SelectionUpdated(this, false);
        return;
    }
    QTreeWidgetItem* item = selected.first();
    // The flag is true just for a preset outside Recently Used; a category or an empty selection
    // gives false.
    emit SelectionUpdated(this, item->childCount() == 0 && !IsInRecentlyUsed(item));
    NewItemSelected();
}

// The request is kept in members because a deferred call runs without arguments. A second request
// made within the 100 ms overwrites the first: the earlier timer serves the newer one and empties
// the names, and the later timer then finds nothing to select.
void SettingsTreeWidget::SelectSetting(const QString& category, const QString& name, bool load, bool modified,
                                       bool deferred)
{
    loadOnSelect = load;
    selectionModified = modified;
    pendingCategory = category;
    pendingName = name;
    if (deferred) {
        QTimer::singleShot(100, this, &SettingsTreeWidget::SelectSettingInTree);
        return;
    }
    SelectSettingInTree();
}

void SettingsTreeWidget::SelectSettingInTree()
{
    QTreeWidgetItem* item = ItemForSetting(pendingName, pendingCategory);
    if (item) {
        suppressLoad = !loadOnSelect;
        // Setting the current item loads through the selection signal only if the selection
        // changes. An unchanged count therefore means that the preset was selected before and
        // still has to be applied.
        const int loadsBefore = m_loadCount;
        setCurrentItem(item);
        // A preset that was selected already is applied now; one that the
        // selection change has just applied is not applied twice.
        if (loadOnSelect && m_loadCount == loadsBefore)
            NewItemSelected();
        if (suppressLoad) {
            GeneralFilter* bridge = GeneralFilter::Instance();
            if (bridge) {
                const int32_t code = ParameterValueAsInt(bridge->currentParameters, kFilterModeCode);
                SetParameterValue(bridge->currentParameters, kSettingNameCode, pendingName);
                if (bridge->filter)
                    bridge->filter->SetSettingName(pendingName, code);
                SetParameterValue(bridge->currentParameters, kSettingCategoryCode, pendingCategory);
                if (bridge->filter)
                    bridge->filter->SetSettingCategory(pendingCategory, code);
            }
        }
        // Cleared here as well, because NewItemSelected does not run when the item was already
        // selected; left set, it would swallow the user's next choice.
        suppressLoad = false;
        // Do not scroll while the pointer is over the item, or the list would move away under the
        // mouse.
        if (itemAt(viewport()->mapFromGlobal(QCursor::pos())) != currentItem())
            scrollToItem(currentItem(), QAbstractItemView::PositionAtCenter);
        // A modified setting no longer matches its preset, so nothing stays selected. The item has
        // been scrolled to and remains the last selection, from which the keys go on.
        if (selectionModified)
            setCurrentItem(nullptr);
        emit SettingSelected();
    }
    pendingCategory.clear();
    pendingName.clear();
}

// May act on the other tree: the filter's user flag decides which one shows the setting. Nothing
// is loaded, as the setting is already in force.
void SettingsTreeWidget::refreshSelectionInTree()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return;
    const int32_t code = ParameterValueAsInt(bridge->currentParameters, kFilterModeCode);
    const bool modified = bridge->filter->IsSettingModified(code);
    const bool user = bridge->filter->IsUserSetting(code);
    SettingsTreeWidget* target = user ? UserTree() : FactoryTree();
    if (!target)
        return;
    target->loadOnSelect = false;
    target->selectionModified = modified;
    target->pendingCategory = bridge->filter->SettingCategory(code);
    target->pendingName = bridge->filter->SettingName(code);
    target->SelectSettingInTree();
}

// Mode 0 lets every item pass. The search text in force is applied again, so both conditions hold
// together.
void SettingsTreeWidget::setModeFilter(int /*key*/, QVariant val)
{
    modeFilter = val.toInt();
    ApplyFilter(filterText);
}

void SettingsTreeWidget::ApplyFilter(QString filter)
{
    filterText = filter.trimmed();
    const auto passes = [this](const QTreeWidgetItem* item) {
        return modeFilter == 0 || item->data(0, kFilterModeRole).toInt() == modeFilter;
    };
    // Once the search is cleared, the selection is brought back in line with the current setting,
    // which also scrolls to it.
    if (search.Apply(*this, filter, passes) == TreeSearch::Outcome::Cleared && !selectedItems().isEmpty())
        refreshSelectionInTree();
}

SettingsTreeWidget* SettingsTreeWidget::NavigationTree()
{
    // The factory tree stands for both: while its tab is not showing, the
    // keys walk the user tree.
    if (isUserTree == 0 && !isVisible()) {
        SettingsTreeWidget* user = UserTree();
        return user != this ? user : nullptr;
    }
    return this;
}

// Hands over at most once, since the user tree returns itself from NavigationTree. With the
// factory tree hidden and no user tree, the key does nothing.
void SettingsTreeWidget::movetoNextSetting()
{
    if (SettingsTreeWidget* tree = NavigationTree(); tree != this) {
        if (tree)
            tree->movetoNextSetting();
        return;
    }
    MoveToAdjacentSetting(true);
}

void SettingsTreeWidget::movetoPreviousSetting()
{
    if (SettingsTreeWidget* tree = NavigationTree(); tree != this) {
        if (tree)
            tree->movetoPreviousSetting();
        return;
    }
    MoveToAdjacentSetting(false);
}

// Making the neighbour current is enough to apply it, through the selection signal. With no
// current item, as after a modified setting was shown, the walk starts from the last selection.
void SettingsTreeWidget::MoveToAdjacentSetting(bool forwards)
{
    QTreeWidgetItem* start = currentItem();
    if (!start)
        start = LastSelectedItem();
    if (QTreeWidgetItem* item = AdjacentChoosableItem(*this, start, forwards))
        setCurrentItem(item);
}

// Categories have no path, so hovering over one sends an empty string, as does a null item.
void SettingsTreeWidget::onItemEntered(QTreeWidgetItem* item, int /*column*/)
{
    emit HoveringOverSetting(item ? item->data(0, kPathRole).toString() : QString());
}

// Asks for pictures of just the presets that can be seen and chosen: children that are hidden or
// disabled are left out.
void SettingsTreeWidget::onitemExpanded(QTreeWidgetItem* item)
{
    QStringList paths;
    if (item) {
        for (int c = 0; c < item->childCount(); ++c) {
            const QTreeWidgetItem* child = item->child(c);
            if (!child->isHidden() && (child->flags() & Qt::ItemIsEnabled))
                paths.append(child->data(0, kPathRole).toString());
        }
    }
    emit RequestingRenderingOfSettings(paths);
}

} // namespace didora
