// The preset trees: the factory tree over the shipped presets with a search
// active, the user tree over a few saved presets with its Recently Used
// history open, and the preset properties dialog as saving shows it.

#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/ProductIdentity.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/presets/EditSettingsDlg.h"
#include "ui/presets/PresetCache.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace didora::uishots {
namespace {

// Saved presets of the user folder: (effect folder, effect code, category, name, description).
struct UserPreset {
    const char* effectFolder;
    int32_t effectCode;
    const char* category;
    const char* name;
    const char* description;
};

const UserPreset kUserPresets[] = {
    {"Chrome", FourCC("lmcR"), "My Metals", "Mirror Title", "Bright chrome for the poster title."},
    {"BrushedMetal", FourCC("lmbM"), "My Metals", "Dark Steel", "Brushed steel, darker than the factory plate."},
    {"Glow", FourCC("lmgL"), "Signs", "Neon Pink", "A pink neon tube around the lettering."},
    {"Glow", FourCC("lmgL"), "Signs", "Soft Halo", ""},
    {"Fire", FourCC("lmfI"), "", "Campfire Logo", "Low flames under the logo."},
};

const char* const kHistory[] = {"2024_05_03_18_42_10", "2024_05_02_09_15_44", "2024_04_28_21_03_59"};

void WriteUserPreset(const QString& folder, int32_t effect, const QString& category, const QString& name,
                     const QString& description)
{
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("FiMO"), effect);
    SettingsTreeWidget::SetSettingHeader(map, name, category, description);
    QDir().mkpath(folder);
    WritePresetFile(folder + QLatin1Char('/') + PresetFileName(category, name), map, QStringLiteral("Didora"));
}

/// Fills the user folder of this run (a private one, see above) with the
/// saved presets and a short history, and drops both caches so that the trees
/// write them now.
void PrepareUserFolder()
{
    if (!UsePrivateUserFolders())
        return;
    const QString user = UserDataFolder() + QStringLiteral("/Didora");
    QDir(user).removeRecursively();
    for (const UserPreset& p : kUserPresets) {
        WriteUserPreset(user + QLatin1Char('/') + QString::fromLatin1(p.effectFolder), p.effectCode,
                        QString::fromLatin1(p.category), QString::fromLatin1(p.name),
                        QString::fromLatin1(p.description));
    }
    const QString history = user + QStringLiteral("/Glow/Recently Used");
    QDir().mkpath(history);
    for (const char* stamp : kHistory) {
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(stamp), QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
        ParameterMap map = NewParameterMap();
        map.insert(FourCC("FiMO"), FourCC("lmgL"));
        SettingsTreeWidget::SetSettingHeader(
            map, time.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")), QStringLiteral("Recently Used"),
            QStringLiteral("Based on Signs | Neon Pink (modified)\r\n\r\nUsed on file: /photos/storefront.jpg\r\n\r\n"
                           "Applied on: ") +
                QLocale(QStringLiteral("en_US")).toString(time, QLocale::LongFormat));
        WritePresetFile(history + QLatin1Char('/') + QString::fromLatin1(stamp) + QStringLiteral(".f1s"), map,
                        QStringLiteral("Didora"));
    }
    QFile::remove(CacheFilePath(true));
    QFile::remove(CacheFilePath(false));
}

/// One tree under the name of its tab, with a search field above it.
QWidget* TreeColumn(const QString& tab, SettingsTreeWidget* tree, const QString& search)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tab));
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Search"));
    QObject::connect(field, &QLineEdit::textChanged, tree, &SettingsTreeWidget::ApplyFilter);
    field->setText(search);
    layout->addWidget(field);
    layout->addWidget(tree);
    tree->header()->hide();
    return column;
}

} // namespace

DIDORA_UI_SHEET(presets_trees, "presets", "trees")
{
    PrepareUserFolder();
    auto* factory = new SettingsTreeWidget(0);
    factory->SetSettingsFolder(QStringLiteral("Didora"));
    auto* user = new SettingsTreeWidget(1);
    user->SetSettingsFolder(QStringLiteral("Didora"));

    // Both trees side by side: the factory tree searching for "metal", the
    // user tree with its history open and a preset chosen.
    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    layout->addWidget(TreeColumn(QStringLiteral("Factory"), factory, QStringLiteral("metal")));
    layout->addWidget(TreeColumn(QStringLiteral("User"), user, QString()));
    for (int i = 0; i < user->topLevelItemCount(); ++i)
        user->topLevelItem(i)->setExpanded(true);
    if (QTreeWidgetItem* chosen = user->ItemForSetting(QStringLiteral("Neon Pink"), QStringLiteral("Signs"))) {
        const QSignalBlocker blocker(user);
        user->setCurrentItem(chosen);
    }
    window->resize(640, 460);
    return window;
}

DIDORA_UI_SHEET(presets_properties, "presets", "properties")
{
    // As saving the current setting asks: the setting's name, its category
    // among the user's categories, and its description.
    auto* dialog = new EditSettingsDlg(nullptr, QStringLiteral("Neon Pink"), QStringLiteral("Signs"),
                                       QStringList{QStringLiteral("My Metals"), QStringLiteral("Signs")},
                                       QStringLiteral("A pink neon tube around the lettering, with a soft glow "
                                                      "on the wall behind it."));
    return dialog;
}

} // namespace didora::uishots
