/*
 * Packs the settings of a real-valued slider into one SliderDescription for SliderControl; the
 * class adds no behaviour of its own.
 */
#include "ui/controls/DoubleSliderControl.h"

namespace didora {

// Delegates to the longer constructor with curve 0.0, default 0.0 and step 0.01.
DoubleSliderControl::DoubleSliderControl(int key, const QString& label, const QString& tooltip, double minimum,
                                         double maximum, int labelWidth)
    : DoubleSliderControl(key, label, tooltip, minimum, maximum, 0.0, 0.0, 0.01, labelWidth)
{
}

DoubleSliderControl::DoubleSliderControl(int key, const QString& label, const QString& tooltip, double minimum,
                                         double maximum, double curve, double defaultValue, double step, int labelWidth)
    : SliderControl(key,
                    SliderDescription(label, tooltip, minimum, maximum, curve, defaultValue, step, false, labelWidth))
{
}

DoubleSliderControl::~DoubleSliderControl() = default;

} // namespace didora
