// The preset trees: the factory tree over the shipped presets with a search
// active, the user tree over a few saved presets with its Recently Used
// history open, and the preset properties dialog as saving shows it; the
// user tree's context menu, the report of an import of the previous
// version's presets, and the embedded preset box with its menus.

#include "app/StandaloneHostAdapter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/SliderDescription.h"
#include "ui/presets/EditSettingsDlg.h"
#include "ui/presets/PresetCache.h"
#include "ui/presets/PresetGroupbox.h"
#include "ui/presets/PresetTreeDialogs.h"
#include "ui/presets/PreviousVersionImport.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBrowser>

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
    map.insert(kFilterModeCode, effect);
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
        map.insert(kFilterModeCode, FourCC("lmgL"));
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

/// A bridge for sheets that need the current setting and the data folders.
void EnsureBridge()
{
    static StandaloneHostAdapter host;
    if (!GeneralFilter::Instance())
        CreateGeneralFilter(&host, 0);
}

/// A menu as it looks when it pops up, drawn inside the sheet's window:
/// popups are windows of their own and would not be in the picture. The copy
/// has the menu's entries (texts, separators, submenus, check marks, enabled
/// state).
QMenu* MenuPicture(const QMenu& menu, QWidget* parent)
{
    auto* copy = new QMenu(parent);
    copy->setWindowFlags(Qt::Widget);
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            copy->addSeparator()->setText(action->text());
        } else if (action->menu()) {
            copy->addMenu(action->text());
        } else {
            QAction* entry = copy->addAction(action->text());
            entry->setCheckable(action->isCheckable());
            entry->setChecked(action->isChecked());
            entry->setEnabled(action->isEnabled());
        }
    }
    copy->resize(copy->sizeHint());
    return copy;
}

/// Keeps a picture of the context menu a tree runs instead of running it.
class PictureDialogs : public DefaultPresetTreeDialogs {
public:
    explicit PictureDialogs(QWidget* anchor) : DefaultPresetTreeDialogs(anchor) {}
    void RunMenu(QMenu& menu, const QPoint& /*globalPosition*/) override { picture = MenuPicture(menu, nullptr); }
    QMenu* picture = nullptr;
};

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

DIDORA_UI_SHEET(presets_context_menu, "presets", "context-menu")
{
    // A right click on a saved preset of the user tree: the menu opens at
    // the pointer, over the tree.
    PrepareUserFolder();
    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    window->resize(460, 320);
    auto* user = new SettingsTreeWidget(1);
    user->SetSettingsFolder(QStringLiteral("Didora"));
    user->setParent(window);
    user->header()->hide();
    user->setGeometry(8, 8, 260, 304);
    for (int i = 0; i < user->topLevelItemCount(); ++i)
        user->topLevelItem(i)->setExpanded(true);
    static PictureDialogs dialogs(nullptr);
    user->SetDialogs(&dialogs);
    if (QTreeWidgetItem* item = user->ItemForSetting(QStringLiteral("Neon Pink"), QStringLiteral("Signs"))) {
        const QPoint at = user->visualItemRect(item).center() + QPoint(10, 0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, user->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(user->viewport(), &event);
        if (dialogs.picture) {
            dialogs.picture->setParent(window, Qt::Widget);
            dialogs.picture->move(user->viewport()->mapTo(window, at));
            dialogs.picture->raise();
        }
    }
    user->SetDialogs(nullptr);
    return window;
}

DIDORA_UI_SHEET(presets_legacy_report, "presets", "legacy-report")
{
    // The report of a first import: one file could not be read, two were
    // upgraded, one of them with markup characters in its file name.
    UsePrivateUserFolders();
    EnsureBridge();
    const QString legacy = UserAppDataFolder() + QStringLiteral("/Dodedida/Didora 6/Fire");
    QDir().mkpath(legacy);
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(legacy + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    };
    write(QStringLiteral("Campfire.f1s"), "<setting name=\"Campfire\" category=\"Outdoor\"><parameters>"
                                          "<param keyid=\"1397583987\">40</param></parameters></setting>");
    write(QStringLiteral("Tom & Jerry <Flames>.f1s"), "<setting name=\"Tom &amp; Jerry\" category=\"\"></setting>");
    write(QStringLiteral("Torn Page.f1s"), "<setting kwxml_version=\"1\"><parameters><param keyid=\"width\">");
    QString report;
    ImportPreviousVersionPresets(QStringLiteral("Fire"), report);
    ImportPreviousVersionPresets(QStringLiteral("Glow"), report);

    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QStringLiteral("Presets of the previous version")));
    auto* browser = new QTextBrowser;
    browser->setHtml(report);
    layout->addWidget(browser);
    window->resize(460, 340);
    return window;
}

DIDORA_UI_SHEET(presets_preset_box, "presets", "preset-box")
{
    // A preset box holding two sliders, on a user sub-preset; beside it its
    // preset menu (factory sub-presets, a category, the user's) and its
    // command menu as they pop up.
    UsePrivateUserFolders();
    EnsureBridge();
    static QTemporaryDir factory;
    const QString factoryFlames = factory.path() + QStringLiteral("/Flames");
    const QString userFlames = UserDataFolder() + QStringLiteral("/Flames");
    const auto write = [](const QString& folder, const QString& category, const QString& name, int width,
                          int expansion) {
        ParameterMap map = NewParameterMap();
        SettingsTreeWidget::SetSettingHeader(map, name, category, QString());
        map.insert(FourCC("SMps"), width);
        map.insert(FourCC("FIsw"), expansion);
        QDir().mkpath(folder);
        WritePresetFile(folder + QLatin1Char('/') + PresetFileName(category, name), map, QStringLiteral("Flames"));
    };
    write(factoryFlames, QString(), QStringLiteral("Candle"), 8, 0);
    write(factoryFlames, QString(), QStringLiteral("Campfire"), 40, 30);
    write(factoryFlames, QStringLiteral("Big"), QStringLiteral("Bonfire"), 80, 60);
    write(factoryFlames, QStringLiteral("Big"), QStringLiteral("Wildfire"), 100, 90);
    write(userFlames, QStringLiteral("Mine"), QStringLiteral("Salt & Pepper"), 33, 4);
    write(userFlames, QString(), QStringLiteral("Logo Flames"), 20, 12);

    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* box = new PresetGroupbox(FourCC("tPbx"), QStringLiteral("Flames"), QStringLiteral("Flames"), 1, window);
    box->SetBaseFolders(factory.path(), UserDataFolder());
    const int32_t fire = FourCC("lmfI");
    for (int32_t code : {FourCC("SMps"), FourCC("FIsw")}) {
        const EffectParameterDeclaration& row = Row(fire, code);
        auto* slider =
            new SliderControl(code, MakeSliderDescription(row, QString::fromUtf8(row.displayName), QString(), 0));
        slider->setMinimumWidth(250);
        box->AddControl(slider);
        slider->SetValueWithKey(code, code == FourCC("SMps") ? 33 : 4);
    }
    box->SetValueWithKey(FourCC("tPbx"), QStringLiteral("User: Mine__Salt & Pepper"));
    box->setGeometry(8, 8, 290, box->sizeHint().height());
    QMenu* presets = MenuPicture(*box->PresetMenu(), window);
    presets->move(310, 8);
    // The user's category with the chosen sub-preset, opened.
    QMenu* mine = nullptr;
    int mineY = 0;
    for (QAction* action : box->PresetMenu()->actions()) {
        if (action->menu() && action->text() == QLatin1String("Mine")) {
            mine = action->menu();
            mineY = presets->actionGeometry(presets->actions().value(box->PresetMenu()->actions().indexOf(action))).y();
        }
    }
    if (mine) {
        QMenu* submenu = MenuPicture(*mine, window);
        submenu->move(presets->x() + presets->width() - 2, presets->y() + mineY);
    }
    QMenu* commands = MenuPicture(*box->CommandMenu(), window);
    commands->move(310, presets->y() + presets->height() + 12);
    window->resize(640, std::max(box->height(), commands->y() + commands->height()) + 16);
    return window;
}

} // namespace didora::uishots
