/*
 * Converts the ends of the main arc between their stored text, their size values and image pixels.
 * FromString and ToString work on the same four fields in the same order, so a text written by one
 * is read back by the other. LightningPointToPixels turns one x and y pair into a point and passes
 * each coordinate through KeptNearReference last, after the reference's corner is added.
 */
#include "effects/Lightning/LightningEndpoints.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace didora::lightning {

namespace {

constexpr int32_t kEndpointsKey = FourCC("LIip");

MultiModeValue Adaptive(double v)
{
    MultiModeValue m;
    m.mode = kScalingModeAdaptive;
    m.value = v;
    return m;
}

} // namespace

LightningEndpoints::LightningEndpoints()
    : startX(Adaptive(50.0)), startY(Adaptive(50.0)), endX(Adaptive(50.0)), endY(Adaptive(50.0)),
      xScaler(kEndpointsKey, 0), yScaler(kEndpointsKey, 1)
{
}

QString LightningEndpoints::ToString() const
{
    return QStringLiteral("%1|%2|%3|%4").arg(startX.ToString(), startY.ToString(), endX.ToString(), endY.ToString());
}

void LightningEndpoints::FromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 4) {
        startX = Adaptive(0.0);
        startY = Adaptive(0.0);
        endX = Adaptive(100.0);
        endY = Adaptive(100.0);
        return;
    }
    startX = ParseMultiModeValue(parts[0]);
    startY = ParseMultiModeValue(parts[1]);
    endX = ParseMultiModeValue(parts[2]);
    endY = ParseMultiModeValue(parts[3]);
}

// With low 10 and length 100 the range is -90 to 210, so 1e300 becomes 210.
double KeptNearReference(double v, double low, double length)
{
    const double from = low - length;
    const double to = low + 2.0 * length;
    // Written as a negated >= because comparisons with NaN are false: a plain v < from would let
    // NaN through.
    if (!(v >= from))
        return from;
    return v > to ? to : v;
}

DoublePoint LightningPointToPixels(const MultiModeValue& x, const MultiModeValue& y, const Rect& reference,
                                   double scale)
{
    const double width = reference.Width();
    const double height = reference.Height();
    double px;
    double py;
    if (x.mode == kScalingModeAdaptive) {
        const float factor = AdaptiveScaleFactor(kEndpointsKey);
        px = PercentOfLengthToPixels(static_cast<float>(width), static_cast<float>(scale), factor, x.value);
        py = PercentOfLengthToPixels(static_cast<float>(height), static_cast<float>(scale), factor, y.value);
    } else {
        px = x.value / scale;
        py = y.value / scale;
    }
    const double left = reference.left;
    const double top = reference.top;
    // A side of at least 1 keeps the range from collapsing to a single value when the reference is
    // empty.
    return DoublePoint(KeptNearReference(px + left, left, std::max(width, 1.0)),
                       KeptNearReference(py + top, top, std::max(height, 1.0)));
}

} // namespace didora::lightning
