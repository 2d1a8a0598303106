#pragma once
// A size that follows the scaling mode: pixels ('FSfx') or percent of the
// reference rectangle's diagonal times the parameter's adaptive factor
// ('FSad'). Parameter maps hold it as text: the number in general format with
// six significant digits, one blank, the mode code as a signed decimal integer
// ("50 1179869540" is 50 percent, "12.5 1179870840" is 12.5 pixels).

#include "effects/framework/parameters/FrameworkCodes.h"
#include "image/core/FourCC.h"

#include <QString>

#include <cstdint>

namespace didora {

struct MultiModeValue {
    int32_t mode = kScalingModeAdaptive;
    double value = 0.0;

    /// 'FSad' 0.
    MultiModeValue() = default;
    /// Bounded: 0..100 in 'FSad', 0..5000 in 'FSfx'; any other mode becomes
    /// 'FSad' 0, and so does a NaN value.
    MultiModeValue(int32_t scalingMode, double number);

    /// The size-value text.
    QString ToString() const;

    bool operator==(const MultiModeValue& o) const { return mode == o.mode && value == o.value; }
    bool operator!=(const MultiModeValue& o) const { return !(*this == o); }
};

/// Reads a size-value text. The text is split at every single blank (empty
/// parts kept); anything but exactly two parts gives 'FSad' 50. The number is
/// read in the C locale (0 when it is no finite number), the mode as a decimal
/// integer; a mode other than 'FSad' and 'FSfx' becomes 'FSad' and the number
/// stays. Nothing is bounded here. Never fails.
void ParseMultiModeValue(MultiModeValue& out, const QString& text);
MultiModeValue ParseMultiModeValue(const QString& text);

} // namespace didora
