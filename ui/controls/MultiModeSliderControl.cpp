/*
 * Holds a size as a number plus its scaling mode and shows it under that mode's description.
 * Pushed values, mode switches and restored defaults all pass through ShowInMode, which sets
 * range, mode and number together; the last two then emit the result through EmitValueChanged,
 * while a pushed value stays silent.
 */
#include "ui/controls/MultiModeSliderControl.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ValueText.h"
#include "ui/controls/SliderEditBox.h"

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

// Takes the map as an argument because the base class needs a description before the descriptions
// member is constructed.
SliderDescription PixelDescription(const std::map<int, SliderDescription>& descriptions)
{
    auto it = descriptions.find(kScalingModeFixed);
    return it != descriptions.end() ? it->second : SliderDescription();
}

MultiModeValue Size(int mode, double number)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = number;
    return v;
}

} // namespace

MultiModeSliderControl::MultiModeSliderControl(int key, const std::map<int, SliderDescription>& descriptions_,
                                               const boost::shared_ptr<SliderScaler>& scaler_)
    : SliderControl(key, PixelDescription(descriptions_)), value(Size(kScalingModeAdaptive, 50.0)),
      shownMode(kScalingModeFixed), descriptions(descriptions_), scaler(scaler_),
      fallbackDefault(Size(kScalingModeAdaptive, 50.0))
{
}

MultiModeSliderControl::~MultiModeSliderControl() = default;

QString MultiModeSliderControl::TextOf(const MultiModeValue& v)
{
    return GeneralNumberText(v.value) + QLatin1Char(' ') + QString::number(v.mode);
}

const SliderDescription& MultiModeSliderControl::DescriptionOf(int mode)
{
    return descriptions[mode];
}

std::pair<double, double> MultiModeSliderControl::ValueRange() const
{
    return {editBox->Bottom(), editBox->Top()};
}

void MultiModeSliderControl::ShowInMode(int mode, double number)
{
    // Has to come first: it sets the range that ValueRange reads from the edit box.
    ApplyDescription(DescriptionOf(mode));
    shownMode = mode;
    const auto [bottom, top] = ValueRange();
    // Without this test NaN would end up at the top, as it fails both comparisons below. With a
    // range of 0 to 100, 130 is shown as 100.
    if (std::isnan(number))
        number = bottom;
    value = Size(mode, number < bottom ? bottom : std::min(top, number));
    SetValue(value.value);
}

void MultiModeSliderControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    const MultiModeValue parsed = ParseMultiModeValue(val.toString());
    ShowInMode(parsed.mode, parsed.value);
}

void MultiModeSliderControl::OnScalingChanged(int new_scaling_mode)
{
    // Any other mode reads as adaptive, as a stored size text's does.
    if (new_scaling_mode != kScalingModeFixed)
        new_scaling_mode = kScalingModeAdaptive;
    // Without a scaler the number is carried over as it is and only the mode changes.
    double converted = scaler ? scaler->ConvertValue(value.value, value.mode, new_scaling_mode) : value.value;
    if (converted == value.value && new_scaling_mode == value.mode) {
        // Nothing to convert or report; the mode's description is still the
        // one to show.
        if (shownMode != new_scaling_mode)
            ShowInMode(new_scaling_mode, value.value);
        return;
    }
    // The number as the setting will hold it (six significant digits), so
    // that the box shows what a later undo or preset shows again.
    if (std::isfinite(converted))
        converted = GeneralNumberText(converted).toDouble();
    ShowInMode(new_scaling_mode, converted);
    EmitValueChanged(value.value);
}

// Keeps the current mode: the stored default may be in the other one, so it is converted from its
// own mode and then clamped.
void MultiModeSliderControl::setToDefault()
{
    const int mode = value.mode;
    const MultiModeValue stored = ParameterRegistry::Instance().Find(key)
                                      ? ParseMultiModeValue(ParameterDefault(key).toString())
                                      : fallbackDefault;
    const double converted = scaler ? scaler->ConvertValue(stored.value, stored.mode, mode) : stored.value;
    ShowInMode(mode, converted);
    EmitValueChanged(value.value);
}

void MultiModeSliderControl::EmitValueChanged(double v)
{
    // The mode is taken from value, so ShowInMode must have set it before a converted number is
    // emitted.
    value.value = v;
    emit ValueChanged(key, QVariant(TextOf(value)));
}

void MultiModeSliderControl::SetDefaultValue(const MultiModeValue& v)
{
    fallbackDefault = v;
}

} // namespace didora
