#include "effects/framework/EffectValueHelpers.h"

#include "effects/framework/ParameterRegistry.h"
#include "effects/framework/ValueText.h"

#include <algorithm>
#include <cmath>

namespace didora {

QString OffsetValue::ToString() const
{
    return GeneralNumberText(direction) + QLatin1Char('|') + distance.ToString();
}

Vector2<double>& Normalize(Vector2<double>& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length < 1e-10) {
        v.x = 1.0;
        v.y = 0.0;
        return v;
    }
    v.x /= length;
    v.y /= length;
    return v;
}

MultiModeValue BoundedSizeValue(const ParameterMap& parameters, int32_t code, double adaptiveLow,
                                double adaptiveHigh, double fixedLow, double fixedHigh)
{
    MultiModeValue v = ParseMultiModeValue(ParameterValueAsString(parameters, code));
    const bool fixed = v.mode == kScalingModeFixed;
    const double low = fixed ? fixedLow : adaptiveLow;
    const double high = fixed ? fixedHigh : adaptiveHigh;
    if (!(v.value >= low))
        v.value = low;
    else if (v.value > high)
        v.value = high;
    return v;
}

void RegisterParameterTable(const std::vector<EffectParameterDeclaration>& table, int32_t effectCode)
{
    for (const EffectParameterDeclaration& row : table)
        RegisterParameter(row.code, row.typeId, row.defaultValue, QString::fromLatin1(row.displayName), effectCode,
                          true);
}

MultiModeValue SizeValueInPanelRange(const ParameterMap& parameters, int32_t code, const PanelSizeRange& range)
{
    MultiModeValue v = ParseMultiModeValue(ParameterValueAsString(parameters, code));
    const bool adaptive = v.mode == kScalingModeAdaptive;
    const double low = adaptive ? range.adaptiveLow : range.fixedLow;
    const double high = adaptive ? range.adaptiveHigh : range.fixedHigh;
    v.value = std::isfinite(v.value) ? std::clamp(v.value, low, high) : low;
    return v;
}

} // namespace didora
