// The preset box: construction, the chooser, the disclosure, and loading,
// previewing, verifying and saving sub-presets.

#include "ui/presets/PresetGroupbox.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/ParameterControl.h"
#include "ui/controls/UiIcons.h"
#include "ui/presets/EditSettingsDlg.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/PresetTreeDialogs.h"
#include "ui/presets/SettingFiles.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVariantMap>

namespace didora {

namespace {

// The registry type of map parameters, whose values presets may hold as
// typed text.
constexpr int32_t kMapParameterType = 8;

// Part of the settings key of the disclosure state, which is therefore remembered per effect;
// without a bridge or a filter the fixed name stands in.
QString CompositeInternalName()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge && bridge->filter ? bridge->filter->InternalName() : QStringLiteral("Didora");
}

} // namespace

// --- PresetComboBox ---------------------------------------------------------

PresetComboBox::PresetComboBox(QWidget* parent) : QComboBox(parent)
{
    addItem(QString());
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
}

void PresetComboBox::SetMenu(QMenu* menu, QAction* current)
{
    m_menu = menu;
    m_current = current;
}

void PresetComboBox::showPopup()
{
    if (!m_menu)
        return;
    // Emitted before the menu appears, so that the box has taken its snapshot of the values before
    // hovering an entry can change them.
    emit menuExpanded();
    m_menu->setMinimumWidth(width());
    m_menu->popup(mapToGlobal(QPoint(0, height())), m_current);
}

void PresetComboBox::hidePopup()
{
    if (m_menu)
        m_menu->hide();
    QComboBox::hidePopup();
}

bool PresetComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The menu can also close by itself, on a choice, Escape or a click elsewhere, without
    // hidePopup being called. Its Hide event covers all these ways.
    if (watched == m_menu && event->type() == QEvent::Hide)
        emit menuCollapsed();
    return QComboBox::eventFilter(watched, event);
}

// --- DisclosureLayout -------------------------------------------------------

DisclosureLayout::DisclosureLayout(int number, QAbstractButton* button) : number(number), button(button)
{
    setContentsMargins(0, 0, 0, 0);
    QSettings settings;
    open = settings.value(SettingsKey(), true).toBool();
    if (button)
        connect(button, &QAbstractButton::clicked, this, &DisclosureLayout::OpenControlsButtonClicked);
    ShowState();
}

QString DisclosureLayout::SettingsKey() const
{
    // Box number 2 of an effect named X is stored under the dialog group as "X/Preset Groupbox
    // (2)", so two boxes of one effect need different numbers to keep separate states.
    return QString(PreferenceKeys::FilterDialogGroup) + QLatin1Char('/') + CompositeInternalName() +
           QStringLiteral("/Preset Groupbox (%1)").arg(number);
}

void DisclosureLayout::AddDisclosedWidget(QWidget* widget, bool keep)
{
    addWidget(widget);
    // widgets and keepVisible run in parallel: ShowState reads both with the same index, so an
    // entry must be added to or removed from both together.
    widgets.append(widget);
    keepVisible.append(keep);
    widget->setVisible(open || keep);
}

void DisclosureLayout::ShowState()
{
    if (button)
        button->setIcon(QIcon(open ? QStringLiteral(":/icons/disclosure_opened.png")
                                   : QStringLiteral(":/icons/disclosure_closed.png")));
    for (int i = 0; i < widgets.size(); ++i)
        widgets[i]->setVisible(open || keepVisible[i]);
}

void DisclosureLayout::OpenControlsButtonClicked()
{
    open = !open;
    ShowState();
    QSettings settings;
    settings.setValue(SettingsKey(), open);
    emit disclosureClicked(open);
}

// --- PresetGroupbox ---------------------------------------------------------

PresetGroupbox::PresetGroupbox(int key, const QString& folder, const QString& title, int number, QWidget* parent)
    : QGroupBox(title, parent), ownKey(key), subFolder(folder)
{
    setObjectName(QStringLiteral("PresetGroupbox"));
    // Set at once because FilePath needs the sub-folder, and the state may be asked for names
    // before a value text has been parsed.
    state.subFolder = subFolder;
    savedState = state;
    if (GeneralFilter* bridge = GeneralFilter::Instance()) {
        factoryBase = bridge->FactorySettingsFolder();
        userBase = bridge->UserSettingsFolder();
    }

    auto* disclosureButton = new QToolButton(this);
    disclosureButton->setObjectName(QStringLiteral("PresetDisclosureButton"));
    disclosureButton->setAutoRaise(true);
    disclosureButton->setToolTip(tr("Show or hide the controls"));
    chooser = new PresetComboBox(this);
    chooser->setObjectName(QStringLiteral("PresetComboBox"));
    chooser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    commandButton = new QToolButton(this);
    commandButton->setObjectName(QStringLiteral("PresetCommandButton"));
    commandButton->setIcon(UiIcon(QStringLiteral("plus-minus")));
    commandButton->setToolTip(tr("Save, delete or rename presets"));
    commandButton->setPopupMode(QToolButton::InstantPopup);
    commandButton->setAutoRaise(true);
    presetMenu = new QMenu(this);
    commandMenu = new QMenu(this);
    commandButton->setMenu(commandMenu);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(disclosureButton);
    header->addWidget(chooser, 1);
    header->addWidget(commandButton);
    disclosure = new DisclosureLayout(number, disclosureButton);
    auto* column = new QVBoxLayout(this);
    column->addLayout(header);
    column->addLayout(disclosure);
    connect(disclosure, &DisclosureLayout::disclosureClicked, this, &PresetGroupbox::OpenControlsButtonClicked);
    connect(chooser, &PresetComboBox::menuExpanded, this, &PresetGroupbox::OnMenuExpanded);
    connect(chooser, &PresetComboBox::menuCollapsed, this, &PresetGroupbox::OnMenuCollapsed);

    // With a name already set, DisplayName returns it without looking for a file on disk.
    state.displayName = PresetBoxState::CustomText();
    RebuildMenus();
}

PresetGroupbox::~PresetGroupbox() = default;

void PresetGroupbox::SetDialogs(PresetTreeDialogs* dialogs)
{
    m_dialogs = dialogs;
}

PresetTreeDialogs& PresetGroupbox::Dialogs()
{
    // Dialogs passed to SetDialogs take precedence and stay the caller's property, so they must
    // outlive their use here. The default ones are created at the first request and owned by the
    // box; passing null to SetDialogs leads back to them.
    if (m_dialogs)
        return *m_dialogs;
    if (!m_defaultDialogs)
        m_defaultDialogs = std::make_unique<DefaultPresetTreeDialogs>(this);
    return *m_defaultDialogs;
}

void PresetGroupbox::SetBaseFolders(const QString& factory, const QString& user)
{
    factoryBase = factory;
    userBase = user;
    RebuildMenus();
}

void PresetGroupbox::AddControl(ParameterControl* control, bool keepVisible)
{
    // The order of this list is also the order of ChildKeys, by which ApplyPresetValues finds the
    // control that belongs to a key.
    controls.append(control);
    disclosure->AddDisclosedWidget(control, keepVisible);
    connect(control, &ParameterControl::ValueChanged, this, &PresetGroupbox::ParameterControlChanged);
    // A finished edit of a grouped control is the window's undo step.
    if (control->metaObject()->indexOfSignal("AddUndoStep()") >= 0)
        connect(control, SIGNAL(AddUndoStep()), this, SIGNAL(AddUndoStep()));
}

QVector<int> PresetGroupbox::ChildKeys() const
{
    // Controls with the keys {10, 11} and {20} give {10, 11, 20}; a key edited by two controls
    // appears twice.
    QVector<int> keys;
    for (const ParameterControl* control : controls)
        keys += control->ParameterKeys();
    return keys;
}

void PresetGroupbox::OpenControlsButtonClicked(bool open_state)
{
    emit disclosureClicked(open_state);
}

void PresetGroupbox::SetValueWithKey(int in_key, QVariant val)
{
    // The box's own key changes just the choice shown. The sub-preset's values are not loaded
    // here; the grouped controls receive theirs through calls with their own keys.
    if (in_key == ownKey) {
        state.ParseValueText(subFolder, VariantToString(val));
        RebuildMenus();
        return;
    }
    for (ParameterControl* control : qAsConst(controls)) {
        if (control->ParameterKeys().contains(in_key))
            control->SetValueWithKey(in_key, val);
    }
}

void PresetGroupbox::ParameterControlChanged(int in_key, QVariant val)
{
    // Forwarded before the check, so that the window has received the new value by the time
    // VerifyPreset decides whether the sub-preset still matches.
    emit ValueChanged(in_key, val);
    if (!applying)
        VerifyPreset();
}

void PresetGroupbox::ApplyPresetValues(const QMap<int, QVariant>& map)
{
    // Setting a control may make it report a change, which arrives in ParameterControlChanged. The
    // flag keeps that from verifying a half-applied sub-preset, which would turn the box Custom
    // midway.
    applying = true;
    const QVector<int> keys = ChildKeys();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QVariant value = it.value();
        // Text is decoded for map parameters alone; a string value of another type is passed on as
        // it is.
        if (value.userType() == QMetaType::QString && ParameterType(it.key()) == kMapParameterType)
            value = DecodeTypedText(value.toString());
        // Map entries that no grouped control edits, such as the preset's names and categories,
        // find no position and are ignored.
        for (int position = 0; position < keys.size(); ++position) {
            if (keys[position] != it.key())
                continue;
            // The control that edits the key shows the value; the window
            // stores it.
            int first = 0;
            // Finds the control whose range of positions covers this one. With controls holding
            // {10, 11} and {20}, key 20 has position 2: the first control covers 0 to 1, then
            // first becomes 2 and the second control matches.
            for (ParameterControl* control : qAsConst(controls)) {
                const int count = control->ParameterKeys().size();
                if (position >= first && position < first + count)
                    control->SetValueWithKey(it.key(), value);
                first += count;
            }
            emit ValueChanged(it.key(), value);
        }
    }
    applying = false;
}

void PresetGroupbox::LoadPresetValue(int modeAskedFor, const QString& text, bool previewOnly)
{
    // The state changes even for a preview, which is why OnMenuExpanded saves it along with the
    // values. A text that resolves to no readable sub-preset leaves the box Custom-like and ends
    // here, with no value applied and no signal sent.
    state.ParseValueText(subFolder, text);
    if (state.IsCustomLike())
        return;
    ParameterMap map = NewParameterMap();
    if (ReadPresetFile(state.FilePath(), map))
        ApplyPresetValues(map);
    if (!previewOnly) {
        // The values just emitted may have made the box Custom.
        state.ParseValueText(subFolder, text);
        // The order matters: the grouped values have gone out already, the choice follows, and the
        // undo step then covers both. The snapshot comes last, so that it holds the chosen
        // sub-preset and not the values from before the menu opened.
        emit ValueChanged(ownKey, state.ValueText());
        emit AddUndoStep();
        SaveParameters();
    }
    emit PresetFinishedLoading(ownKey, modeAskedFor == PresetBoxState::User);
}

void PresetGroupbox::FactoryPresetSelected()
{
    if (auto* action = qobject_cast<QAction*>(sender())) {
        // Set before loading, since it tells the deferred check in OnMenuCollapsed to keep the new
        // values. The slot needs a QAction as its sender; called directly it does nothing.
        m_choiceMade = true;
        LoadPresetValue(PresetBoxState::Factory, action->data().toString(), false);
        RebuildMenus();
    }
}

void PresetGroupbox::UserPresetSelected()
{
    if (auto* action = qobject_cast<QAction*>(sender())) {
        m_choiceMade = true;
        LoadPresetValue(PresetBoxState::User, action->data().toString(), false);
        RebuildMenus();
    }
}

void PresetGroupbox::PresetSelected(QAction* item)
{
    if (!item)
        return;
    m_choiceMade = true;
    const QString text = item->data().toString();
    // Parsed into a scratch state just to learn the mode; LoadPresetValue parses the text again
    // into the box's own state.
    PresetBoxState parsed;
    parsed.ParseValueText(subFolder, text);
    LoadPresetValue(parsed.mode, text, false);
    RebuildMenus();
}

void PresetGroupbox::HoverThisSetting(QString preset_name)
{
    PresetBoxState parsed;
    parsed.ParseValueText(subFolder, preset_name);
    m_previewed = true;
    LoadPresetValue(parsed.mode, preset_name, true);
}

void PresetGroupbox::menu_hover(QAction* action)
{
    // An action can report hovering repeatedly while the pointer stays on it; the sub-preset is
    // read and applied once per change of entry.
    if (action && action != lastHoveredAction)
        HoverThisSetting(action->data().toString());
    lastHoveredAction = action;
}

void PresetGroupbox::OnMenuExpanded()
{
    SaveParameters();
    lastHoveredAction = nullptr;
    m_menuOpen = true;
    m_choiceMade = false;
    m_previewed = false;
}

void PresetGroupbox::OnMenuCollapsed()
{
    // A Hide that follows no OnMenuExpanded, or a second one, is ignored, so one opening leads to
    // at most one restore.
    if (!m_menuOpen)
        return;
    m_menuOpen = false;
    // The menu hides before its chosen entry triggers: the snapshot goes
    // back only when no choice follows.
    QTimer::singleShot(0, this, [this]() {
        if (!m_choiceMade && m_previewed)
            RestoreParameters();
        m_previewed = false;
        lastHoveredAction = nullptr;
    });
}

void PresetGroupbox::VerifyPreset()
{
    // Values replayed by undo or redo must not turn the box Custom, as the history brings back the
    // choice itself. A box that is not visible is left alone too.
    if ((m_owner && m_owner->UndoOrRedoInProgress()) || VerifyPresetValues() || !isVisible())
        return;
    // If the default is "Factory: Basic", changing "Basic" by hand shows plain "Custom", while
    // changing "Soft" keeps that name, which ComboText shows as "Soft*". File names alone are
    // compared, not modes.
    PresetBoxState defaults;
    defaults.ParseValueText(subFolder, VariantToString(ParameterDefault(ownKey)));
    // The parameter's own default sub-preset changed by hand is plain
    // Custom; any other keeps its name, marked as changed.
    MakeModeCustomWithName(state.fileName == EscapeFileNameCharacters(defaults.fileName) ? PresetBoxState::CustomText()
                                                                                         : state.DisplayName());
}

void PresetGroupbox::SaveParameters()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    const ParameterMap current = bridge ? bridge->currentParameters : ParameterMap();
    // Every grouped key gets an entry; one without a current value, or any key when there is no
    // bridge, is stored as an invalid QVariant.
    savedParameters.clear();
    for (int key : ChildKeys())
        savedParameters.insert(key, current.value(key));
    savedState = state;
}

void PresetGroupbox::MakeModeCustom()
{
    MakeModeCustomWithName(PresetBoxState::CustomText());
}

void PresetGroupbox::MakeModeCustomWithName(QString name)
{
    // Must come before EnterCustom: an empty category is read from the file, and FilePath picks
    // the folder by mode. Once the mode is Custom, a factory sub-preset would be looked for in the
    // user folder.
    const QString category = state.Category();
    // Remembers the mode and name being left, which MakeNotCustom needs, so the new name may be
    // set only after it. When the box is Custom already, the earlier memory stays.
    state.EnterCustom();
    state.displayName = name;
    state.category = category;
    state.fileName = EscapeFileNameCharacters(state.fileName);
    RebuildMenus();
}

void PresetGroupbox::MakeNotCustom(const QString* name)
{
    // The mode goes back first, so that any lookup below searches the folder the sub-preset came
    // from.
    state.mode = state.previousMode;
    if (!state.previousDisplayName.isEmpty())
        state.displayName = state.previousDisplayName;
    if (!name && state.displayName.isEmpty())
        state.ResolveNames();
    const QString kept = state.displayName;
    // Called for its side effect of filling an empty category from the file. That lookup can also
    // replace an empty display name, hence the copy taken before.
    state.Category();
    // With no other mode on record the box counts as a user preset. Custom and User share the user
    // folder, so the file path stays the same.
    if (state.previousMode == PresetBoxState::Custom)
        state.mode = PresetBoxState::User;
    state.displayName = name ? *name : kept;
    state.fileName = EscapeFileNameCharacters(state.fileName);
    RebuildMenus();
}

void PresetGroupbox::MakeModeNotCustom()
{
    MakeNotCustom(nullptr);
}

void PresetGroupbox::MakeModeNotCustomWithName(QString name)
{
    // The pointer tells a given name, even an empty one, from none at all; it refers to this
    // call's own copy and is not kept.
    MakeNotCustom(&name);
}

void PresetGroupbox::ShowWriteFailure()
{
    ShowPresetMessage(this, QMessageBox::Critical, tr("The file could not be written."));
}

void PresetGroupbox::SavePresetSelected()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    // Copied before the dialog opens, so the file gets the values as they were when saving was
    // chosen.
    const ParameterMap current = bridge ? bridge->currentParameters : ParameterMap();
    QString name = state.DisplayName();
    // The placeholder "Custom" is not offered as a name, because a preset called that would be
    // taken for a Custom state by IsCustomLike.
    if (name == PresetBoxState::CustomText())
        name = QCoreApplication::translate("QObject", "New Setting");
    EditSettingsDlg dialog(this, name, state.Category(), UserCategories(), QString());
    if (Dialogs().RunDialog(dialog) != QDialog::Accepted)
        return;
    name = dialog.nameEdit->text();
    const QString description = dialog.Description();
    const QString category = dialog.Category();
    const QString path = SettingFilePath(category, name, userBase, subFolder, QString(), false);
    if (path.isEmpty()) {
        ShowWriteFailure();
        return;
    }
    // Declining to replace an existing file ends the save without a message and leaves both the
    // file and the box unchanged.
    if (!ConfirmReplaceExisting(this, path, name))
        return;

    ParameterMap map = NewParameterMap();
    const QString language = ProductIdentity::UiLanguageTag();
    // Name, category and description are each stored as a map from language tag to text, here with
    // the current interface language as the one entry.
    map.insert(kSettingNamesCode, QVariantMap{{language, name}});
    map.insert(kSettingCategoriesCode, QVariantMap{{language, category}});
    map.insert(kSettingDescriptionsCode, QVariantMap{{language, description}});
    for (int key : ChildKeys())
        map.insert(key, current.value(key));
    if (!WritePresetFile(path, map, subFolder)) {
        // The box stays on what it showed; a file that was there is kept.
        ShowWriteFailure();
        return;
    }
    // The base name is taken from the path and not from the typed name, since the two may differ.
    // Dropping the four characters of ".f1s" turns "Soft.f1s" into "Soft".
    const QString fileName = QFileInfo(path).fileName();
    state.SetState(PresetBoxState::User, name, category, fileName.left(fileName.size() - 4));
    RebuildMenus();
    // Sent after the state and menus are up to date, so that a listener asking the box already
    // sees the saved preset.
    emit ValueChanged(ownKey, state.ValueText());
}

} // namespace didora
