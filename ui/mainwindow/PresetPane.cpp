// PresetPane: the effect window's preset trees, their tabs and search fields.

#include "ui/mainwindow/PresetPane.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/ParameterControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/mainwindow/FilterWindow.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QHeaderView>
#include <QSettings>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace didora {

// Creates the tabs and trees before the two `page` calls, which place each tree in a tab, and
// links the search fields after both calls have created them. A second call would replace the
// stored pointers and repeat the connections.
void PresetPane::Build(QWidget* content)
{
    content->show();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(CreateTabs());

    CreateTrees();

    // `search` is a reference to a member pointer, so each call fills in factorySearchField or
    // userSearchField as well as adding the tab.
    const auto page = [this](SettingsTreeWidget* tree, LineEditWithButton*& search, const QString& title, bool first) {
        auto* tab = new TabWidget;
        tab->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (first)
            tab->setMinimumHeight(200);
        // The page holds its own column (the search field, the tree); the
        // tab's control column is not used here.
        auto* inner = new QWidget;
        auto* pageColumn = new QVBoxLayout(inner);
        pageColumn->setContentsMargins(5, 5, 5, 5);
        tab->setWidget(inner);
        tab->setWidgetResizable(true);
        search = new LineEditWithButton;
        search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Requested once per page, so each tree is connected to the filter returned for its own
        // page. A radio group takes the search field inside itself; another kind of control has it
        // placed underneath.
        if (ParameterControl* typeFilter = window.CreateSettingsTypeFilter()) {
            pageColumn->addWidget(typeFilter);
            QObject::connect(typeFilter, &ParameterControl::ValueChanged, tree, &SettingsTreeWidget::setModeFilter);
            if (auto* radio = qobject_cast<RadioGroupControl*>(typeFilter))
                radio->AddWidgetBelow(search);
            else
                pageColumn->addWidget(search);
        } else {
            pageColumn->addWidget(search);
        }
        pageColumn->addWidget(tree, 1);
        QObject::connect(search, &QLineEdit::textChanged, tree, &SettingsTreeWidget::ApplyFilter);
        tabs->addTab(tab, title);
    };
    page(factoryTree, factorySearchField, FilterWindow::tr("Factory"), true);
    page(userTree, userSearchField, FilterWindow::tr("User"), false);
    // textEdited fires for typing but not for setText, so the fields mirror each other without a
    // loop. Typing "ab" under Factory sets "ab" under User, whose textChanged then filters the
    // user tree as well.
    QObject::connect(factorySearchField, &QLineEdit::textEdited, userSearchField, &QLineEdit::setText);
    QObject::connect(userSearchField, &QLineEdit::textEdited, factorySearchField, &QLineEdit::setText);
    QObject::connect(factoryTree, &SettingsTreeWidget::SettingSelected, &window,
                     &FilterWindow::ActivateFactorySettingTab);
    QObject::connect(userTree, &SettingsTreeWidget::SettingSelected, &window, &FilterWindow::ActivateUserSettingTab);
}

ButtonTabWidget* PresetPane::CreateTabs()
{
    tabs = new ButtonTabWidget;
    tabs->tabBar()->setStyleSheet(MakeFontStyleSheet(QStringLiteral("QTabBar"), 14, QString()));
    tabs->setUsesScrollButtons(false);
    return tabs;
}

// Both trees get the same folder and window connections, and have no parent until a layout takes
// them. Without a filter the folder name falls back to "Didora".
void PresetPane::CreateTrees()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    Filter* filter = bridge && bridge->filter ? bridge->filter.get() : nullptr;
    const QString folder = filter ? filter->InternalName() : QStringLiteral("Didora");
    factoryTree = new SettingsTreeWidget(0);
    userTree = new SettingsTreeWidget(1);
    for (SettingsTreeWidget* tree : {factoryTree, userTree}) {
        tree->SetWindowServices(window.Services());
        tree->SetSettingsFolder(folder);
        tree->header()->hide();
        QObject::connect(tree, &SettingsTreeWidget::ApplySetting, &window, &FilterWindow::ApplyPresetSetting);
        QObject::connect(tree, &SettingsTreeWidget::AddUndoStep, &window, &FilterWindow::AddStepToUndoStack);
    }
    {
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        // A missing flag counts as not imported. The timer lets construction finish before the
        // import runs from the event loop, and with the window as context the call is dropped if
        // the window is destroyed first. PreferencesDialog::doUpdate sets the same flag.
        if (!settings.value(PreferenceKeys::UserSettingsImported, false).toBool())
            QTimer::singleShot(200, &window, &FilterWindow::runUserSettingsImport);
    }
    // Only the user tree is connected to saving; the factory tree does not receive this signal
    // here.
    QObject::connect(&window, &FilterWindow::SaveCurrentSettings, userTree, &SettingsTreeWidget::onSaveCurrentSetting);
}

} // namespace didora
