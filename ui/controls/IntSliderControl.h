#pragma once
// A slider control of integer values (ValueChanged carries an int).

#include "ui/controls/SliderControl.h"

namespace didora {

class IntSliderControl : public SliderControl {
    Q_OBJECT
public:
    /// Linear, default 0 (the minimum when 0 lies outside the range), step 1.
    IntSliderControl(int key, const QString& label, const QString& tooltip, int minimum, int maximum, int labelWidth);
    /// Step 1.
    IntSliderControl(int key, const QString& label, const QString& tooltip, int minimum, int maximum, double curve,
                     double defaultValue, int labelWidth);
    ~IntSliderControl() override;
};

} // namespace didora
