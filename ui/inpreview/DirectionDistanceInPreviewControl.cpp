/*
 * Builds a panel with a direction dial above a two-mode distance slider and connects it to the
 * window and to the derived control. User edits travel from the widgets through signals to virtual
 * slots, and values travel back through ShowInPanel. The static range helpers touch neither
 * widget, so a derived control can bring a value into range on its own.
 */
#include "ui/inpreview/DirectionDistanceInPreviewControl.h"

#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderDescription.h"
#include "ui/controls/WindowServices.h"

#include <QVBoxLayout>

#include <boost/make_shared.hpp>

#include <cmath>
#include <map>

namespace didora {

namespace {

const ValueRange kDirectionRange(0.0, 360.0);

} // namespace

DirectionDistanceInPreviewControl::DirectionDistanceInPreviewControl(WindowServices* o, int key, int effectCode,
                                                                     int directionKey_, int distanceKey_,
                                                                     const PanelTexts& texts, const ValueRange& pixels,
                                                                     const ValueRange& percent)
    : InPreviewHandleControl(o, key, effectCode), owner(o), directionKey(directionKey_), distanceKey(distanceKey_)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    rotation = new RotationControl(directionKey, texts.direction, texts.directionTooltip, false);
    std::map<int, SliderDescription> descriptions;
    descriptions[kScalingModeFixed] =
        SliderDescription(texts.fixed, texts.fixedTooltip, pixels.low, pixels.high, 0.8, 800, 1, false, 0);
    descriptions[kScalingModeAdaptive] =
        SliderDescription(texts.adaptive, texts.adaptiveTooltip, percent.low, percent.high, 0, 0, 1, false, 0);
    distanceSlider =
        new MultiModeSliderControl(distanceKey, descriptions, boost::make_shared<ModeBasedSliderScaler>(distanceKey));
    layout->addWidget(rotation);
    layout->addWidget(distanceSlider);
    // setLayout makes this control the Qt parent of both widgets, so they are deleted with it and
    // the destructor has nothing to free.
    setLayout(layout);

    if (owner)
        connect(owner, &WindowServices::ScalingModeChanged, distanceSlider, &MultiModeSliderControl::OnScalingChanged);
    // OnDistanceChanged and OnRotationChanged are pure virtual here and reach the derived
    // override, so nothing may make the widgets emit before the derived constructor has taken
    // over.
    connect(distanceSlider, &MultiModeSliderControl::ValueChanged, this,
            &DirectionDistanceInPreviewControl::OnDistanceChanged);
    connect(distanceSlider, &MultiModeSliderControl::AddUndoStep, this, &DirectionDistanceInPreviewControl::OnUndoStep);
    connect(rotation, &RotationControl::ValueChanged, this, &DirectionDistanceInPreviewControl::OnRotationChanged);
}

DirectionDistanceInPreviewControl::~DirectionDistanceInPreviewControl() = default;

// fmod keeps the sign, so -450 reaches the dial as -90, while 360 reaches it as 0.
void DirectionDistanceInPreviewControl::ShowInPanel(double direction, const MultiModeValue& distance)
{
    // The dial shows whole degrees modulo 360; any finite angle gives the
    // same dial position as its remainder.
    rotation->SetValueWithKey(directionKey, std::fmod(direction, 360.0));
    distanceSlider->SetValueWithKey(distanceKey, distance.ToString());
}

double DirectionDistanceInPreviewControl::KeepDirection(double degrees)
{
    // Clamping does not wrap as the dial does: 370 becomes 360 and -10 becomes 0.
    return kDirectionRange.Clamp(degrees);
}

// Both values are changed in place. The percent range comes before the pixel range, the reverse of
// the constructor's order, and swapped arguments still compile.
void DirectionDistanceInPreviewControl::KeepToRanges(double& direction, MultiModeValue& distance,
                                                     const ValueRange& percent, const ValueRange& pixels)
{
    direction = KeepDirection(direction);
    if (distance.mode == kScalingModeAdaptive) {
        distance.value = percent.Clamp(distance.value);
    } else if (distance.mode == kScalingModeFixed) {
        distance.value = pixels.Clamp(distance.value);
    } else {
        // A number in an unknown mode has no range to be clamped to, so both fields are replaced:
        // 250 in such a mode becomes adaptive 0.
        distance.mode = kScalingModeAdaptive;
        distance.value = 0.0;
    }
}

} // namespace didora
