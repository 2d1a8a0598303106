/*
 * Edits one parameter whose string value packs source, map, strength and blur together, with
 * `spec` as the parsed copy that all handlers share. A value from outside enters through
 * SetValueWithKey, which replaces `spec` and brings the widgets into line. A user's edit goes the
 * other way: a handler changes its part of `spec`, then the whole string is sent out under the one
 * key. Maps come from a factory tree and a user tree, and deleting the user map in use leads back
 * to the default factory map.
 */
#include "ui/presets/maps/ReflectionMapControl.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/SignalBlockScope.h"
#include "ui/controls/TabWidget.h"
#include "ui/presets/maps/ReflectionMapTreeWidget.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

namespace didora {

namespace {

// The empty QSize lets each file supply its own size; the Active picture shows while the pointer
// is over the button.
QIcon HeaderIcon(const QString& normal, const QString& active)
{
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(active, QSize(), QIcon::Active, QIcon::Off);
    return icon;
}

// Each arg() fills the lowest-numbered marker still left, so the order of the calls matters:
// "QTabBar" and 9 give a rule that begins "QTabBar { font-size:9pt;".
QString FontStyleSheet(const QString& selector, double points)
{
    return QStringLiteral("%1 { font-size:%2pt; %3}").arg(selector).arg(points).arg(QString());
}

} // namespace

ReflectionMapControl::ReflectionMapControl(int key_, bool showSourceButtons_, bool showStrength_, bool showBlur_)
    : key(key_), showSourceButtons(showSourceButtons_), showStrength(showStrength_), showBlur(showBlur_)
{
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    section = new KWRollUpControl(tr("Reflection Map"), 14, false, this);
    layout->addWidget(section);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    section->AddWidget(content);

    // Starting `spec` from the default means that an edit made before the first SetValueWithKey
    // still sends a complete value.
    const ReflectionMapSpec defaults(ParameterDefault(key).toString());
    spec = defaults;

    // Both buttons end up with the same parent, so Qt makes them exclusive without a button group.
    if (showSourceButtons) {
        noneButton = new QRadioButton(tr("None"));
        noneButton->setObjectName(QStringLiteral("reflectRadioNone"));
        noneButton->setToolTip(tr("No reflection map"));
        connect(noneButton, &QRadioButton::toggled, this, &ReflectionMapControl::onRadioNoneChanged);
        column->addWidget(noneButton);
        fileButton = new QRadioButton(tr("Select from File"));
        fileButton->setObjectName(QStringLiteral("reflectRadioFile"));
        fileButton->setToolTip(tr("Read reflection map from file"));
        connect(fileButton, &QRadioButton::toggled, this, &ReflectionMapControl::onRadioFileChanged);
        column->addWidget(fileButton);
    }

    tabs = new ButtonTabWidget;
    QFont tabFont;
    tabFont.setPointSize(9);
    tabs->tabBar()->setStyleSheet(FontStyleSheet(QStringLiteral("QTabBar"), tabFont.pointSizeF()));
    tabs->setObjectName(QStringLiteral("RelfectionMapTab"));
    tabs->tabBar()->setObjectName(QStringLiteral("RelfectionMapTabBar"));
    tabs->setUsesScrollButtons(false);

    factoryTree = new ReflectionMapTreeWidget(kFactoryMaps, this);
    factoryTree->setToolTip(tr("Built in reflection maps for the current filter"));
    factoryTree->setHeaderHidden(true);
    connect(factoryTree, &ReflectionMapTreeWidget::MapSelected, this, &ReflectionMapControl::onFactoryMapSelected);
    userTree = new ReflectionMapTreeWidget(kUserMaps, this);
    userTree->setToolTip(tr("Custom reflection maps you have saved"));
    userTree->setHeaderHidden(true);
    connect(userTree, &ReflectionMapTreeWidget::MapSelected, this, &ReflectionMapControl::onUserMapSelected);
    connect(userTree, &ReflectionMapTreeWidget::SelectionRemoved, this,
            &ReflectionMapControl::onUserMapSelectionRemoved);

    const auto makePage = [](ReflectionMapTreeWidget* tree, int minimumHeight) {
        auto* page = new TabWidget;
        page->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        page->setObjectName(QStringLiteral("ReflectionTabWidget"));
        page->setMinimumHeight(minimumHeight);
        page->ControlColumn()->setContentsMargins(0, 0, 0, 0);
        page->ControlColumn()->addWidget(tree);
        return page;
    };
    // The order of the pages is fixed: the setCurrentIndex calls in this class take 0 for the
    // factory page and 1 for the imported one.
    tabs->addTab(makePage(factoryTree, 200), tr("Factory"));
    tabs->addTab(makePage(userTree, 180), tr("Imported"));

    deleteAction = new QAction(tr("Delete Reflection Map"), this);
    deleteAction->setIcon(
        HeaderIcon(QStringLiteral(":/icons/minus_normal.png"), QStringLiteral(":/icons/minus_active.png")));
    deleteAction->setCheckable(false);
    deleteAction->setToolTip(tr("Delete Selected Reflection Map"));
    connect(deleteAction, &QAction::triggered, this, &ReflectionMapControl::onButtonDeleteClicked);
    section->AddToolBarAction(deleteAction);

    importAction = new QAction(tr("Import Reflection Map"), this);
    importAction->setIcon(
        HeaderIcon(QStringLiteral(":/icons/plus_normal.png"), QStringLiteral(":/icons/plus_active.png")));
    importAction->setCheckable(false);
    importAction->setToolTip(tr("Import Reflection Map"));
    connect(importAction, &QAction::triggered, this, &ReflectionMapControl::onButtonAddClicked);
    section->AddToolBarAction(importAction);

    // The trees are given their folders only now that `deleteAction` exists, because the selection
    // handlers connected above use it and a tree may report a selection while it fills.
    factoryTree->SetMapsFolder(false);
    userTree->SetMapsFolder(false);

    column->addWidget(tabs);

    if (showStrength) {
        strengthSlider =
            new IntSliderControl(-1, tr("Reflection Strength"),
                                 tr("Controls the blending of surface color and reflection map color"), 1, 100, 0);
        // The default is set before the signal is connected, so setting it cannot count as a
        // user's edit.
        strengthSlider->SetDefaultValue(defaults.strength);
        connect(strengthSlider, &SliderControl::ValueChanged, this, &ReflectionMapControl::onSliderStrengthChanged);
        column->addWidget(strengthSlider);
    }
    if (showBlur) {
        blurSlider = new IntSliderControl(-1, tr("Blur"), tr("Amount to blur the reflection map"), 0, 100, 0);
        blurSlider->SetDefaultValue(defaults.blur);
        connect(blurSlider, &SliderControl::ValueChanged, this, &ReflectionMapControl::onSliderBlurChanged);
        connect(blurSlider, &SliderControl::AddUndoStep, this, &ReflectionMapControl::onSliderBlurUndo);
        column->addWidget(blurSlider);
    }
}

ReflectionMapControl::~ReflectionMapControl() = default;

QVector<int> ReflectionMapControl::ParameterKeys() const
{
    return {key};
}

// Only source 1 uses a map; any other number disables the trees and sliders. The source buttons
// stay usable so the map can be switched on again, and `spec` keeps its name, strength and blur
// meanwhile.
void ReflectionMapControl::ApplyEnabledState()
{
    const bool on = spec.source == 1;
    tabs->setEnabled(on);
    factoryTree->setEnabled(on);
    userTree->setEnabled(on);
    if (strengthSlider)
        strengthSlider->setEnabled(on);
    if (blurSlider)
        blurSlider->setEnabled(on);
}

// Reports a finished edit. The value goes out before the undo step is requested, so a receiver
// handling the step has already been told the new value.
void ReflectionMapControl::EmitEdit()
{
    ApplyEnabledState();
    emit ValueChanged(key, spec.ToString());
    emit AddUndoStep();
}

// Ignores other keys and values that are not strings, leaving `spec` as it was. An accepted string
// replaces all of `spec`, not just the parts that differ.
void ReflectionMapControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key || val.userType() != QMetaType::QString)
        return;
    spec = ReflectionMapSpec(val.toString());
    if (showSourceButtons) {
        {
            // Checking one exclusive button makes Qt uncheck the other, whose signals are not
            // blocked at that moment. Going from source 0 to 1, None reports toggled(false) while
            // File is being checked; this does no harm because the radio handlers drop `false`.
            SignalBlockScope block(noneButton);
            noneButton->setChecked(spec.source != 1);
        }
        SignalBlockScope block(fileButton);
        fileButton->setChecked(spec.source == 1);
    }
    if (spec.factory) {
        factoryTree->SelectSettingInTree(spec.name);
        tabs->setCurrentIndex(0);
    } else {
        userTree->SelectSettingInTree(spec.name);
        tabs->setCurrentIndex(1);
    }
    if (strengthSlider) {
        // Without the block, the slider's report would come back through onSliderStrengthChanged
        // as a new edit with its own undo step.
        SignalBlockScope block(strengthSlider);
        strengthSlider->SetValue(spec.strength);
    }
    if (blurSlider) {
        SignalBlockScope block(blurSlider);
        blurSlider->SetValue(spec.blur);
    }
    ApplyEnabledState();
}

// A click on the other button toggles both, one off and one on. Acting only on the one switched on
// gives a single edit and a single undo step.
void ReflectionMapControl::onRadioNoneChanged(bool on)
{
    if (!on)
        return;
    spec.source = 0;
    EmitEdit();
}

void ReflectionMapControl::onRadioFileChanged(bool on)
{
    if (!on)
        return;
    spec.source = 1;
    EmitEdit();
}

// Each value the strength slider reports becomes an undo step of its own, unlike the blur.
void ReflectionMapControl::onSliderStrengthChanged(int, QVariant val)
{
    spec.strength = VariantToInt(val);
    EmitEdit();
}

// Sends the value without EmitEdit, so a run of blur changes adds no undo steps by itself; the
// slider asks for one through its own AddUndoStep signal, passed on by onSliderBlurUndo.
void ReflectionMapControl::onSliderBlurChanged(int, QVariant val)
{
    spec.blur = VariantToInt(val);
    ApplyEnabledState();
    emit ValueChanged(key, spec.ToString());
}

void ReflectionMapControl::onSliderBlurUndo()
{
    emit AddUndoStep();
}

// An empty name changes no value but still hides the delete action, which works on the user tree
// only. Name and `factory` must change together, since SetValueWithKey picks the tree by that
// flag.
void ReflectionMapControl::onFactoryMapSelected(const QString& file)
{
    if (!file.isEmpty()) {
        spec.SetName(file);
        spec.factory = true;
        EmitEdit();
    }
    deleteAction->setVisible(false);
}

void ReflectionMapControl::onUserMapSelected(const QString& file)
{
    if (file.isEmpty()) {
        deleteAction->setVisible(false);
        return;
    }
    spec.SetName(file);
    spec.factory = false;
    EmitEdit();
    deleteAction->setVisible(true);
}

// When the tree has another current item after the removal, the value is left alone; the default
// steps in only when nothing is current.
void ReflectionMapControl::onUserMapSelectionRemoved()
{
    if (userTree->currentItem())
        return;
    FallBackToDefaultMap();
}

void ReflectionMapControl::onButtonAddClicked()
{
    if (!userTree->ImportReflectionMap())
        return;
    tabs->setCurrentIndex(1);
    // The new map becomes the current one, as the user expects after adding it.
    userTree->SelectSettingInTree(userTree->LastImportedMap());
}

// A false result means there is nothing to follow up, so the value and the tab stay as they are.
void ReflectionMapControl::onButtonDeleteClicked()
{
    if (!userTree->DeleteSelectedMap())
        return;
    if (userTree->currentItem())
        return;
    FallBackToDefaultMap();
}

void ReflectionMapControl::onButtonExportClicked()
{
    userTree->ExportSelectedMap();
}

void ReflectionMapControl::onButtonEditClicked()
{
    userTree->EditSelectedMap();
}

void ReflectionMapControl::UserFolderPathChanged()
{
    userTree->SetMapsFolder(true);
}

// Writes nothing into `spec` itself: the value changes when the factory tree reports the selection
// to onFactoryMapSelected, which sets name and flag and leaves source, strength and blur. The name
// is looked up in the factory tree whatever the default's own flag says, so the default has to
// name a factory map.
void ReflectionMapControl::FallBackToDefaultMap()
{
    const ReflectionMapSpec defaults(ParameterDefault(key).toString());
    factoryTree->SelectSettingInTree(defaults.name);
    tabs->setCurrentIndex(0);
    deleteAction->setVisible(false);
}

} // namespace didora
