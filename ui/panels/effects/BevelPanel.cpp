/*
 * Builds the bevel controls for the panels derived from it and reacts when the surface or
 * placement changes. AddShapeControls creates the width scaler and AddSurfaceControls remembers
 * the three bump controls; OnParameterChanged then works on exactly those objects. A derived panel
 * therefore calls both while creating its controls, and an override of OnParameterChanged has to
 * call this one to keep the reactions.
 */
#include "ui/panels/effects/BevelPanel.h"

#include "effects/Bevel/BevelParameters.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "surfaces/BevelSettings.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>

namespace didora {

namespace {

// The context is the shared class, not the derived panel, so Bevel and Chrome show the same
// translations for these controls.
QString Own(const char* text)
{
    return QCoreApplication::translate("BevelPanel", text);
}

} // namespace

void BevelPanel::AddShapeControls(TabWidget* page, ControlBinding binding)
{
    // The scaler has to exist before the slider is made, because the slider receives it on the
    // next line. Keeping the same object here lets a later change of placement reach the slider's
    // scaling.
    widthScaler.reset(new DistanceTransFormSliderScaler(bevel::kWidth));
    AddScalingControlToTab(MakeSizeSlider(bevel::kWidth, Own("Width of the bevel at the selection edge"), widthScaler),
                           page, binding);
    AddControlToTab(MakeSlider(bevel::kHeight, Own("Amount the selection appears to swell out of the screen")), page,
                    binding);
    AddControlToTab(MakeSlider(bevel::kSmoothness, Own("Smoothes away wrinkles and ridges")), page, binding);
    AddControlToTab(MakeSlider(bevel::kRoundCorners, Own("Rounds the corners of the original selection or object")),
                    page, binding);
    AddControlToTab(MakeRadioGroup(bevel::kPlacement, Own("Draws bevel inside or outside the selection edge"), 2, 1,
                                   {{QObject::tr("Inside Selection"), Own("Draws bevel inside selection edge")},
                                    {QObject::tr("Outside Selection"), Own("Draws bevel outside selection edge")}}),
                    page, binding);
}

void BevelPanel::AddSurfaceControls(TabWidget* page, ControlBinding binding, int32_t seedCode)
{
    AddControlToTab(MakeList(bevel::kSurface, Own("Specified the type of bumpy texture to add to the surface"),
                             {QObject::tr("None"), QObject::tr("Pits"), QObject::tr("Lumps"), QObject::tr("Rough")}),
                    page, binding);
    // The add call hands back the control, so it can be added and remembered in one step.
    bumpDepth = AddControlToTab(MakeSlider(bevel::kBumpDepth, Own("Depth of the surface bumps")), page, binding);
    bumpSpacing = AddScalingControlToTab(MakeSizeSlider(bevel::kBumpSpacing, Own("Spacing between the surface bumps")),
                                         page, binding);
    // The seed's code comes from the caller because Bevel and Chrome each pass their own constant.
    // Its binding stays Beside even when the other controls use Replace.
    randomSeed = AddControlToTab(new RandomSeedControl(seedCode), page, ControlBinding::Beside);
}

void BevelPanel::OnParameterChanged(int key, QVariant value)
{
    if (key == bevel::kSurface) {
        // "None" gives false and disables depth, spacing and seed; Pits, Lumps or Rough gives true
        // and enables all three.
        const bool bumps = VariantToInt(value) != BevelSurfaceNone;
        for (ParameterControl* control : {bumpDepth.data(), bumpSpacing.data(), randomSeed.data()})
            SetControlEnabled(control, bumps);
    } else if (key == bevel::kPlacement) {
        // The scaler is null until AddShapeControls has run, so a placement change before that is
        // skipped. Afterwards inside sets the flag to true and any other placement to false.
        if (widthScaler)
            widthScaler->SetTypeFlag(VariantToInt(value) == BevelPlacementInside);
    }
}

} // namespace didora
