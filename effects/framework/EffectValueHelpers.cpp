/*
 * Joins a direction and a distance into one text, with a bar between them.
 */
#include "effects/framework/EffectValueHelpers.h"

#include "effects/framework/ValueText.h"

#include <cmath>

namespace didora {

QString OffsetValue::ToString() const
{
    return GeneralNumberText(direction) + QLatin1Char('|') + distance.ToString();
}

} // namespace didora
