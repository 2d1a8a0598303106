#include "effects/framework/parameters/ValueText.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace didora {

QString GeneralNumberText(double value)
{
    return QString::number(value, 'g', 6);
}

QString ShortestNumberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool ParseFiniteNumber(const QString& text, double& out)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

int32_t ClampToInt32(double integral)
{
    if (std::isnan(integral))
        return 0;
    if (integral >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (integral <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(integral);
}

const QString& ReflectionMapSeparator()
{
    static const QString separator = QStringLiteral("*^*");
    return separator;
}

} // namespace didora
