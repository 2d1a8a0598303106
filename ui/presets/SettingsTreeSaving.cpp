// Saving the current setting as a user preset or as a Recently Used entry,
// copying a factory preset into the user presets, and the item operations
// that saving, editing and dropping share.

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/SettingFiles.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

namespace didora {

namespace {

// Turns the current setting, or the preset under contextItem, into a preset file and an item in
// the user tree. Both preset paths ask for name, category and description, put them into the
// parameter map, write the file and add the item only once the write has succeeded. The Recently
// Used path asks nothing and leaves the tree alone. All of them go through SetSettingHeader, which
// uses this helper to replace the text of one language and keep the others. The cache is rebuilt
// after the write, so that the new file is there to be listed.
void SetLanguageEntry(ParameterMap& map, int32_t code, const QString& language, const QString& text)
{
    QVariantMap entries = map.value(code).toMap();
    entries.insert(language, text);
    map.insert(code, entries);
}

} // namespace

void SettingsTreeWidget::onSaveCurrentSetting()
{
    WriteCurrentSetting(false);
}

// The factory tree writes nothing: with isUserTree at 0 both kinds of saving end here.
void SettingsTreeWidget::WriteCurrentSetting(bool recentlyUsed)
{
    if (isUserTree == 0)
        return;
    if (recentlyUsed)
        WriteRecentlyUsed();
    else
        WriteUserPreset();
}

void SettingsTreeWidget::ShowWriteFailure()
{
    ShowPresetMessage(this, QMessageBox::Critical, tr("The file could not be written."));
}

// Works from the bridge's current parameters. A cancelled dialog or a refused replacement ends it
// before a preset is written, and the tree's items change only after a successful write.
void SettingsTreeWidget::WriteUserPreset()
{
    UiUsageCounts()[QStringLiteral("Setting Saved")] += 1;
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return;
    const ParameterMap current = bridge->currentParameters;
    const int32_t effect = ParameterValueAsInt(current, kFilterModeCode);
    ParameterMap saved;
    bridge->SaveableParameters(saved);

    QString name = bridge->filter->SettingName(effect);
    // The default setting's name is not offered for a preset; the dialog starts from "New Preset"
    // instead.
    if (name == ProductIdentity::DefaultSettingName())
        name = tr("New Preset");
    QString category = bridge->filter->SettingCategory(effect);
    QString description = ParameterValueAsString(current, kSettingDescriptionCode);
    if (!AskSettingDetails(name, category, description, QString()))
        return;

    // EffectFolderOf gives an empty string for effect code 0 or without a filter. The path then
    // stays empty and is reported below as a failed write.
    const QString effectFolder = EffectFolderOf(effect);
    const QString path = effectFolder.isEmpty()
                             ? QString()
                             : SettingFilePath(category, name, UserRoot(), folderName, effectFolder, false);
    if (path.isEmpty()) {
        setCurrentItem(nullptr);
        ShowWriteFailure();
        return;
    }
    ProductIdentity::MakePath(SettingFolderPath(UserRoot(), folderName, effectFolder, false));
    if (!ConfirmReplaceExisting(this, path, name))
        return;
    // Deselect before the old item is removed below. In single selection mode Qt selects a
    // neighbour when the current row is removed, and that change would reach NewItemSelected and
    // load the neighbour.
    setCurrentItem(nullptr);
    SetSettingHeader(saved, name, category, description);
    if (!WritePresetFile(path, saved, folderName)) {
        // The file that was there, if any, is untouched, and so is its item.
        setCurrentItem(nullptr);
        ShowWriteFailure();
        return;
    }
    // InsertSettingItem makes a new item each time, so the item of a replaced preset has to go
    // first or the name would be listed twice.
    RemoveSettingItem(category, name);
    // Set after the write, so this flag goes to the receivers of ApplySetting and is not put into
    // the file by this step.
    SetParameterValue(saved, kUserSettingCode, true);
    emit ApplySetting(saved, true);
    InsertSettingItem(name, category, path, description);
    SelectSetting(category, name, true, false, false);
    // The modified mark is held both in the bridge's map and in the filter, so both are cleared,
    // and only after SelectSetting has applied the saved preset.
    SetParameterValue(bridge->currentParameters, kSettingModifiedCode, false);
    bridge->filter->SetSettingModified(false, ParameterValueAsInt(bridge->currentParameters, kFilterModeCode));
    // The item inserted above serves until the background writer ends; ReadFromCache then makes
    // all items anew.
    rebuildSettingCache();
    emit SettingsChanged(QStringList() << path);
}

void SettingsTreeWidget::WriteRecentlyUsed()
{
    if (const std::function<void()> write = RecentlyUsedWriter())
        write();
}

// Gathers everything the entry needs now and returns the disk work as a function. The function
// holds copies and not the tree, so later changes to the setting or the widget do not reach it. An
// empty function means there is nothing to write.
std::function<void()> SettingsTreeWidget::RecentlyUsedWriter() const
{
    if (isUserTree == 0)
        return {};
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return {};
    const int32_t effect = ParameterValueAsInt(bridge->currentParameters, kFilterModeCode);
    ParameterMap saved;
    bridge->SaveableParameters(saved);
    // Read once, so that the name, the file name and the date in the description agree.
    const QDateTime now = QDateTime::currentDateTime();

    // The fields run from year to second with leading zeros, so sorting by text is sorting by
    // time. ReadFromCache relies on this when it sorts these entries in descending order to put
    // the newest first.
    const QString name = now.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    const QString fileName = now.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + QStringLiteral(".f1s");
    // For a modified setting "Warm" in category "Portrait" this builds "Based on Portrait | Warm
    // (modified)". The default setting is named without a category.
    QString basedOn = bridge->filter->SettingName(effect);
    if (basedOn != ProductIdentity::DefaultSettingName())
        basedOn = bridge->filter->SettingCategory(effect) + QStringLiteral(" | ") + basedOn;
    basedOn = tr("Based on ") + basedOn;
    if (bridge->filter->IsSettingModified(effect))
        basedOn += QLatin1Char(' ') + tr("(modified)");
    // Without a host adapter the "Used on file" line stays in the description with nothing after
    // it.
    const QString image =
        bridge->hostAdapter ? bridge->hostAdapter->ImagePath(bridge->hostAdapter->CurrentImageId()) : QString();
    const QString date = QLocale(ProductIdentity::UiLanguageTag()).toString(now, QLocale::LongFormat);
    const QString lineBreak = QStringLiteral("\r\n\r\n");
    const QString description =
        basedOn + lineBreak + tr("Used on file: ") + image + lineBreak + tr("Applied on: ") + date;

    const QString effectFolder = EffectFolderOf(effect);
    if (effectFolder.isEmpty())
        return {};
    // The file name is appended to this path without a separator, so the path has to end in one.
    const QString folder = SettingFolderPath(UserRoot(), folderName, effectFolder, true);
    // The category is the title by which ReadFromCache and IsInRecentlyUsed recognise these
    // entries, so BindFolder must have set it before.
    SetSettingHeader(saved, name, recentlyUsedTitle, description);
    const QString product = folderName;
    return [folder, fileName, saved, product] {
        PruneRecentlyUsed(folder);
        ProductIdentity::MakePath(folder);
        // A second entry within the same second replaces the first; the
        // writer replaces it only once the new one is complete. Nothing is
        // reported.
        WritePresetFile(folder + fileName, saved, product);
    };
}

// Runs in the tree that holds contextItem but writes through the user tree: its dialog, folder
// name, items and cache are used. The values come from the preset file and not from the current
// setting.
void SettingsTreeWidget::onSaveAFactorySetting()
{
    if (!contextItem)
        return;
    UiUsageCounts()[QStringLiteral("Setting Saved")] += 1;
    ParameterMap map = NewParameterMap();
    if (!ReadPresetFile(contextItem->data(0, kPathRole).toString(), map))
        return;
    SettingsTreeWidget* user = UserTree();
    if (!user)
        return;
    QString name = ParameterValueAsString(map, kSettingNameCode);
    if (name == ProductIdentity::DefaultSettingName())
        name = tr("New Preset");
    QString category = ParameterValueAsString(map, kSettingCategoryCode);
    QString description = ParameterValueAsString(map, kSettingDescriptionCode);
    if (!user->AskSettingDetails(name, category, description, QString()))
        return;

    // The folder follows the effect stored in the preset, which need not be the effect now in use.
    const QString effectFolder = EffectFolderOf(ParameterValueAsInt(map, kFilterModeCode));
    const QString path = effectFolder.isEmpty()
                             ? QString()
                             : SettingFilePath(category, name, UserRoot(), user->folderName, effectFolder, false);
    if (path.isEmpty()) {
        setCurrentItem(nullptr);
        ShowWriteFailure();
        return;
    }
    if (!ConfirmReplaceExisting(this, path, name))
        return;
    // The user tree is the one about to lose an item, so its selection is cleared first, for the
    // same reason as in WriteUserPreset.
    user->setCurrentItem(nullptr);
    SetSettingHeader(map, name, category, description);
    if (!WritePresetFile(path, map, user->folderName)) {
        setCurrentItem(nullptr);
        ShowWriteFailure();
        return;
    }
    user->RemoveSettingItem(category, name);
    SetParameterValue(map, kUserSettingCode, true);
    emit ApplySetting(map, true);
    user->InsertSettingItem(name, category, path, description);
    // Selects without loading, because ApplySetting has just sent the same values, and does so
    // after a short delay.
    user->SelectSetting(category, name, false, false, true);
    user->rebuildSettingCache();
}

// Stores each text twice: as the plain entry and under the current UI language in the map of
// translations.
void SettingsTreeWidget::SetSettingHeader(ParameterMap& map, const QString& name, const QString& category,
                                          const QString& description)
{
    SetParameterValue(map, kSettingNameCode, name);
    SetParameterValue(map, kSettingCategoryCode, category);
    SetParameterValue(map, kSettingDescriptionCode, description);
    const QString language = ProductIdentity::UiLanguageTag();
    SetLanguageEntry(map, kSettingNamesCode, language, name);
    SetLanguageEntry(map, kSettingCategoriesCode, language, category);
    // This marker goes into the plain entry only; a description already stored for the language is
    // left as it is.
    if (description != QLatin1String("emptydesc"))
        SetLanguageEntry(map, kSettingDescriptionsCode, language, description);
}

// Adds the item straight to the tree, without waiting for the cache. An empty category makes it a
// top-level item.
QTreeWidgetItem* SettingsTreeWidget::InsertSettingItem(const QString& name, const QString& category,
                                                       const QString& path, const QString& description)
{
    QTreeWidgetItem* categoryItem = nullptr;
    bool newCategory = false;
    if (!category.isEmpty()) {
        for (int i = 0; i < topLevelItemCount() && !categoryItem; ++i) {
            // Categories and uncategorised presets share the top level and are told apart by
            // having children. A preset that happens to bear the category's name is therefore not
            // taken for it.
            if (topLevelItem(i)->text(0) == category && topLevelItem(i)->childCount() > 0)
                categoryItem = topLevelItem(i);
        }
        if (!categoryItem) {
            categoryItem = new QTreeWidgetItem(QStringList(category));
            newCategory = true;
        }
    }
    auto* item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setData(0, kPathRole, path);
    QString headerName;
    QString headerCategory;
    QString headerDescription;
    int32_t filterMode = 0;
    // If the header cannot be read the item carries no filter mode, so it does not pass while a
    // mode filter is set.
    if (ReadPresetHeader(path, folderName, headerName, headerCategory, headerDescription, &filterMode))
        item->setData(0, kFilterModeRole, int(filterMode));
    if (!description.isEmpty())
        item->setData(0, Qt::ToolTipRole, WrapToolTip(description));
    if (categoryItem) {
        // The child goes in first, because InsertTopLevelSorted recognises a category by its
        // children.
        categoryItem->insertChild(0, item);
        if (newCategory)
            InsertTopLevelSorted(categoryItem);
        // Expanding and sorting take effect only on an item that is already in a tree, so both
        // follow the insertion.
        categoryItem->setExpanded(true);
        categoryItem->sortChildren(0, Qt::AscendingOrder);
    } else {
        InsertTopLevelSorted(item);
    }
    return item;
}

// Finds the first top-level item that must come after the new one, or appends. With presets "Blur"
// and "Zoom" followed by category "Portrait", a preset "Mist" goes to position 1, before "Zoom",
// while a category "Landscape" passes both presets and goes to position 2.
void SettingsTreeWidget::InsertTopLevelSorted(QTreeWidgetItem* item)
{
    const bool isCategory = item->childCount() > 0;
    int position = topLevelItemCount();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* other = topLevelItem(i);
        const bool otherIsCategory = other->childCount() > 0;
        const bool before = isCategory ? otherIsCategory && other->text(0) > item->text(0)
                                       : otherIsCategory || other->text(0) > item->text(0);
        if (before) {
            position = i;
            break;
        }
    }
    insertTopLevelItem(position, item);
}

} // namespace didora
