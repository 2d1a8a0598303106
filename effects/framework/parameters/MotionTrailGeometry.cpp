/*
 * Writes the four values of a trail as bar-separated text and reads them back. Writing drops the
 * fraction of the direction, so 45.7 returns as 45, though the reader itself accepts fractions.
 */
#include "effects/framework/parameters/MotionTrailGeometry.h"

#include "effects/framework/parameters/ValueText.h"
#include "image/core/Numeric.h"

#include <QStringList>

#include <cmath>

namespace didora {

namespace {

double NumberOrZero(const QString& text)
{
    double v = 0.0;
    return ParseFiniteNumber(text, v) ? v : 0.0;
}

} // namespace

QString MotionTrailGeometry::ToString() const
{
    // Truncation toward zero; a direction beyond the int range saturates.
    const int32_t degrees = SaturatingToInt(std::trunc(direction));
    // One call with all four texts fills the markers in a single pass, so inserted text is not
    // searched for markers.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QString::number(degrees), length.ToString(), GeneralNumberText(middleAlong),
             GeneralNumberText(middleAcross));
}

MotionTrailGeometry MotionTrailGeometry::FromString(const QString& text)
{
    MotionTrailGeometry g;
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        return g;
    g.direction = NumberOrZero(parts[0]);
    g.length = ParseMultiModeValue(parts[1]);
    // With four parts present, an unreadable one gives 0 here, not the starting 0.5.
    g.middleAlong = NumberOrZero(parts[2]);
    g.middleAcross = NumberOrZero(parts[3]);
    return g;
}

} // namespace didora
