/*
 * Parses a direction-and-distance text by splitting it at the bars and giving each of the first
 * two parts to its own reader.
 */
#include "effects/framework/parameters/DirectionDistanceValue.h"

#include "effects/framework/parameters/ValueText.h"

#include <QStringList>

namespace didora {

void DirectionDistanceValue::FromString(const QString& text)
{
    // Reset first, so a reused object keeps nothing of its former value on the early return.
    angle = 0.0;
    distance = MultiModeValue(kScalingModeAdaptive, 1.0);

    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 2)
        return;
    double parsed = 0.0;
    angle = ParseFiniteNumber(parts.at(0), parsed) ? parsed : 0.0;
    distance = ParseMultiModeValue(parts.at(1));
}

} // namespace didora
