#pragma once
// DidoraUI: the effect dialog the program opens. A FilterWindow that holds
// one panel per effect (EffectPanel, installed by the program), builds the
// pane of the current effect with the window and every other pane when it is
// first needed, and shows the pane of the effect that 'FiMO' names. Choosing an effect switches the pane, filters both
// preset trees to it, shows what the effect cannot do with the current image,
// brings back the preset the effect last used, and offers the in-preview
// tool when the effect has handles. Its left pane holds the effect chooser
// and the preset trees; its neutral setting comes from the parameter
// registry. It has no Flickr button.
//
// Panels build through the operations below (AddTab, AddControlToTab, ...):
// each binds the control to the window (values pushed to it, its edits and
// undo requests to the window) and records it under its parameter codes.
//
// Panes: all panes are children of the window; the one of the current
// effect sits in the right pane, the others are hidden. A pane built after
// the window (an effect chosen, PaneOf) shows the current setting as the
// window's first pane was shown it: its controls take every value in the
// setting's order, its size sliders the scaling mode, its panel every value.
// A 'FiMO' value that names no panel (0, an unknown code, a text) keeps the
// current pane.
//
// UI thread only.

#include "ui/controls/WindowServices.h"
#include "ui/mainwindow/FilterWindow.h"

#include <boost/shared_ptr.hpp>

#include <map>

namespace didora {

class EffectPanel;
class FilterSwitchControl;
class InPreviewParameterControl;
class KWRollUpControl;
class MultiModeSliderControl;
class TabWidget;

class DidoraUI : public FilterWindow {
    Q_OBJECT
public:
    explicit DidoraUI(QWidget* parent);
    ~DidoraUI() override;

    // Building operations of the panels; each returns what it made or got.
    /// A new page (object name "rightScrollWidget", horizontal wheel left to
    /// the parent) as a tab titled `title` of `container`, or appended to its
    /// column in single-page mode. A null container means the window's own pane.
    TabWidget* AddTab(const QString& title, ControlLayoutWidget* container);
    /// Binds the control (RegisterParameterControl), gives it ControlWidth()
    /// as minimum and ControlPaneWidth() - ScrollBarAllowance() as maximum
    /// width and appends it to the page's column.
    ParameterControl* AddControlToTab(ParameterControl* control, TabWidget* page, ControlBinding binding);
    /// AddControlToTab, and ScalingModeChanged to the slider's OnScalingChanged.
    MultiModeSliderControl* AddScalingControlToTab(MultiModeSliderControl* control, TabWidget* page,
                                                   ControlBinding binding);
    /// Appends the control to the section, minimum width ControlWidth(), binds it.
    ParameterControl* AddControlToRollUp(ParameterControl* control, KWRollUpControl* rollUp, ControlBinding binding);
    MultiModeSliderControl* AddScalingControlToRollUp(MultiModeSliderControl* control, KWRollUpControl* rollUp,
                                                      ControlBinding binding);
    /// Binds the control (replacing), sizes it as AddControlToTab, appends its
    /// panel part to the page and puts its item into the preview scene.
    InPreviewParameterControl* AddInPreviewControl(InPreviewParameterControl* control, TabWidget* page);
    /// The binding of every control: see WindowServices::RegisterParameterControl
    /// and ControlBinding.
    void RegisterParameterControl(ParameterControl* control, ControlBinding binding);

    /// Makes `pane` the right pane's content (`settingsPane`).
    void ShowEffectPanel(ControlLayoutWidget* pane);

    /// The panels by effect code, ascending.
    const std::map<int, boost::shared_ptr<EffectPanel>>& EffectPanels() const { return effectPanels; }
    /// The pane of an effect, built on first use once the window is built;
    /// null for an effect without a panel (or before the window is built).
    ControlLayoutWidget* PaneOf(int32_t effectCode) const;
    /// Builds every pane not built yet (tools and tests that walk them all).
    void BuildAllPanes() const;
    FilterSwitchControl* EffectChooser() const { return effectChooser; }
    /// Every record of code to control (newest first within a code), of
    /// every pane: the panes not built yet are built first.
    const QMultiMap<int32_t, ParameterControl*>& ControlsByKey() const;

    PreferencesDialog* CreatePreferencesDialog() override;

signals:
    void ScalingModeChanged(int new_scaling);
    void FilterModeChanged(int new_mode);

public slots:
    /// The scaling-mode groups' edits: the fixed mode shows its tip, the
    /// adaptive one hides the notices; other codes and non-integer values
    /// do nothing.
    void ShowFixedAdaptiveTipPanel(int key, QVariant value);
    void LoadNeutralSettings() override;
    void ManageinPreviewControlVisibility() override;
    void ManageinPreviewModeButtonStates() override;

protected:
    void BuildControlPanes() override;
    void BuildLeftPane() override;
    void RestoreWindowState() override;
    void ParameterChanged(int key, QVariant value) override;
    ParameterControl* CreateSettingsTypeFilter() override;
    bool ShowsFlickrButton() const override { return false; }
    bool AcceptsParameterValue(int key, const QVariant& value) const override;

private:
    /// The effect of the current setting ('FiMO' as an integer, 0 without).
    int32_t CurrentEffect() const;
    /// Shows the pane and everything else that follows a chosen effect.
    void EffectChosen(int32_t effect);
    /// Writes the preset identity the composite remembers for `effect` into
    /// the current setting and selects it in its tree.
    void RestorePresetIdentity(int32_t effect);

    /// Builds the panel's pane and shows it the current setting.
    void BuildPane(EffectPanel& panel);

    std::map<int, boost::shared_ptr<EffectPanel>> effectPanels;
    FilterSwitchControl* effectChooser = nullptr;
    bool panesBuildable = false; ///< the window is built far enough for panes
};

} // namespace didora
