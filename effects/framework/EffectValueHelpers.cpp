#include "effects/framework/EffectValueHelpers.h"

#include "effects/framework/ValueText.h"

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

} // namespace didora
