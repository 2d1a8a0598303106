#include "tools/ui-shots/SheetSupport.h"

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/TabWidget.h"

#include <QFile>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

namespace didora::uishots {

const EffectParameterDeclaration& Row(int32_t effectCode, int32_t code)
{
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (entry.code != effectCode || !entry.declarations)
            continue;
        if (const EffectParameterDeclaration* row = FindDeclaration(entry.declarations(), code))
            return *row;
    }
    throw std::out_of_range("no declaration row " + std::to_string(code));
}

QFrame* PanelWindow(const QList<QWidget*>& pages)
{
    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    for (QWidget* page : pages) {
        if (auto* tab = qobject_cast<TabWidget*>(page)) {
            // Tall enough for every control: the sheet shows them all.
            tab->widget()->adjustSize();
            const QSize inner = tab->widget()->sizeHint();
            tab->setFixedSize(inner.width() + tab->verticalScrollBar()->sizeHint().width(), inner.height());
        }
        row->addWidget(page, 0, Qt::AlignTop);
    }
    return window;
}

QFrame* EnabledAndDisabledPanel(const std::function<TabWidget*(SheetWindowServices*)>& page,
                                const std::function<void(SheetWindowServices*)>& push)
{
    auto* enabled = new SheetWindowServices(nullptr);
    auto* disabled = new SheetWindowServices(nullptr);
    TabWidget* left = page(enabled);
    TabWidget* right = page(disabled);
    right->setEnabled(false);
    push(enabled);
    push(disabled);
    QFrame* window = PanelWindow({left, right});
    enabled->setParent(window);
    disabled->setParent(window);
    return window;
}

/// Points the user data and the settings of this process at a folder of its
/// own, so that however the sheets are started the user's own presets and
/// preferences are neither shown nor touched. False when there is no such
/// folder.
bool UsePrivateUserFolders()
{
    static QTemporaryDir folder;
    static bool redirected = false;
    if (redirected || !folder.isValid())
        return redirected;
    redirected = true;
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.filePath(QStringLiteral("config")));
    // The product-improvement question is answered: a window of a sheet
    // never waits on it.
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.setValue(PreferenceKeys::AnalyticsEnabled, false);
    return true;
}

} // namespace didora::uishots
