/*
 * Converts a size between its two fields and the text that parameter maps hold; the constructor
 * bounds the number, while parsing assigns the fields directly and leaves bounding to callers such
 * as ClampedSizeValue.
 */
#include "effects/framework/parameters/MultiModeValue.h"

#include "effects/framework/parameters/ValueText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace didora {

MultiModeValue::MultiModeValue(int32_t scalingMode, double number)
{
    // NaN has to be caught before std::clamp, whose comparisons cannot place it. Infinity may
    // pass: in 'FSfx' it ends at 5000.
    if (std::isnan(number)) {
        mode = kScalingModeAdaptive;
        value = 0.0;
    } else if (scalingMode == kScalingModeAdaptive) {
        mode = scalingMode;
        value = std::clamp(number, 0.0, 100.0);
    } else if (scalingMode == kScalingModeFixed) {
        mode = scalingMode;
        value = std::clamp(number, 0.0, 5000.0);
    } else {
        mode = kScalingModeAdaptive;
        value = 0.0;
    }
}

QString MultiModeValue::ToString() const
{
    return GeneralNumberText(value) + QLatin1Char(' ') + QString::number(mode);
}

void ParseMultiModeValue(MultiModeValue& out, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 2) {
        out.mode = kScalingModeAdaptive;
        out.value = 50.0;
        return;
    }
    double number = 0.0;
    if (!ParseFiniteNumber(parts[0], number))
        number = 0.0;
    bool ok = false;
    int code = parts[1].toInt(&ok, 10);
    if (!ok)
        code = 0;
    // An unreadable code was set to 0 above, which matches neither mode, so "12.5 x" ends as 12.5
    // percent.
    out.mode = (code == kScalingModeAdaptive || code == kScalingModeFixed) ? code : kScalingModeAdaptive;
    out.value = number;
}

MultiModeValue ParseMultiModeValue(const QString& text)
{
    MultiModeValue v;
    ParseMultiModeValue(v, text);
    return v;
}

} // namespace didora
