// The preset properties of a tree: asking for details, editing a user
// preset, deleting and exporting presets, and taking items out of the tree.

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/presets/EditSettingsDlg.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/PresetTreeDialogs.h"
#include "ui/presets/SettingFiles.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace didora {

bool SettingsTreeWidget::AskSettingDetails(QString& name, QString& category, QString& description, const QString& title)
{
    QStringList categories;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        if (item->childCount() > 0 && !item->isHidden())
            categories.append(item->text(0));
    }
    categories.sort(Qt::CaseSensitive);
    EditSettingsDlg dialog(Dialogs().DialogParent(), name, category, categories, description);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (Dialogs().RunDialog(dialog) != QDialog::Accepted)
        return false;
    category = dialog.Category();
    name = dialog.Name();
    description = dialog.Description();
    return true;
}

void SettingsTreeWidget::onEditSetting()
{
    if (!contextItem)
        return;
    const QString oldName = contextItem->text(0);
    const QString oldCategory = contextItem->parent() ? contextItem->parent()->text(0) : QString();
    const QString oldPath = contextItem->data(0, kPathRole).toString();
    ParameterMap map = NewParameterMap();
    if (!ReadPresetFile(oldPath, map)) {
        // Without its content the preset's effect, and so its folder, is
        // unknown: nothing can be written for it.
        ShowWriteFailure();
        return;
    }
    QString name = oldName;
    QString category = oldCategory;
    QString description = ParameterValueAsString(map, kSettingDescriptionCode);
    if (!AskSettingDetails(name, category, description, QString()))
        return;
    UiUsageCounts()[QStringLiteral("Setting Edited")] += 1;
    const int32_t effect = ParameterValueAsInt(map, kFilterModeCode);
    const QString effectFolder = EffectFolderOf(effect);
    const QString newPath = effectFolder.isEmpty()
                                ? QString()
                                : SettingFilePath(category, name, UserRoot(), folderName, effectFolder, false);
    if (newPath.isEmpty()) {
        ShowWriteFailure();
        return;
    }
    // The same file may be named by two different paths (a link in the user
    // folder, a name that only differs by blanks the file name trims).
    const bool samePlace = newPath == oldPath || SameFile(newPath, oldPath);
    if (!samePlace && !ConfirmReplaceExisting(this, newPath, name))
        return;

    // The new file is written first: the old one goes only once the new one
    // is complete, and never when both are one file.
    SetSettingHeader(map, name, category, description);
    if (!WritePresetFile(newPath, map, folderName)) {
        ShowWriteFailure();
        return;
    }
    if (!samePlace && !SameFile(newPath, oldPath) && !DeleteSettingFile(this, folderPath, oldPath)) {
        // Told already; both files now exist and both will be listed.
        rebuildSettingCache();
        return;
    }
    RemoveSettingItem(category, name);
    RemoveSettingItem(oldCategory, oldName);
    InsertSettingItem(name, category, newPath, description);
    SelectSetting(category, name, true, false, false);
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge && bridge->filter) {
        bridge->filter->SetSettingCategory(category, effect);
        bridge->filter->SetSettingName(name, effect);
    }
    rebuildSettingCache();
}

bool SettingsTreeWidget::onDeleteSetting()
{
    if (!contextItem) {
        const QList<QTreeWidgetItem*> selected = selectedItems();
        if (selected.isEmpty())
            return false;
        contextItem = selected.first();
    }
    // The question runs events, and the list may be refilled from its cache
    // meanwhile: what is deleted is named by its file, and its item is looked
    // up again afterwards.
    const QString path = contextItem->data(0, kPathRole).toString();
    if (!AskPresetQuestion(
            this,
            tr("Are you sure you want to delete '%1'? This operation cannot be undone.").arg(contextItem->text(0)))) {
        contextItem = nullptr;
        return false;
    }
    UiUsageCounts()[QStringLiteral("Setting Deleted")] += 1;
    if (DeleteSettingFile(this, folderPath, path)) {
        if (QTreeWidgetItem* item = ItemForPath(path)) {
            QTreeWidgetItem* parent = item->parent();
            DeleteItem(item);
            if (parent && parent->childCount() == 0)
                DeleteItem(parent);
        }
        rebuildSettingCache();
    }
    contextItem = nullptr;
    return true;
}

void SettingsTreeWidget::onExportSetting()
{
    if (!contextItem)
        return;
    const QString key = QString(PreferenceKeys::FilterDialogGroup) + QLatin1Char('/') + folderName + QLatin1Char('/') +
                        QString(PreferenceKeys::ExportFolder);
    QSettings settings;
    QString startFolder = settings.value(key).toString();
    if (startFolder.isEmpty())
        startFolder = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);

    const QString path = contextItem->data(0, kPathRole).toString();
    const QString shownName = contextItem->text(0);
    ParameterMap map = NewParameterMap();
    QString fileName = QFileInfo(path).fileName();
    bool fromHistory = false;
    if (ReadPresetFile(path, map) && ParameterValueAsString(map, kSettingCategoryCode) == recentlyUsedTitle) {
        // A history entry is named by its time: it leaves with a real name.
        QString name = tr("Exported Preset Name");
        QString category = ParameterValueAsString(map, kSettingCategoryCode);
        QString description = ParameterValueAsString(map, kSettingDescriptionCode);
        if (!AskSettingDetails(name, category, description, tr("Enter Preset Details")))
            return;
        SetSettingHeader(map, name, category, description);
        fileName = PresetFileName(category, name);
        fromHistory = true;
    }

    const QString folder = Dialogs().ChooseFolder(this, startFolder);
    if (folder.isEmpty())
        return;
    settings.setValue(key, folder);

    // The target is replaced only by a complete file, through the atomic
    // writer: nothing is deleted first, so a failed export loses nothing -
    // also when the target is the preset's own file.
    const QString target = IsUsableFileName(fileName) ? folder + QLatin1Char('/') + fileName : QString();
    if (!target.isEmpty() && !ConfirmReplaceExisting(this, target, shownName))
        return;
    bool exported = false;
    if (!target.isEmpty())
        exported = fromHistory ? WritePresetFile(target, map, folderName) : CopyFileAtomically(path, target);
    UiUsageCounts()[QStringLiteral("Setting Exported")] += 1;
    if (exported)
        ShowPresetMessage(this, QMessageBox::Information, tr("The preset file was exported successfully."));
    else
        ShowPresetMessage(this, QMessageBox::Warning, tr("The preset file could not be exported."));
}

void SettingsTreeWidget::RemoveSettingItem(const QString& category, const QString& name)
{
    if (category.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = topLevelItem(i);
            if (item->childCount() == 0 && item->text(0) == name) {
                DeleteItem(item);
                return;
            }
        }
        return;
    }
    QList<QTreeWidgetItem*> matches = findItems(category, Qt::MatchFixedString, 0);
    matches.erase(std::remove_if(matches.begin(), matches.end(),
                                 [](const QTreeWidgetItem* item) { return item->childCount() == 0; }),
                  matches.end());
    if (matches.size() != 1)
        return;
    QTreeWidgetItem* categoryItem = matches.first();
    for (int c = 0; c < categoryItem->childCount(); ++c) {
        if (categoryItem->child(c)->text(0) == name) {
            DeleteItem(categoryItem->child(c));
            if (categoryItem->childCount() == 0)
                DeleteItem(categoryItem);
            return;
        }
    }
}

void SettingsTreeWidget::ForgetItem(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem** held : {&contextItem, &m_appliedByPress}) {
        if (*held && (*held == item || (*held)->parent() == item))
            *held = nullptr;
    }
    if (QTreeWidgetItem* last = LastSelectedItem(); last && (last == item || last->parent() == item)) {
        lastSelectedPath.clear();
        lastSelectedCategory.clear();
    }
    search.Forget(item);
}

void SettingsTreeWidget::DeleteItem(QTreeWidgetItem* item)
{
    ForgetItem(item);
    if (QTreeWidgetItem* parent = item->parent())
        parent->removeChild(item);
    else
        takeTopLevelItem(indexOfTopLevelItem(item));
    delete item;
}

} // namespace didora
