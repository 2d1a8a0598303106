/*
 * Both constructors only fill in a SliderDescription for SliderControl, with a step of 1.0; the
 * shorter one passes 0.0 for the curve and the default value, and the slider's behaviour comes
 * from the base class.
 */
#include "ui/controls/IntSliderControl.h"

namespace didora {

IntSliderControl::IntSliderControl(int key, const QString& label, const QString& tooltip, int minimum, int maximum,
                                   int labelWidth)
    : IntSliderControl(key, label, tooltip, minimum, maximum, 0.0, 0.0, labelWidth)
{
}

IntSliderControl::IntSliderControl(int key, const QString& label, const QString& tooltip, int minimum, int maximum,
                                   double curve, double defaultValue, int labelWidth)
    : SliderControl(key,
                    SliderDescription(label, tooltip, minimum, maximum, curve, defaultValue, 1.0, true, labelWidth))
{
}

IntSliderControl::~IntSliderControl() = default;

} // namespace didora
