// DidoraUI: the panels and their panes, the product's left pane, the effect
// switch, the neutral setting and the scaling-mode tip.

#include "ui/mainwindow/DidoraUI.h"

#include "effects/framework/DidoraFilter.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/UiIcons.h"
#include "ui/controls/WindowServices.h"
#include "ui/inpreview/InPreviewInterfaces.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/PreferencesDialog.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/NotificationPanel.h"
#include "ui/preview/Preview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace didora {

namespace {

// Key of the English entry in the name and category maps, which are keyed by language tag.
const QString kEnglishTag = QStringLiteral("en-us");

/// An effect without an installed panel: its pane stays empty.
class EmptyEffectPanel : public EffectPanel {
public:
    using EffectPanel::EffectPanel;
    void CreateControls() override {}
    void OnParameterChanged(int, QVariant) override {}
};

/// A whole number held as a number: integers, and reals without a fraction.
/// Texts, NaN and anything else give false.
bool WholeNumber(const QVariant& value, int32_t& out)
{
    // The cast to int allows a comparison with QMetaType ids, which include types such as Long and
    // Short that QVariant::Type does not list.
    switch (static_cast<int>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        // The value is widened to 64 bits before the range check, so 3000000000 held as an
        // unsigned integer is refused instead of wrapping to a negative number.
        const qlonglong v = value.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // The range is tested before the cast because converting a real outside the range of
        // int32_t is undefined. So 4.0 gives 4, while 4.5, infinity and 1e12 give false and leave
        // out untouched.
        if (!std::isfinite(v) || std::floor(v) != v || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    default:
        return false;
    }
}

// The running filter as the composite, or null when there is no bridge, no filter, or a filter of
// another class. A result that is not null therefore also proves that the bridge exists.
DidoraFilter* Composite()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge ? dynamic_cast<DidoraFilter*>(bridge->filter.get()) : nullptr;
}

QIcon TwoStateIcon(const char* normal, const char* active)
{
    QIcon icon;
    // Qt shows the Active pixmap while the pointer is over the action's button and the Normal one
    // otherwise.
    icon.addPixmap(UiPixmap(QLatin1String(normal)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(UiPixmap(QLatin1String(active)), QIcon::Active, QIcon::Off);
    return icon;
}

} // namespace

DidoraUI::DidoraUI(QWidget* parent) : FilterWindow(parent)
{
    // The window's own signals are passed on through Services(), where controls such as the
    // scaling sliders connect. Those controls need no knowledge of this class.
    connect(this, &DidoraUI::ScalingModeChanged, Services(), &WindowServices::ScalingModeChanged);
    connect(this, &DidoraUI::FilterModeChanged, Services(), &WindowServices::FilterModeChanged);

    // One panel per effect, by code ascending (the map's order).
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        const EffectPanelFactory make = EffectPanelFor(entry.code);
        boost::shared_ptr<EffectPanel> panel(make ? make(this) : new EmptyEffectPanel(this));
        // Only the panel object is made here. Its pane and controls wait for BuildPane, so this
        // loop stays cheap however many effects are installed.
        panel->SetEffectCode(entry.code);
        effectPanels[entry.code] = panel;
    }

    // The product never renders its preview progressively.
    if (GeneralFilter* bridge = GeneralFilter::Instance(); bridge && bridge->filter) {
        QSettings settings;
        // The groups nest, so the value is stored under the dialog's group and then the filter's
        // internal name, apart from those of other filters.
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        settings.beginGroup(bridge->filter->InternalName());
        settings.setValue(PreferenceKeys::UseProgressivePreview, false);
    }
}

DidoraUI::~DidoraUI()
{
    // Dropped in the destructor body, while the window and its base class are still whole. The
    // panes themselves are child widgets and go later with the window.
    effectPanels.clear();
}

int32_t DidoraUI::CurrentEffect() const
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    // Without a bridge the answer is 0; otherwise it is read from the current setting on each
    // call, so it follows the setting and not the pane on show.
    return bridge ? ParameterValueAsInt(bridge->currentParameters, kFilterModeCode) : 0;
}

// May build the pane although it is const. The result is null for a code without a panel, and also
// before BuildControlPanes has allowed building, so callers must test it.
ControlLayoutWidget* DidoraUI::PaneOf(int32_t effectCode) const
{
    const auto it = effectPanels.find(effectCode);
    if (it == effectPanels.end())
        return nullptr;
    // Built on first use: the pane is what it would have been had it been
    // built with the window.
    if (!it->second->ControlPane() && panesBuildable)
        const_cast<DidoraUI*>(this)->BuildPane(*it->second);
    return it->second->ControlPane();
}

// Goes through PaneOf, so panes that exist are kept and nothing is built before BuildControlPanes
// has run.
void DidoraUI::BuildAllPanes() const
{
    // Every pane's sections take their stored open states from one read.
    const KWRollUpControl::StoredStates rollUpStates;
    for (const auto& entry : effectPanels)
        PaneOf(entry.first);
}

// Callers here expect the controls of all effects, so the first call can be slow. Code in this
// class that must not trigger building, such as BuildPane and CreatePreferencesDialog, asks
// Services() directly.
const QMultiMap<int32_t, ParameterControl*>& DidoraUI::ControlsByKey() const
{
    BuildAllPanes();
    return Services()->ControlsByKey();
}

void DidoraUI::BuildPane(EffectPanel& panel)
{
    // A pane holds dozens of sections: their stored open states are read
    // once for all of them.
    const KWRollUpControl::StoredStates rollUpStates;
    // Controls register themselves with Services() while the panel creates them. Remembering what
    // was there before is how the new ones are told apart afterwards.
    const QList<ParameterControl*> before = Services()->ControlsByKey().values();
    ControlLayoutWidget* pane = MakeControlPane();
    // Panes of effects never shown are freed with the window too.
    pane->setParent(this);
    pane->hide();
    // Set before the controls are created: PaneOf looks at ControlPane(), so a request for this
    // effect in the meantime gets this pane and does not start a second build.
    panel.SetControlPane(pane);
    panel.RegisterSliderDescriptions();
    panel.CreateControls();

    // The new controls and the panel show the current setting, key by key
    // in the setting's order, as the controls built with the window were
    // shown it when it was applied.
    GeneralFilter* bridge = GeneralFilter::Instance();
    // Without a bridge there is no setting to show; the pane keeps its controls as they were
    // created.
    if (!bridge)
        return;
    QList<ParameterControl*> made;
    for (ParameterControl* control : Services()->ControlsByKey().values()) {
        // A control registered under several keys occurs several times in the map's values. The
        // second test keeps it once, so it is shown each value a single time.
        if (!before.contains(control) && !made.contains(control))
            made.append(control);
    }
    // The previous flag is saved and put back at the end, because a pane can be built in the
    // middle of applying a setting, when the flag is already true and must stay so.
    const bool copying = copyingToControls;
    copyingToControls = true;
    // A copy is walked, so the iteration stays valid even if a control or the panel changes the
    // bridge's current setting on the way.
    const ParameterMap current = bridge->currentParameters;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        for (ParameterControl* control : made)
            control->SetValueWithKey(it.key(), it.value());
        // Sliders made just now have missed earlier scaling signals, so they are told the mode
        // directly. Emitting the signal would also reach the sliders of panes built before.
        int32_t mode = 0;
        if (it.key() == kScalingModeCode && WholeNumber(it.value(), mode) &&
            (mode == kScalingModeAdaptive || mode == kScalingModeFixed)) {
            for (ParameterControl* control : made) {
                if (auto* slider = qobject_cast<MultiModeSliderControl*>(control))
                    slider->OnScalingChanged(mode);
            }
        }
        panel.OnParameterChanged(it.key(), it.value());
    }
    copyingToControls = copying;
    // Handles of an effect not shown stay hidden.
    ManageinPreviewControlVisibility();
}

// ---- building operations ----

TabWidget* DidoraUI::AddTab(const QString& title, ControlLayoutWidget* container)
{
    // Without a container the page goes to the pane on show. If there is none either, the page
    // becomes a hidden child of the window, so the caller still gets a valid page and the window
    // frees it.
    if (!container)
        container = settingsPane;
    auto* page = new TabWidget;
    page->setObjectName(QStringLiteral("rightScrollWidget"));
    page->SetHorizontalWheel(false);
    if (!container) {
        page->setParent(this);
        page->hide();
        return page;
    }
    // A pane with a single page has no tab bar to carry the title, so the title is not used there.
    if (container->SinglePage())
        container->Column()->addWidget(page);
    else
        container->Tabs()->addTab(page, title);
    return page;
}

void DidoraUI::RegisterParameterControl(ParameterControl* control, ControlBinding binding)
{
    Services()->RegisterParameterControl(control, binding);
}

ParameterControl* DidoraUI::AddControlToTab(ParameterControl* control, TabWidget* page, ControlBinding binding)
{
    Services()->AddControlToTab(control, page, binding);
    return control;
}

MultiModeSliderControl* DidoraUI::AddScalingControlToTab(MultiModeSliderControl* control, TabWidget* page,
                                                         ControlBinding binding)
{
    Services()->AddScalingControlToTab(control, page, binding);
    return control;
}

ParameterControl* DidoraUI::AddControlToRollUp(ParameterControl* control, KWRollUpControl* rollUp,
                                               ControlBinding binding)
{
    // With either one missing, the control is returned as it came, neither placed nor registered,
    // so a caller can chain calls without a test.
    if (!control || !rollUp)
        return control;
    rollUp->AddWidget(control);
    control->setMinimumWidth(ControlWidth());
    RegisterParameterControl(control, binding);
    return control;
}

MultiModeSliderControl* DidoraUI::AddScalingControlToRollUp(MultiModeSliderControl* control, KWRollUpControl* rollUp,
                                                            ControlBinding binding)
{
    if (!control || !rollUp)
        return control;
    AddControlToRollUp(control, rollUp, binding);
    // The connection brings later changes of the mode only. The mode in force now is handed over
    // by BuildPane once the panel has created its controls.
    connect(Services(), &WindowServices::ScalingModeChanged, control, &MultiModeSliderControl::OnScalingChanged);
    return control;
}

InPreviewParameterControl* DidoraUI::AddInPreviewControl(InPreviewParameterControl* control, TabWidget* page)
{
    if (!control || !page)
        return control;
    // Every in-preview control (Extrude/Backlight, Lightning, Motion Trail,
    // Star, Shadow) comes this way: bound replacing, its panel part on the
    // page, its handles over the preview.
    Services()->AddControlToTab(control, page, ControlBinding::Replace);
    // The scene takes ownership of the item. It becomes visible or hidden according to its effect
    // in ManageinPreviewControlVisibility, which BuildPane calls at its end.
    if (previewScene)
        previewScene->addItem(control);
    return control;
}

// ---- panes ----

void DidoraUI::BuildControlPanes()
{
    // The window's own pane (made by BuildUI) stays the window's until a
    // panel's pane takes its place.
    if (settingsPane && !settingsPane->parent())
        settingsPane->setParent(this);
    // Only the current effect's pane is built with the window; the others
    // when first needed (an effect chosen, PaneOf), so the window shows
    // without making 33 panes first.
    panesBuildable = true;
    // If the current effect has no panel, PaneOf gives null and the window's own pane stays in
    // place.
    if (ControlLayoutWidget* pane = PaneOf(CurrentEffect()))
        ShowEffectPanel(pane);
}

void DidoraUI::ShowEffectPanel(ControlLayoutWidget* pane)
{
    // A missing pane is ignored, so the pane on show stays and settingsPane is not set to null.
    if (!pane)
        return;
    if (rightPaneLayout && pane != settingsPane) {
        if (settingsPane) {
            settingsPane->hide();
            // Removing the old pane from the layout does not delete it. It remains a hidden child
            // and is put back when its effect is chosen again.
            rightPaneLayout->removeWidget(settingsPane);
        }
        // Hidden first, then shown according to the stored setting: if the user has closed the
        // right pane, switching the effect does not open it again. Without a stored value it is
        // shown.
        pane->hide();
        rightPaneLayout->addWidget(pane, 0);
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        pane->setVisible(settings.value(MainWindowKeys::RightPaneVisible, true).toBool());
    } else if (!rightPaneLayout && settingsPane && pane != settingsPane) {
        settingsPane->hide();
    }
    // From here on AddTab uses this pane for pages that name no container.
    settingsPane = pane;
}

void DidoraUI::BuildLeftPane()
{
    if (!leftPaneContent)
        return;
    leftPaneContent->show();
    auto* column = new QVBoxLayout(leftPaneContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* effectFrame = new KWRollUpControl(tr("Effect"), 18, false, this);
    effectFrame->setObjectName(QStringLiteral("effectFrame"));
    effectChooser = new FilterSwitchControl(kFilterModeCode, QString(), tr("Choose the effect you would like to use"));
    // The chooser carries kFilterModeCode, the key that ParameterChanged turns into a change of
    // effect.
    RegisterParameterControl(effectChooser, ControlBinding::Replace);
    effectFrame->AddWidget(effectChooser);
    column->addWidget(effectFrame, 0, Qt::AlignTop);

    ButtonTabWidget* presetTabs = presets.CreateTabs();
    presetTabs->setObjectName(QStringLiteral("miniTab"));
    auto* presetsFrame = new KWRollUpControl(tr("Presets"), 18, false, this);
    presetsFrame->AddWidget(presetTabs);
    presetsFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    deletePresetAction = new QAction(tr("Delete Preset"), this);
    deletePresetAction->setIcon(TwoStateIcon("minus_normal", "minus_active"));
    deletePresetAction->setToolTip(tr("Delete Selected Preset"));
    connect(deletePresetAction, &QAction::triggered, this, &FilterWindow::DeleteSelectedUserPreset);
    savePresetAction = new QAction(tr("Save Preset"), this);
    savePresetAction->setIcon(TwoStateIcon("plus_normal", "plus_active"));
    savePresetAction->setToolTip(tr("Save current settings to User Presets"));
    connect(savePresetAction, &QAction::triggered, this, &FilterWindow::onSaveCurrentSettings);
    resetSettingsAction = new QAction(tr("Reset Settings"), this);
    resetSettingsAction->setIcon(TwoStateIcon("FilterReset_Normal", "FilterReset_Active"));
    resetSettingsAction->setToolTip(tr("Reset controls to their default values"));
    connect(resetSettingsAction, &QAction::triggered, this, &DidoraUI::LoadNeutralSettings);
    presetsFrame->AddToolBarAction(deletePresetAction);
    presetsFrame->AddToolBarAction(savePresetAction);
    auto* spacer = new QWidget;
    spacer->setFixedWidth(8);
    presetsFrame->AddToolBarWidget(spacer);
    presetsFrame->AddToolBarAction(resetSettingsAction);
    deletePresetAction->setVisible(false);
    // The stretch of 2 gives spare height to the presets; the effect frame, with stretch 0, keeps
    // its own height at the top.
    column->addWidget(presetsFrame, 2);
    column->setContentsMargins(3, 0, 3, 0);

    // The trees are created before they are fetched, as the pages and connections below use both
    // without a null test.
    presets.CreateTrees();
    SettingsTreeWidget* factoryTree = presets.FactoryTree();
    SettingsTreeWidget* userTree = presets.UserTree();

    const auto page = [presetTabs](SettingsTreeWidget* tree, const QString& title, bool first) {
        auto* tab = new TabWidget;
        tab->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (first)
            tab->setMinimumHeight(100);
        auto* inner = new QWidget;
        auto* pageColumn = new QVBoxLayout(inner);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        pageColumn->addWidget(tree, 1);
        tab->setWidget(inner);
        tab->setWidgetResizable(true);
        presetTabs->addTab(tab, title);
    };
    page(factoryTree, tr("Factory"), true);
    page(userTree, tr("User"), false);
    // Both trees report alike: a selected setting brings its own tab forward, and an updated
    // selection goes to the shared PresetClick.
    connect(factoryTree, &SettingsTreeWidget::SettingSelected, this, &FilterWindow::ActivateFactorySettingTab);
    connect(factoryTree, &SettingsTreeWidget::SelectionUpdated, this, &FilterWindow::PresetClick);
    connect(userTree, &SettingsTreeWidget::SettingSelected, this, &FilterWindow::ActivateUserSettingTab);
    connect(userTree, &SettingsTreeWidget::SelectionUpdated, this, &FilterWindow::PresetClick);
}

ParameterControl* DidoraUI::CreateSettingsTypeFilter()
{
    auto* group =
        new RadioGroupControl(kFilterModeCode, tr("Settings"), tr("Display only settings of this type"), 3, 1);
    group->AddButton(0, tr("All"), QString());
    // Code 0 is the "All" button, the one button added here, so the group starts with nothing
    // filtered out.
    group->SetValue(kFilterModeCode, 0);
    return group;
}

PreferencesDialog* DidoraUI::CreatePreferencesDialog()
{
    auto* dialog = new DidoraPreferencesDialog(this);
    dialog->LoadSettings();
    // The controls built so far; a pane built later reads the folder then.
    const QMultiMap<int32_t, ParameterControl*>& controls = Services()->ControlsByKey();
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        // The reflection-map controls (found by class name: they live in a
        // library above this one) follow a moved user folder.
        if (qstrcmp(it.value()->metaObject()->className(), "didora::ReflectionMapControl") == 0)
            connect(dialog, SIGNAL(UserFolderPathChanged()), it.value(), SLOT(UserFolderPathChanged()));
    }
    return dialog;
}

// ---- parameter changes ----

void DidoraUI::ParameterChanged(int key, QVariant value)
{
    FilterWindow::ParameterChanged(key, value);
    if (key == kFilterModeCode) {
        // Whole reals are accepted as well: 4.0 chooses effect 4, while 4.5 or a text leaves the
        // pane alone.
        int32_t effect = 0;
        // Only a code with a panel is an effect; anything else keeps the pane.
        if (WholeNumber(value, effect) && effectPanels.find(effect) != effectPanels.end())
            EffectChosen(effect);
    } else if (key == kScalingModeCode) {
        int32_t mode = 0;
        if (WholeNumber(value, mode) && (mode == kScalingModeAdaptive || mode == kScalingModeFixed))
            emit ScalingModeChanged(mode);
    }
    // A panel whose pane is not built has no controls to keep consistent;
    // its pane is shown the setting when it is built.
    for (auto& entry : effectPanels) {
        // EffectChosen above may have built a pane a moment ago. Its panel then hears of this
        // change here again, after BuildPane has already shown it the setting, so panels must bear
        // the repetition.
        if (entry.second->ControlPane())
            entry.second->OnParameterChanged(key, value);
    }
}

// These are the same conditions under which ParameterChanged acts on the two keys, so both places
// have to change together. Values under other keys are accepted unseen.
bool DidoraUI::AcceptsParameterValue(int key, const QVariant& value) const
{
    int32_t code = 0;
    if (key == kFilterModeCode)
        return WholeNumber(value, code) && effectPanels.find(code) != effectPanels.end();
    if (key == kScalingModeCode)
        return WholeNumber(value, code) && (code == kScalingModeAdaptive || code == kScalingModeFixed);
    return true;
}

void DidoraUI::EffectChosen(int32_t effect)
{
    // The pane comes first because building it can add handles to the preview scene, and the steps
    // at the end of this method look for them there.
    ShowEffectPanel(PaneOf(effect));
    for (SettingsTreeWidget* tree : {presets.FactoryTree(), presets.UserTree()}) {
        if (tree)
            tree->setModeFilter(kFilterModeCode, effect);
    }
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (DidoraFilter* composite = Composite()) {
        // The bridge is used without a test because Composite() finds the filter through it and
        // gives null when there is no bridge.
        const QList<ApplicabilityNotice> notices =
            composite->CheckApplicability(effect, bridge->hostAdapter, bridge->currentParameters);
        // Just the first notice is shown; an empty list also clears a notice left by the previous
        // effect.
        if (notices.isEmpty())
            HideNotifyPanel();
        else
            ShowNotifyPanel(notices.first().type, notices.first().message, notices.first().infoType,
                            notices.first().infoUrl);
    }
    // While a setting is being copied to the controls, the map keeps the name and category that
    // came with it. A direct change of effect instead brings back the identity the filter
    // remembers for that effect.
    if (!copyingToControls) {
        RestorePresetIdentity(effect);
        UpdateWindowTitle();
    }
    emit FilterModeChanged(effect);
    // The button states go first, as they may switch the tool that the visibility then depends on.
    // Both read the effect from the bridge's current setting and not from the argument, so the new
    // code must be stored there by now.
    ManageinPreviewModeButtonStates();
    ManageinPreviewControlVisibility();
}

void DidoraUI::RestorePresetIdentity(int32_t effect)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    Filter* filter = bridge ? bridge->filter.get() : nullptr;
    if (!filter)
        return;
    const QString name = filter->SettingName(effect);
    const QString category = filter->SettingCategory(effect);
    const bool modified = filter->IsSettingModified(effect);
    const bool user = filter->IsUserSetting(effect);
    // A modified setting no longer matches its preset, so no tree entry is selected for it. The
    // name and category are still written below, together with the modified flag.
    if (!modified) {
        if (SettingsTreeWidget* tree = user ? presets.UserTree() : presets.FactoryTree())
            tree->SelectSetting(category, name, false, false, false);
    }
    // This is a reference, so the values below are written into the bridge's current setting
    // itself and are not applied as a new setting.
    ParameterMap& map = bridge->currentParameters;
    const QString tag = ProductIdentity::UiLanguageTag();
    QVariantMap names = ParameterValue(map, kSettingNamesCode).toMap();
    names.insert(tag, name);
    // The default setting has a fixed English name besides the translated one. When the interface
    // language is itself "en-us", this replaces the entry inserted just before.
    if (name == ProductIdentity::DefaultSettingName())
        names.insert(kEnglishTag, QStringLiteral("Factory Default"));
    SetParameterValue(map, kSettingNamesCode, names);
    SetParameterValue(map, kSettingNameCode, name);
    QVariantMap categories = ParameterValue(map, kSettingCategoriesCode).toMap();
    categories.insert(tag, category);
    SetParameterValue(map, kSettingCategoriesCode, categories);
    SetParameterValue(map, kSettingCategoryCode, category);
    SetParameterValue(map, kSettingModifiedCode, modified);
    SetParameterValue(map, kUserSettingCode, user);
}

void DidoraUI::ShowFixedAdaptiveTipPanel(int key, QVariant value)
{
    // Stricter than WholeNumber: the value must be held as an Int, and anything else leaves the
    // notice panel as it is. An Int other than the fixed mode hides the panel.
    if (key != kScalingModeCode || static_cast<int>(value.type()) != QMetaType::Int)
        return;
    if (value.toInt() == kScalingModeFixed)
        ShowNotifyPanel(kNotifyTip,
                        tr("In Fixed Scaling Mode, the size of this effect will not change, even when it is applied "
                           "to a different image."),
                        kNotifyInfoScalingMode, QLatin1String(DidoraFilter::kScalingModeHelpUrl));
    else
        HideNotifyPanel();
}

void DidoraUI::RestoreWindowState()
{
    FilterWindow::RestoreWindowState();
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    int32_t mode = 0;
    // Emitted after the base class has restored the window. Adaptive mode sends no signal from
    // here.
    if (WholeNumber(ParameterValue(bridge->currentParameters, kScalingModeCode), mode) && mode == kScalingModeFixed)
        emit ScalingModeChanged(kScalingModeFixed);
}

void DidoraUI::LoadNeutralSettings()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !effectChooser)
        return;
    // The effect is taken from the chooser, not from the current setting, so without a left pane
    // this method returns above and changes nothing.
    const int32_t effect = effectChooser->CurrentCode();
    const QString name = ParameterDefault(kSettingNameCode).toString();
    const QString category = ParameterDefault(kSettingCategoryCode).toString();
    ParameterMap map = NewParameterMap();
    // The map starts fresh and receives defaults for this effect's keys alone, so values changed
    // for other effects are not carried over from the current setting.
    for (int32_t key : ParameterKeysOf(effect))
        SetParameterValue(map, key, ParameterDefault(key));
    // Written after the loop, so that a default among the effect's own keys cannot replace the
    // effect code or the identity below.
    SetParameterValue(map, kFilterModeCode, effect);
    SetParameterValue(map, kSettingNameCode, name);
    SetParameterValue(map, kSettingCategoryCode, category);
    SetParameterValue(map, kUserSettingCode, false);
    SetParameterValue(map, kSettingModifiedCode, false);
    const QString tag = ProductIdentity::UiLanguageTag();
    QVariantMap names;
    names.insert(tag, name);
    names.insert(kEnglishTag, QStringLiteral("Factory Default"));
    QVariantMap categories;
    categories.insert(tag, category);
    categories.insert(kEnglishTag, QString());
    SetParameterValue(map, kSettingNamesCode, names);
    SetParameterValue(map, kSettingCategoriesCode, categories);
    bridge->ApplyParameters(map);
    for (SettingsTreeWidget* tree : {presets.FactoryTree(), presets.UserTree()}) {
        // The neutral setting is not chosen from a tree, so the old selection is removed to keep
        // it from naming a preset that no longer applies.
        if (tree)
            tree->setCurrentItem(nullptr);
    }
    ActivateFactorySettingTab();
    OnNeutralSettingSelected();
    // The undo step is added last, after the neutral setting has been applied and its identity is
    // in the map.
    AddStepToUndoStack();
}

// ---- in-preview handles ----

void DidoraUI::ManageinPreviewControlVisibility()
{
    if (!previewScene)
        return;
    const int32_t effect = CurrentEffect();
    // Handles are shown only while the adjustment tool is active and the preview shows the result;
    // over the original picture they are hidden too.
    const bool showing = currentTool == WindowAdjustmentTool && !previewScene->isShowOriginal();
    for (QGraphicsItem* item : previewScene->items()) {
        auto* control = dynamic_cast<InPreviewParameterControl*>(item);
        if (!control)
            continue;
        // The effect a handle belongs to comes from a second interface. A control that lacks it is
        // hidden, and scene items that are not in-preview controls are left untouched.
        auto* moded = dynamic_cast<ObjectWithActiveMode*>(item);
        item->setVisible(showing && moded && moded->ActiveMode() == effect);
    }
}

// The button is enabled when the scene holds at least one handle of the current effect. Handles
// enter the scene as a pane is built, so an effect whose pane is not yet built counts as having
// none.
void DidoraUI::ManageinPreviewModeButtonStates()
{
    bool enabled = false;
    if (previewScene) {
        const int32_t effect = CurrentEffect();
        for (QGraphicsItem* item : previewScene->items()) {
            auto* moded =
                dynamic_cast<InPreviewParameterControl*>(item) ? dynamic_cast<ObjectWithActiveMode*>(item) : nullptr;
            if (moded && moded->ActiveMode() == effect) {
                enabled = true;
                break;
            }
        }
    }
    setInPreviewEnabled(enabled);
    // An effect with handles turns the adjustment tool on by itself, but not while a setting is
    // being copied. The way back has no such exception: without handles the tool has nothing to
    // adjust, so dragging the preview takes over.
    if (enabled && currentTool != WindowAdjustmentTool && !copyingToControls)
        setInPreviewTool();
    else if (!enabled && currentTool == WindowAdjustmentTool)
        setHandDrag();
}

} // namespace didora
