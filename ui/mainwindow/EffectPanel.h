#pragma once
// What the product window needs of an effect's panel, and the catalogue of
// panels the program installs.
//
// A panel builds the pages and controls of one effect's parameters, once,
// into a control pane the window gives it, through the window's building
// operations (DidoraUI::AddTab, AddControlToTab, ...), and afterwards keeps
// dependent controls enabled, disabled or retitled as values change. The
// panels themselves live above the window (ui/panels, SubFilterUI): they are
// installed into the catalogue below at program start, and the window asks
// the catalogue for each effect's panel. An effect without an installed
// panel gets an empty pane.
//
// UI thread only.

#include <QObject>
#include <QVariant>

#include <cstdint>

namespace didora {

class ControlLayoutWidget;
class DidoraUI;

class EffectPanel : public QObject {
    Q_OBJECT
public:
    /// A QObject without parent: the window holds the panel.
    explicit EffectPanel(DidoraUI* window);
    ~EffectPanel() override;

    DidoraUI* Window() const { return window; }
    /// The effect code ('FiMO' value) of the panel; set by the window as it
    /// makes the panel, before anything is built.
    int32_t EffectCode() const { return effectCode; }
    void SetEffectCode(int32_t code) { effectCode = code; }
    /// The pane the panel builds into: null until the window builds its panes.
    ControlLayoutWidget* ControlPane() const { return controlPane; }
    void SetControlPane(ControlLayoutWidget* pane) { controlPane = pane; }

    /// Fills the panel's table of size-slider descriptions (before CreateControls).
    virtual void RegisterSliderDescriptions() {}
    /// Builds the panel's pages and controls into ControlPane().
    virtual void CreateControls() = 0;
    /// Every parameter value the window shows, whatever the effect.
    virtual void OnParameterChanged(int key, QVariant value) = 0;

private:
    DidoraUI* window;
    int32_t effectCode = 0;
    ControlLayoutWidget* controlPane = nullptr;
};

/// Makes the panel of one effect for a window.
using EffectPanelFactory = EffectPanel* (*)(DidoraUI* window);

/// Installs the panel of an effect; a second installation for a code
/// replaces the first. Program start, UI thread, before any window exists.
void RegisterEffectPanel(int32_t effectCode, EffectPanelFactory make);
/// The installed panel maker of an effect, or null.
EffectPanelFactory EffectPanelFor(int32_t effectCode);
/// The effect codes with an installed panel, ascending.
QList<int32_t> RegisteredEffectPanels();
/// Removes every installed panel (tests of a window without panels).
void ResetEffectPanels();

} // namespace didora
