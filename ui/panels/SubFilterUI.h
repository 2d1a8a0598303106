#pragma once
// SubFilterUI: the base of the 33 effect panels, and the shared pieces every
// panel uses: the size-slider descriptions (MakeMultiModeDescriptions), the
// scaling-mode group, and makers of sliders from the effect's declaration
// rows.
//
// A panel passes codes, texts and places, never numbers: every slider takes
// its range, curve, default and step from the declaration row of its code
// (MakeSliderDescription), so the panel and the effect can never disagree.
// The makers below also take a control's label from the row (its display
// name, translated in the context "QObject"), the codes of a list's or radio
// group's entries from the row's choices, and a lighting control's lowest
// inclination from the row; a panel names a label only where its text
// differs from the row's.
//
// Writing a panel (one file per effect, e.g. GlowUI.cpp):
//
//   class GlowUI : public SubFilterUI {
//       Q_OBJECT
//   public:
//       using SubFilterUI::SubFilterUI;
//       void CreateControls() override;
//   };
//   DIDORA_EFFECT_PANEL(GlowUI, "lmgL")
//
// DIDORA_EFFECT_PANEL installs the panel for its effect when the program
// calls InstallEffectPanels(); the build finds the line in every panel file.
//
// Texts: labels, list entries and radio-button texts through QObject::tr
// (context "QObject"), page titles, section titles and tooltips through the
// panel's own context (its class name), by a helper named Own in each file:
//
//   QString Own(const char* text) { return QCoreApplication::translate("GlowUI", text); }
//
// Codes: by the names the effect's parameter header gives them.
//
// UI thread only.

#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/SliderScaler.h"
#include "image/core/FourCC.h"
#include "ui/controls/SliderDescription.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <vector>

namespace didora {

class CheckboxControl;
class ColorControl;
class InPreviewParameterControl;
class KWRollUpControl;
class LightingControl;
class ListBoxControl;
class MultiModeSliderControl;
class ParameterControl;
class RadioGroupControl;
class RotationControl;
class SliderControl;
class TabWidget;

/// The two descriptions of a size slider, 'FSfx' and 'FSad': the fixed
/// label gets " (pixels)", the adaptive one " (%)", and each tooltip starts
/// with its mode line in bold ("<b>Fixed Mode: ...</b><br>" + tooltip).
/// Numbers are passed through unchanged.
std::map<int, SliderDescription> MakeMultiModeDescriptions(SliderDescription fixed, SliderDescription adaptive);
/// The same from a size value's declaration row: the pixel and the percent
/// slider of the row, with the base label and tooltip. Throws
/// std::invalid_argument when the row has no slider.
std::map<int, SliderDescription> MakeMultiModeDescriptions(const EffectParameterDeclaration& row, const QString& label,
                                                           const QString& tooltip, int labelWidth = 0);

class SubFilterUI : public EffectPanel {
    Q_OBJECT
public:
    explicit SubFilterUI(DidoraUI* window);
    ~SubFilterUI() override;

    /// Nothing to keep consistent unless a panel overrides it.
    void OnParameterChanged(int key, QVariant value) override;

    /// The declaration row of `code`: the panel's effect's row, else the
    /// first effect's that declares it. Throws std::invalid_argument when no
    /// effect declares it (a programming error, caught by the panel tests).
    const EffectParameterDeclaration& Row(int32_t code) const;

protected:
    // ---- pages and sections ----
    /// A new page titled `title` (translated by the caller) in the panel's pane.
    TabWidget* AddTab(const QString& title);
    /// A titled section (title size 14, not collapsible) appended to the page;
    /// add its controls with AddControlToRollUp.
    KWRollUpControl* AddRollUp(const QString& title, TabWidget* page, int extraMargin = 0);

    // ---- controls made from declaration rows ----
    /// The label of the row of `code`: its display name, translated.
    QString Label(int32_t code) const;
    /// A slider of the row's range, curve, default and step; integer when
    /// the row is an int.
    SliderControl* MakeSlider(int32_t code, const QString& tooltip);
    SliderControl* MakeSlider(int32_t code, const QString& label, const QString& tooltip, int labelWidth = 0);
    /// A size slider: MakeMultiModeDescriptions of the row, and the scaler
    /// (a ModeBasedSliderScaler of the code when none is given).
    MultiModeSliderControl* MakeSizeSlider(int32_t code, const QString& tooltip,
                                           boost::shared_ptr<SliderScaler> scaler = {});
    MultiModeSliderControl* MakeSizeSlider(int32_t code, const QString& label, const QString& tooltip,
                                           boost::shared_ptr<SliderScaler> scaler);
    /// A size slider from the panel's own table (AddSliderDescriptions).
    MultiModeSliderControl* MakeSizeSliderFromTable(int32_t code, boost::shared_ptr<SliderScaler> scaler = {});
    /// Enters MakeMultiModeDescriptions of the row under `code`, labelled
    /// with the row's name; an entry already present stays. For
    /// RegisterSliderDescriptions.
    void AddSliderDescriptions(int32_t code, const QString& tooltip);
    CheckboxControl* MakeCheckbox(int32_t code, const QString& tooltip);
    /// A colour control that offers the eyedropper.
    ColorControl* MakeColor(int32_t code, const QString& tooltip);
    /// A dial of directions.
    RotationControl* MakeDial(int32_t code, const QString& tooltip);
    /// The lighting control of the row: inclinations from the row's
    /// minimum to 90.
    LightingControl* MakeLighting(int32_t code, bool showHighlightColor);
    /// A list of the row's choices, in the row's order, with one text each.
    /// Throws std::invalid_argument when the counts differ (a programming
    /// error, caught by the panel tests).
    ListBoxControl* MakeList(int32_t code, const QString& tooltip, const QStringList& texts);
    /// The text and tooltip of a radio button.
    struct Choice {
        QString text;
        QString tooltip;
    };
    /// A radio group titled with the row's label: `columns` x `rows` buttons
    /// filled row by row, one per choice of the row, in the row's order.
    /// Throws std::invalid_argument when the counts differ.
    RadioGroupControl* MakeRadioGroup(int32_t code, const QString& tooltip, int columns, int rows,
                                      const std::vector<Choice>& buttons);
    /// The scaling-mode group ('FSmo': Adaptive, Fixed), bound side by side,
    /// connected to the window's tip, at the bottom of `page`.
    RadioGroupControl* AddScalingModeGroup(TabWidget* page);

    // ---- adding to the window (binding included) ----
    template <class Control>
    Control* AddControlToTab(Control* control, TabWidget* page, ControlBinding binding = ControlBinding::Replace)
    {
        Window()->AddControlToTab(control, page, binding);
        return control;
    }
    template <class Control>
    Control* AddScalingControlToTab(Control* control, TabWidget* page, ControlBinding binding = ControlBinding::Replace)
    {
        Window()->AddScalingControlToTab(control, page, binding);
        return control;
    }
    template <class Control>
    Control* AddControlToRollUp(Control* control, KWRollUpControl* rollUp,
                                ControlBinding binding = ControlBinding::Replace)
    {
        Window()->AddControlToRollUp(control, rollUp, binding);
        return control;
    }
    template <class Control>
    Control* AddScalingControlToRollUp(Control* control, KWRollUpControl* rollUp,
                                       ControlBinding binding = ControlBinding::Replace)
    {
        Window()->AddScalingControlToRollUp(control, rollUp, binding);
        return control;
    }
    template <class Control>
    Control* AddInPreviewControl(Control* control, TabWidget* page)
    {
        Window()->AddInPreviewControl(control, page);
        return control;
    }
    /// What the in-preview controls take as their window.
    WindowServices* Services() const { return Window()->Services(); }

    std::map<int, std::map<int, SliderDescription>> sliderDescriptions;
};

/// Installs every panel of the program (each file's DIDORA_EFFECT_PANEL).
/// Called once from main(), beside InstallMainWindow().
void InstallEffectPanels();

} // namespace didora

/// Installs `Class` (a SubFilterUI with the constructor Class(DidoraUI*)) as
/// the panel of the effect `code` (four characters). One per panel file, at
/// namespace scope outside any namespace.
#define DIDORA_EFFECT_PANEL(Class, code)                                                                               \
    namespace didora::panels {                                                                                         \
    void Register##Class()                                                                                             \
    {                                                                                                                  \
        ::didora::RegisterEffectPanel(                                                                                 \
            ::didora::FourCC(code),                                                                                    \
            [](::didora::DidoraUI* window) -> ::didora::EffectPanel* { return new Class(window); });                   \
    }                                                                                                                  \
    }
