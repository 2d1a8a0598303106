// The preset box's menus, and deleting, renaming and restoring its
// sub-presets.

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/presets/EditSettingsDlg.h"
#include "ui/presets/PresetBoxState.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/PresetGroupbox.h"
#include "ui/presets/PresetTreeDialogs.h"
#include "ui/presets/SettingFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QVariantMap>

#include <algorithm>

namespace didora {

namespace {

// Qt reads a single ampersand in an action text as a shortcut marker, so "Blur & Glow" is passed
// on as "Blur && Glow" and shows as written.
QString DoubledAmpersands(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The preset menu and every menu below it.
void InstallFilterOnMenus(QMenu* menu, QObject* filter)
{
    // Each submenu is a widget with events of its own, which a filter on the top menu alone would
    // not see, hence the recursion.
    menu->installEventFilter(filter);
    for (QAction* action : menu->actions()) {
        if (action->menu())
            InstallFilterOnMenus(action->menu(), filter);
    }
}

} // namespace

// Rebuilds both menus from the state and the preset files on disk. Code that changes the state or
// the files calls this last, as deleting, renaming and restoring do below, since checked marks,
// enabled commands and the chooser's text are all set here.
void PresetGroupbox::RebuildMenus()
{
    if (chooser)
        chooser->hidePopup();
    presetMenu->clear();
    // These maps point at submenus that are deleted below. Were they not emptied, AddFolderPresets
    // would find the old category and add entries to a dying menu.
    factoryCategoryMenus.clear();
    userCategoryMenus.clear();
    // The submenus were children of the preset menu's actions' menus: they
    // go with the cleared menu's own children.
    for (QMenu* old : presetMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();

    if (state.IsCustomLike()) {
        // This entry carries no data, which is how the search for the current action further down
        // tells it from a preset entry.
        QAction* modified = presetMenu->addAction(
            QCoreApplication::translate("QObject", "%1 (*modified)").arg(DoubledAmpersands(state.DisplayName())));
        modified->setCheckable(true);
        modified->setChecked(true);
        presetMenu->addSeparator();
    }
    QAction* current = nullptr;
    const QString factoryFolder = FactorySubFolderPath();
    if (!factoryBase.isEmpty())
        ProductIdentity::MakePathIn(QDir(factoryBase), subFolder);
    // With an empty base the path would be "/" plus the sub-folder, a folder at the file system's
    // root, so the base is tested first. The separator is added only if the factory folder gave at
    // least one entry.
    if (!factoryBase.isEmpty() &&
        AddFolderPresets(0, QDir(factoryFolder, QStringLiteral("*.f1s"), QDir::Name, QDir::Files), presetMenu,
                         factoryCategoryMenus))
        presetMenu->addSeparator()->setText(tr("User Settings"));
    if (!userBase.isEmpty()) {
        ProductIdentity::MakePathIn(QDir(userBase), subFolder);
        AddFolderPresets(1, QDir(UserSubFolderPath(), QStringLiteral("*.f1s"), QDir::Name, QDir::Files), presetMenu,
                         userCategoryMenus);
    }
    // The menu object outlives each rebuild, so a plain connection would add one more call of
    // menu_hover per hover every time this runs.
    connect(presetMenu, &QMenu::hovered, this, &PresetGroupbox::menu_hover, Qt::UniqueConnection);

    commandMenu->clear();
    const QString name = state.DisplayName();
    QAction* save = commandMenu->addAction(tr("Save As Preset"), this, &PresetGroupbox::SavePresetSelected);
    QAction* remove = commandMenu->addAction(tr("Delete"), this, &PresetGroupbox::DeletePresetSelected);
    QAction* rename = commandMenu->addAction(tr("Rename"), this, &PresetGroupbox::RenamePresetSelected);
    for (QAction* action : {save, remove, rename})
        action->setData(name);
    // Only a sub-preset in User mode can be deleted or renamed; both handlers test the mode again
    // themselves.
    remove->setEnabled(state.mode == PresetBoxState::User);
    rename->setEnabled(state.mode == PresetBoxState::User);

    if (chooser) {
        chooser->setItemText(0, state.ComboText());
        // AddFolderPresets nests submenus one level deep, so looking into each entry's own menu
        // reaches every preset. If nothing is checked, current stays null.
        for (QAction* action : presetMenu->actions()) {
            if (action->isChecked() && !action->data().isNull())
                current = action;
            if (action->menu()) {
                for (QAction* inner : action->menu()->actions()) {
                    if (inner->isChecked())
                        current = inner;
                }
            }
        }
        chooser->SetMenu(presetMenu, current);
        // Done last because the category submenus are new after each rebuild and must exist before
        // the filter can be put on them.
        InstallFilterOnMenus(presetMenu, chooser);
    }
}

// Adds one entry per file whose header can be read and returns whether there was any. A `user` of
// 0 means factory presets, other values user presets. Files of one category share a submenu
// through `submenus`; as the caller passes a separate map for each folder, a category found in
// both gets two submenus.
bool PresetGroupbox::AddFolderPresets(int user, const QDir& folder, QMenu* menu, QMap<QString, QMenu*>& submenus)
{
    QStringList files = folder.entryList(QStringList{QStringLiteral("*.f1s")}, QDir::Files);
    // Compares names without the four characters of ".f1s". With them, "Glow 2.f1s" would come
    // before "Glow.f1s", because a space sorts before a dot; without them "Glow" comes first. The
    // comparison is case-sensitive.
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.left(a.size() - 4) < b.left(b.size() - 4); });
    bool added = false;
    for (const QString& file : files) {
        const QString path = folder.absolutePath() + QLatin1Char('/') + file;
        QString name;
        QString category;
        QString description;
        if (!ReadPresetHeader(path, subFolder, name, category, description))
            continue;
        added = true;
        QMenu* target = menu;
        if (!category.isEmpty()) {
            const QString title = DoubledAmpersands(category);
            // The reference is to the map's own slot, which is created as null for a new category,
            // so the assignment below also stores the menu for the next file.
            QMenu*& submenu = submenus[title];
            if (!submenu)
                submenu = menu->addMenu(title);
            target = submenu;
        }
        QAction* action = target->addAction(DoubledAmpersands(name));
        connect(action, &QAction::triggered, this,
                user == 0 ? &PresetGroupbox::FactoryPresetSelected : &PresetGroupbox::UserPresetSelected);
        if (!description.isEmpty())
            action->setToolTip(description);
        action->setCheckable(true);
        // The entry's data is the value text of a state with just mode and file name set, so
        // "Glow.f1s" is recorded as "Glow".
        PresetBoxState entry;
        entry.mode = user == 0 ? PresetBoxState::Factory : PresetBoxState::User;
        entry.fileName = file.left(file.size() - 4);
        action->setData(entry.ValueText());
        // The mode is compared too, since a factory and a user preset may bear the same name.
        if (state.DisplayName() == name && state.mode == entry.mode)
            action->setChecked(true);
    }
    return added;
}

QStringList PresetGroupbox::UserCategories() const
{
    QStringList categories;
    for (auto it = userCategoryMenus.constBegin(); it != userCategoryMenus.constEnd(); ++it) {
        // The keys are menu titles with doubled ampersands; this turns "Blur && Glow" back into
        // "Blur & Glow". The list is as fresh as the last RebuildMenus.
        if (it.value())
            categories.append(QString(it.key()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    return categories;
}

void PresetGroupbox::DeletePresetSelected()
{
    const QString name = state.DisplayName();
    if (!AskPresetQuestion(this,
                           tr("Are you sure you want to delete '") + name + tr("'? This operation cannot be undone")))
        return;
    // Only a file of the user sub-folder is ever deleted.
    const QString path = state.mode == PresetBoxState::User ? state.FilePath() : QString();
    // Outside User mode the path is empty and nothing happens. If the deletion fails, the state
    // keeps naming the file.
    if (path.isEmpty() || !DeleteSettingFile(this, UserSubFolderPath(), path))
        return;
    // The state must not go on naming a deleted file, so the choice becomes Custom. The grouped
    // values are not touched here.
    state.EnterCustom();
    state.displayName = PresetBoxState::CustomText();
    state.category.clear();
    state.fileName = EscapeFileNameCharacters(QStringLiteral("Custom"));
    RebuildMenus();
}

// Reads the whole file, replaces its name, description and category, and writes it to the path
// these give. The parameter values come from the file, not from the controls. Each early return
// leaves state and menus as they were.
void PresetGroupbox::RenamePresetSelected()
{
    if (state.mode != PresetBoxState::User)
        return;
    const QString oldPath = state.FilePath();
    ParameterMap map = NewParameterMap();
    if (oldPath.isEmpty() || !ReadPresetFile(oldPath, map)) {
        // Without the sub-preset's values there is nothing to write under a
        // new name, and the file is left alone.
        ShowWriteFailure();
        return;
    }
    const QString language = ProductIdentity::UiLanguageTag();
    const QString description = map.value(kSettingDescriptionsCode).toMap().value(language).toString();
    EditSettingsDlg dialog(this, state.DisplayName(), state.Category(), UserCategories(), description);
    if (Dialogs().RunDialog(dialog) != QDialog::Accepted)
        return;
    const QString name = dialog.nameEdit->text();
    const QString newDescription = dialog.Description();
    const QString category = dialog.Category();
    const QString newPath = SettingFilePath(category, name, userBase, subFolder, QString(), false);
    if (newPath.isEmpty()) {
        ShowWriteFailure();
        return;
    }
    if (!ConfirmReplaceExisting(this, newPath, state.fileName))
        return;
    map.insert(kSettingNamesCode, QVariantMap{{language, name}});
    map.insert(kSettingDescriptionsCode, QVariantMap{{language, newDescription}});
    map.insert(kSettingCategoriesCode, QVariantMap{{language, category}});
    // The new file first: the old one goes only once the new one is
    // complete, and never when both are one file.
    if (!WritePresetFile(newPath, map, subFolder)) {
        ShowWriteFailure();
        return;
    }
    // Two differing path texts can still name one file, for instance by letter case on some file
    // systems. Deleting the old path would then remove the preset just written.
    if (newPath != oldPath && !SameFile(newPath, oldPath))
        DeleteSettingFile(this, UserSubFolderPath(), oldPath);
    // The file name is taken from the path written, not from the typed name, so that the state
    // leads back to that very file.
    const QString fileName = QFileInfo(newPath).fileName();
    state.SetState(PresetBoxState::User, name, category, fileName.left(fileName.size() - 4));
    RebuildMenus();
}

// Puts back the grouped values first, then the choice, and announces both.
void PresetGroupbox::RestoreParameters()
{
    ApplyPresetValues(savedParameters);
    // Kept because the assignment replaces the whole state, and a saved state may have an empty
    // sub-folder.
    const QString sub = state.subFolder;
    state = savedState;
    if (state.subFolder.isEmpty())
        state.subFolder = sub;
    emit ValueChanged(ownKey, state.ValueText());
    // Set after the values have been emitted, so the flag ends at its saved value whatever
    // receivers did meanwhile, and before the title is updated. A snapshot without the flag counts
    // as unmodified.
    if (GeneralFilter* bridge = GeneralFilter::Instance())
        SetParameterValue(bridge->currentParameters, kSettingModifiedCode,
                          savedParameters.value(kSettingModifiedCode).toBool());
    if (m_owner)
        m_owner->UpdateWindowTitle();
    emit PresetFinishedLoading(ownKey, state.mode == PresetBoxState::User);
    RebuildMenus();
}

// Compares only keys that are both in the file and in the group: a grouped key missing from the
// file does not count as a difference. A custom-like state, an absent filter instance or an
// unreadable file gives false.
bool PresetGroupbox::VerifyPresetValues()
{
    if (state.IsCustomLike())
        return false;
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return false;
    ParameterMap current;
    bridge->SaveableParameters(current);
    const QString path = state.FilePath();
    if (path.isEmpty())
        return false;
    const QVector<int> keys = ChildKeys();
    ParameterMap stored = NewParameterMap();
    if (!ReadPresetFile(path, stored))
        return false;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (!keys.contains(it.key()))
            continue;
        QVariant value = it.value();
        const QVariant now = current.value(it.key());
        // The file may hold as text what the filter holds as a map; undecoded, the two would
        // differ in type and never compare equal.
        if (value.userType() == QMetaType::QString && now.userType() == QMetaType::QVariantMap)
            value = DecodeTypedText(value.toString());
        if (value != now)
            return false;
    }
    return true;
}

} // namespace didora
