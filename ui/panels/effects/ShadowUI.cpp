// The Shadow panel: one page. The shadow's mode, offset and outline are the
// in-preview control's (its mode group, dial, distance slider and reset
// button on the page, the outline's handles over the preview); below it the
// opacity, the two blurs (measured against the selection's diagonal), the
// fade and the colour. What only a perspective shadow uses is off for a drop
// shadow, and the colour is off while the selection's own colours are
// reflected.

#include "effects/Shadow/ShadowParameters.h"
#include "effects/framework/parameters/SelectionBasedSliderScaler.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"
#include "ui/panels/effects/ShadowInPreviewControl.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("ShadowUI", text);
}

boost::shared_ptr<SliderScaler> SelectionScaler(int32_t code)
{
    return boost::shared_ptr<SliderScaler>(new SelectionBasedSliderScaler(code));
}

} // namespace

class ShadowUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    ShadowInPreviewControl* inPreview = nullptr;
    CheckboxControl* reflect = nullptr;
    ColorControl* shadowColor = nullptr;
    MultiModeSliderControl* perspectiveBlur = nullptr;
    SliderControl* fadeOut = nullptr;
};

void ShadowUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    inPreview = AddInPreviewControl(new ShadowInPreviewControl(Services(), shadow::kInPreview), page);
    AddControlToTab(MakeSlider(shadow::kOpacity, Own("The opacity of the shadow")), page);
    AddScalingControlToTab(MakeSizeSlider(shadow::kOverallBlur, Own("Amount of uniform blurring of the shadow"),
                                          SelectionScaler(shadow::kOverallBlur)),
                           page);
    perspectiveBlur = AddScalingControlToTab(
        MakeSizeSlider(shadow::kPerspectiveBlur, Own("Amount of increasing blur away from the base of the shadow"),
                       SelectionScaler(shadow::kPerspectiveBlur)),
        page);
    fadeOut =
        AddControlToTab(MakeSlider(shadow::kFadeOut,
                                   Own("Amount the opacity of the shadow decreases away from the base of the shadow")),
                        page);
    shadowColor = AddControlToTab(MakeColor(shadow::kShadowColor, Own("The color of the shadow")), page);
    reflect = AddControlToTab(
        MakeCheckbox(shadow::kReflect, Own("Render a reflection of the selection instead of a single shadow color")),
        page);
}

void ShadowUI::OnParameterChanged(int key, QVariant value)
{
    if (key == shadow::kInPreview) {
        // The control has already taken the value: ask it for the mode.
        if (!inPreview)
            return;
        const bool drop = inPreview->IsDropShadow();
        const bool reflecting = reflect && reflect->CheckBox()->isChecked();
        SetControlEnabled(perspectiveBlur, !drop);
        SetControlEnabled(fadeOut, !drop);
        SetControlEnabled(reflect, !drop);
        SetControlEnabled(shadowColor, drop || !reflecting);
    } else if (key == shadow::kReflect) {
        SetControlEnabled(shadowColor, !value.toBool());
    }
}

} // namespace didora

DIDORA_EFFECT_PANEL(ShadowUI, "lmsH")

#include "ShadowUI.moc"
