#pragma once
// A slider control of real values (ValueChanged carries a double): slider
// positions 0 to 1000 over the range, two decimals in the edit box.

#include "ui/controls/SliderControl.h"

namespace didora {

class DoubleSliderControl : public SliderControl {
    Q_OBJECT
public:
    /// Linear, default 0 (the minimum when 0 lies outside the range), step 0.01.
    DoubleSliderControl(int key, const QString& label, const QString& tooltip, double minimum, double maximum,
                        int labelWidth);
    DoubleSliderControl(int key, const QString& label, const QString& tooltip, double minimum, double maximum,
                        double curve, double defaultValue, double step, int labelWidth);
    ~DoubleSliderControl() override;
};

} // namespace didora
