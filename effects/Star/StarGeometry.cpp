/*
 * Converts the star's placement between its text form, its fields and sizes in render pixels.
 * Parsing starts from the defaults and leaves values unclamped, so callers that need valid ranges
 * call Clamp or ClampSizes before using the pixel sizes. Both sizes share the same helpers and
 * differ only in their limits.
 */
#include "effects/Star/StarGeometry.h"

#include "effects/framework/parameters/SizeUnits.h"
#include "effects/framework/parameters/ValueText.h"

#include <QStringList>

#include <algorithm>

namespace didora::star {

namespace {

MultiModeValue Size(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v;
}

double NumberOrZero(const QString& text)
{
    double v = 0.0;
    return ParseFiniteNumber(text, v) ? v : 0.0;
}

// The mode picks the limits: for the radius, 0 adaptive becomes 1 percent and 2 fixed becomes 3
// pixels. With another mode the number has no known unit, so it is dropped for `otherwise`
// percent.
MultiModeValue ClampedSize(const MultiModeValue& v, double adaptiveLow, double fixedLow, double otherwise)
{
    if (v.mode == kScalingModeAdaptive)
        return Size(v.mode, std::clamp(v.value, adaptiveLow, 100.0));
    if (v.mode == kScalingModeFixed)
        return Size(v.mode, std::clamp(v.value, fixedLow, 5000.0));
    return Size(kScalingModeAdaptive, otherwise);
}

double SizePixels(const MultiModeValue& v, const Rect& reference, double scale)
{
    if (v.mode == kScalingModeAdaptive)
        return AdaptiveToPixels(reference, static_cast<float>(scale), 1.0f, v.value);
    // A fixed size of 100 at scale 2 covers 50 render pixels; scale must not be 0.
    return v.value / scale;
}

} // namespace

StarGeometry::StarGeometry() : offsetDistance(Size(kScalingModeAdaptive, 0.0)), radius(Size(kScalingModeAdaptive, 20.0))
{
}

StarGeometry::StarGeometry(const QString& text) : StarGeometry()
{
    FromString(text);
}

void StarGeometry::FromString(const QString& text)
{
    *this = StarGeometry();
    // Empty parts are kept so that a blank field holds its place and the later ones do not shift.
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        return;
    offsetAngle = NumberOrZero(parts[0]);
    offsetDistance = ParseMultiModeValue(parts[1]);
    rotation = NumberOrZero(parts[2]);
    radius = ParseMultiModeValue(parts[3]);
}

QString StarGeometry::ToString() const
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(GeneralNumberText(offsetAngle), offsetDistance.ToString(), GeneralNumberText(rotation), radius.ToString());
}

void StarGeometry::Clamp()
{
    // Angles are limited, not wrapped: 370 becomes 360, not 10.
    offsetAngle = std::clamp(offsetAngle, 0.0, 360.0);
    rotation = std::clamp(rotation, 0.0, 360.0);
    ClampSizes();
}

void StarGeometry::ClampSizes()
{
    offsetDistance = ClampedSize(offsetDistance, 0.0, 0.0, 0.0);
    radius = ClampedSize(radius, 1.0, 3.0, 50.0);
}

double StarGeometry::OffsetDistancePixels(const Rect& reference, double scale) const
{
    return SizePixels(offsetDistance, reference, scale);
}

double StarGeometry::RadiusPixels(const Rect& reference, double scale) const
{
    return SizePixels(radius, reference, scale);
}

QString StarGeometry::DefaultText()
{
    // The braces matter: with QString() this line would declare a function.
    StarGeometry g(QString{});
    g.offsetAngle = 0.0;
    g.offsetDistance = Size(kScalingModeAdaptive, 0.0);
    g.Clamp();
    g.radius = Size(kScalingModeAdaptive, 21.0);
    g.rotation = 18.0;
    g.Clamp();
    return g.ToString();
}

} // namespace didora::star
