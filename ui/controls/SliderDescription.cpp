/*
 * Turns one row of an effect's declaration into the description a slider is built from. The
 * numbers come from the row's panel entry for the given scaling mode, while the texts and label
 * width pass through from the caller unchanged.
 */
#include "ui/controls/SliderDescription.h"

#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterRegistry.h"

#include <stdexcept>
#include <string>

namespace didora {

SliderDescription::SliderDescription(const QString& label_, const QString& tooltip_, double minimum_, double maximum_,
                                     double curve_, double defaultValue_, double step_, bool isInteger_,
                                     int labelWidth_)
    : label(label_), tooltip(tooltip_), minimum(minimum_), maximum(maximum_), curve(curve_),
      defaultValue(defaultValue_), step(step_), isInteger(isInteger_), labelWidth(labelWidth_)
{
}

SliderDescription MakeSliderDescription(const EffectParameterDeclaration& row, const QString& label,
                                        const QString& tooltip, int labelWidth, int32_t scalingMode)
{
    const SliderSpec& spec = row.PanelFor(scalingMode);
    // Checked before the entry's numbers are read, so a mode without a slider ends in an exception
    // naming the parameter, not in a description built from an absent entry.
    if (!spec.present)
        throw std::invalid_argument(std::string("no slider declared for parameter ") + row.displayName);
    return SliderDescription(label, tooltip, spec.range.low, spec.range.high, spec.exponent, spec.initial, spec.step,
                             row.typeId == kTypeInt, labelWidth);
}

} // namespace didora
