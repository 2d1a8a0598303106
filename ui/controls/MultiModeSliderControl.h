#pragma once
// The slider control of a size: pixels ('FSfx') or percent of a reference
// length taken from the image ('FSad'). Its parameter value is the size text
// ("12.5 1179870840"); it keeps one description per mode (label, range,
// curve, default and step differ between pixels and percent) and converts
// the current number through a SliderScaler when the window switches the
// scaling mode (OnScalingChanged, connected by
// WindowServices::AddScalingControlToTab). The window names the mode each
// time it applies a setting, changed or not: the control then shows that
// mode's description even where its number needs no conversion (as right
// after construction, when the pixel description stands beside an adaptive
// value).
//
// A mode without a description gets SliderDescription's default (0 to 100,
// integer). Numbers are clamped to the current mode's range whenever a value
// is pushed in, the mode switches or the default is restored. A mode switch
// emits the converted text once, without an undo step (that belongs to the
// scaling-mode group that caused it). The default is carried over into the
// mode the control is in and emitted exactly.
//
// UI thread only.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/SliderScaler.h"
#include "ui/controls/SliderControl.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <utility>

namespace didora {

class MultiModeSliderControl : public SliderControl {
    Q_OBJECT
public:
    /// Built with the pixel description, whatever mode the value is in; the
    /// value is {'FSad', 50} until the window pushes one.
    MultiModeSliderControl(int key, const std::map<int, SliderDescription>& descriptions,
                           const boost::shared_ptr<SliderScaler>& scaler);
    ~MultiModeSliderControl() override;

    /// ValueChanged(key, size text) with the number v, not rounded.
    void EmitValueChanged(double v) override;

    MultiModeValue Value() const { return value; }
    /// The converter between the modes, shared with whoever made the slider.
    const boost::shared_ptr<SliderScaler>& Scaler() const { return scaler; }
    /// What setToDefault restores when the registry does not know the key.
    void SetDefaultValue(const MultiModeValue& v);
    /// The bottom and top of the edit box's validator.
    std::pair<double, double> ValueRange() const;

    /// The size text of a value: the number with six significant digits, a
    /// blank and the mode code ("50 1179869540").
    static QString TextOf(const MultiModeValue& v);

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    virtual void OnScalingChanged(int new_scaling_mode);
    void setToDefault() override;

private:
    /// The description of a mode, entered as the default one when missing.
    const SliderDescription& DescriptionOf(int mode);
    /// Applies the mode's description and shows the number clamped to it.
    void ShowInMode(int mode, double number);

    MultiModeValue value;
    /// The mode whose description is applied.
    int shownMode;
    std::map<int, SliderDescription> descriptions;
    boost::shared_ptr<SliderScaler> scaler;
    MultiModeValue fallbackDefault;
};

} // namespace didora
