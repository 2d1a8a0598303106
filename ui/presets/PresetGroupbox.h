#pragma once
// An embedded preset box: a group box that holds the controls of a group of
// parameters and offers sub-presets for that group - small preset files that
// store only the group's values, in a folder of the box's own (its sub-folder)
// under the factory and the user data folders.
//
// The box owns one parameter (its "own key") whose value is the value text of
// the chosen sub-preset (PresetBoxState). Towards the effect window it
// behaves like a parameter control: ValueChanged for every value it sets (the
// grouped controls' values are relayed through it), AddUndoStep once per
// committed choice, and SetValueWithKey for values set from outside.
//
// Layout: a header row with the disclosure button, the chooser (a combo that
// pops up the preset menu) and a button with the command menu ("Save As
// Preset", "Delete", "Rename"); below it the grouped controls in a
// DisclosureLayout that shows or hides them.
//
// Hovering an entry of the preset menu previews it (the values are emitted);
// the menu closing without a choice puts back the values and the choice it
// opened with.
//
// UI thread only.

#include "ui/presets/PresetBoxState.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>
#include <QVector>

#include <memory>

class QAbstractButton;
class QToolButton;

namespace didora {

class ParameterControl;
class PresetTreeDialogs;

/// What the box asks of the effect window that holds it.
class PresetBoxOwner {
public:
    virtual ~PresetBoxOwner() = default;
    /// True while the window applies an undo or redo step.
    virtual bool UndoOrRedoInProgress() const = 0;
    /// The window shows the current setting's name in its title.
    virtual void UpdateWindowTitle() = 0;
};

/// The chooser: shows the current sub-preset and pops up the box's preset
/// menu in place of a list.
class PresetComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PresetComboBox(QWidget* parent = nullptr);

    void SetMenu(QMenu* menu, QAction* current);
    QMenu* Menu() const { return m_menu; }

    void showPopup() override;
    void hidePopup() override;

signals:
    void menuExpanded();
    void menuCollapsed();
    void movetoItem(QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_current;
};

/// The vertical layout of the grouped controls under a disclosure button.
/// Closing hides every widget without the keep-visible flag; the state is
/// remembered per box number in "FilterDialog"/"Didora"/"Preset Groupbox (N)".
class DisclosureLayout : public QVBoxLayout {
    Q_OBJECT
public:
    /// Opens or closes at once as remembered (open when nothing is).
    DisclosureLayout(int number, QAbstractButton* button);

    void AddDisclosedWidget(QWidget* widget, bool keepVisible);
    bool IsOpen() const { return open; }
    /// The settings key of this layout's state.
    QString SettingsKey() const;

signals:
    void disclosureClicked(bool open);

protected slots:
    void OpenControlsButtonClicked();

private:
    void ShowState();

    int number;
    QAbstractButton* button;
    bool open = true;
    QList<QWidget*> widgets;
    QList<bool> keepVisible;
};

class PresetGroupbox : public QGroupBox {
    Q_OBJECT
public:
    /// A box for the parameter `ownKey`, its sub-presets in `subFolder`
    /// (also the filter name of their files) under the process's factory and
    /// user data folders; `number` tells its disclosure state from other
    /// boxes'. Menus and state start as a box in Custom.
    PresetGroupbox(int ownKey, const QString& subFolder, const QString& title, int number, QWidget* parent = nullptr);
    ~PresetGroupbox() override;

    void SetOwner(PresetBoxOwner* owner) { m_owner = owner; }
    /// How the box runs its properties dialog; null restores the default.
    void SetDialogs(PresetTreeDialogs* dialogs);
    /// The bases under which the sub-folders lie (menus, saving, renaming).
    void SetBaseFolders(const QString& factoryBase, const QString& userBase);
    /// Adds a grouped control below the others; `keepVisible` keeps it shown
    /// when the disclosure closes.
    void AddControl(ParameterControl* control, bool keepVisible = false);

    int OwnKey() const { return ownKey; }
    const PresetBoxState& State() const { return state; }
    PresetComboBox* Chooser() const { return chooser; }
    QMenu* PresetMenu() const { return presetMenu; }
    QMenu* CommandMenu() const { return commandMenu; }
    DisclosureLayout* Disclosure() const { return disclosure; }
    QString UserSubFolderPath() const { return userBase + QLatin1Char('/') + subFolder; }
    QString FactorySubFolderPath() const { return factoryBase + QLatin1Char('/') + subFolder; }

    /// The grouped controls' keys in control order, repeats kept.
    QVector<int> ChildKeys() const;
    void LoadPresetValue(int modeAskedFor, const QString& text, bool previewOnly);
    /// Emits the map's values for the grouped keys (shown by their controls).
    void ApplyPresetValues(const QMap<int, QVariant>& map);
    void RebuildMenus();
    bool AddFolderPresets(int user, const QDir& folder, QMenu* menu, QMap<QString, QMenu*>& submenus);
    /// Whether the current values still equal those of the sub-preset file.
    bool VerifyPresetValues();
    QStringList UserCategories() const;

signals:
    void ValueChanged(int key, QVariant value);
    void ParameterValueChanged(int key, QVariant value);
    void disclosureClicked(bool open);
    void AddUndoStep();
    void PresetFinishedLoading(int key, bool user_setting);
    void ComboBoxExpanded(QStringList names);

public slots:
    void VerifyPreset();
    void HoverThisSetting(QString preset_name);
    void menu_hover(QAction* action);
    void OpenControlsButtonClicked(bool open_state);
    virtual void SetValueWithKey(int in_key, QVariant val);
    virtual void ParameterControlChanged(int in_key, QVariant val);
    void MakeModeCustom();
    void MakeModeCustomWithName(QString name);
    void MakeModeNotCustom();
    void MakeModeNotCustomWithName(QString name);

protected slots:
    void FactoryPresetSelected();
    void UserPresetSelected();
    void PresetSelected(QAction* item);
    void SavePresetSelected();
    void DeletePresetSelected();
    void RenamePresetSelected();
    void SaveParameters();
    void RestoreParameters();

private:
    PresetTreeDialogs& Dialogs();
    void ShowWriteFailure();
    void OnMenuExpanded();
    void OnMenuCollapsed();
    void MakeNotCustom(const QString* name);

    int ownKey;
    PresetBoxState state;
    PresetComboBox* chooser = nullptr;
    QString factoryBase;
    QString userBase;
    QString subFolder;
    QMenu* presetMenu = nullptr;
    QMenu* commandMenu = nullptr;
    PresetBoxOwner* m_owner = nullptr;
    QMap<QString, QMenu*> factoryCategoryMenus;
    QMap<QString, QMenu*> userCategoryMenus;
    bool applying = false;
    QList<ParameterControl*> controls;
    QAction* lastHoveredAction = nullptr;
    QMap<int, QVariant> savedParameters;
    PresetBoxState savedState;

    DisclosureLayout* disclosure = nullptr;
    QToolButton* commandButton = nullptr;
    PresetTreeDialogs* m_dialogs = nullptr;
    std::unique_ptr<PresetTreeDialogs> m_defaultDialogs;
    // Set while the preset menu is open; a choice clears the need to put the
    // snapshot back when it closes.
    bool m_menuOpen = false;
    bool m_choiceMade = false;
    bool m_previewed = false;
};

} // namespace didora
