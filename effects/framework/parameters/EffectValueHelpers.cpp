/*
 * Writes an offset as text, with the bar that DirectionDistanceValue::FromString splits on.
 */
#include "effects/framework/parameters/EffectValueHelpers.h"

#include "effects/framework/parameters/ValueText.h"

#include <cmath>

namespace didora {

QString OffsetValue::ToString() const
{
    return GeneralNumberText(direction) + QLatin1Char('|') + distance.ToString();
}

} // namespace didora
