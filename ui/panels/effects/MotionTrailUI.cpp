// The Motion Trail panel: one page with the trail's in-preview control (its
// direction dial and length slider on the page, the trail's handles over the
// preview) and four sliders. The sides can be compressed only while the
// trail tapers.

#include "effects/MotionTrail/MotionTrailParameters.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/MotionTrailInPreviewControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kTaper = motiontrail::kTaper;

QString Own(const char* text)
{
    return QCoreApplication::translate("MotionTrailUI", text);
}

} // namespace

class MotionTrailUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    SliderControl* compressSides = nullptr;
};

void MotionTrailUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddInPreviewControl(new MotionTrailInPreviewControl(Services(), motiontrail::kGeometry), page);
    AddControlToTab(MakeSlider(kTaper, Own("Amount the trail shrinks at the far end")), page);
    compressSides = AddControlToTab(
        MakeSlider(motiontrail::kCompressSides, Own("Amount the sides of the trail curve inward")), page);
    AddControlToTab(MakeSlider(motiontrail::kOpacity, Own("Controls how solid the trail appears")), page);
    AddControlToTab(
        MakeSlider(motiontrail::kMaskSelection, QObject::tr("Prevents the effect from appearing inside the selection")),
        page);
}

void MotionTrailUI::OnParameterChanged(int key, QVariant value)
{
    if (key == kTaper && compressSides)
        compressSides->setEnabled(value.toInt() != 0);
}

} // namespace didora

DIDORA_EFFECT_PANEL(MotionTrailUI, "lmmT")

#include "MotionTrailUI.moc"
