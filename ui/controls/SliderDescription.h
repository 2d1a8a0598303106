#pragma once
// The description of one slider: its texts, range, curve, default, edit-box
// step and integer flag. Slider controls, each mode of a size slider and the
// in-preview distance sliders are built from one.
//
// Panels never write numbers: MakeSliderDescription takes range, curve,
// default and step from the effect's declaration row, and the panel adds only
// its texts and the label width.

#include "effects/framework/parameters/MultiModeValue.h"

#include <QString>

#include <cstdint>

namespace didora {

struct EffectParameterDeclaration;

struct SliderDescription {
    QString label;
    QString tooltip; ///< shown on the control and its edit box
    double minimum = 0.0;
    double maximum = 100.0;
    /// 0 for a linear slider; in (0, 1] the fraction of the slider's travel
    /// at which the default value sits. Other values count as 0.
    double curve = 0.0;
    double defaultValue = 0.0;
    double step = 1.0; ///< the edit box's arrow-key step
    bool isInteger = true;
    /// 0 puts the label above the slider; a positive width puts it, right
    /// aligned, at the slider's left with exactly that width.
    int labelWidth = 0;

    /// Empty texts, 0 to 100, linear, default 0, step 1, integer, label above.
    SliderDescription() = default;
    SliderDescription(const QString& label, const QString& tooltip, double minimum, double maximum, double curve,
                      double defaultValue, double step, bool isInteger, int labelWidth);
};

/// The one way from a declaration row to a slider: minimum and maximum from
/// the row's panel slider for `scalingMode` (EffectParameterDeclaration::
/// PanelFor: the pixel slider of a size value for 'FSfx', its percent slider
/// otherwise), the curve from its exponent, the default from its starting
/// value, the step from its step; integer when the row's type is int. Throws
/// std::invalid_argument when the row has no slider for that mode.
SliderDescription MakeSliderDescription(const EffectParameterDeclaration& row, const QString& label,
                                        const QString& tooltip, int labelWidth,
                                        int32_t scalingMode = kScalingModeAdaptive);

} // namespace didora
