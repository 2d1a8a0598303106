/*
 * Converts a bevel's cross-section between its text form and a plain value, and computes the
 * heights of the built-in curves. ToString and FromString mirror each other token by token;
 * reading starts from a cleared profile, so whatever the text lacks keeps its cleared value. Older
 * settings spread the same data over three keys, which are seeded before such a setting is read
 * and then merged into one text. Fitting a custom curve is left to BevelProfileCurve, used here
 * only to produce the default text.
 */
#include "surfaces/BevelProfile.h"

#include "effects/framework/parameters/ValueText.h"
#include "surfaces/BevelProfileCurve.h"

#include <QStringList>

#include <cfloat>
#include <cmath>

namespace didora {

namespace {

const QString& CustomCurveTag()
{
    static const QString tag = QStringLiteral("CustomCurve:");
    return tag;
}

// Text that is no whole decimal number gives 0, and so does one beyond the int range, such as
// "99999999999"; unlike FloatOrZero, this does not saturate.
int32_t IntOrZero(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

/// A number token as float: 0 when it is no number; values beyond the float
/// range saturate at its ends.
float FloatOrZero(const QString& text)
{
    double d = 0.0;
    if (!ParseFiniteNumber(text, d))
        return 0.0f;
    // Converting a double outside the float range is undefined in C++, so the limits come before
    // the cast: 1e39 becomes FLT_MAX.
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(d);
}

} // namespace

QString BuiltinCurveDisplayName(int32_t builtinCurve)
{
    switch (builtinCurve) {
    case BuiltinCurveTypeButton:
        return QStringLiteral("Button");
    case BuiltinCurveTypeFlat:
        return QStringLiteral("Flat");
    case BuiltinCurveTypeConcave:
        return QStringLiteral("Concave");
    case BuiltinCurveTypeFlatCarve:
        return QStringLiteral("Flat Carve");
    case BuiltinCurveTypeRoundedCarve:
        return QStringLiteral("Rounded Carve");
    case BuiltinCurveTypeRoundedPeak:
        return QStringLiteral("Rounded Peak");
    case BuiltinCurveTypeRoundedGroove:
        return QStringLiteral("Rounded Groove");
    case BuiltinCurveTypeSharpPeak:
        return QStringLiteral("Sharp Peak");
    case BuiltinCurveTypeSharpGroove:
        return QStringLiteral("Sharp Groove");
    case BuiltinCurveTypeDoubleRounded:
        return QStringLiteral("Double Rounded");
    case BuiltinCurveTypeRolling:
        return QStringLiteral("Rolling Slope");
    default:
        return QString();
    }
}

float EvaluateBuiltinCurve(int32_t builtinCurve, float x)
{
    // Every comparison with NaN is false, so this form sends NaN to 0. The clamp also keeps 1 - t
    // * t from going negative under the square roots.
    const float t = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    // The thirds are these float values, as the curve has always used them.
    const float oneThird = 0.33333334f;
    const float twoThirds = 0.6666667f;
    switch (builtinCurve) {
    case BuiltinCurveTypeButton:
        return std::sqrt(1.0f - t * t);
    case BuiltinCurveTypeConcave:
        return (1.0f - t) * (1.0f - t);
    case BuiltinCurveTypeFlatCarve:
        return t;
    case BuiltinCurveTypeRoundedCarve:
        return 1.0f - std::sqrt(1.0f - t * t);
    case BuiltinCurveTypeRoundedPeak: {
        const float u = 2.0f * t - 1.0f;
        return 1.0f - u * u;
    }
    case BuiltinCurveTypeRoundedGroove: {
        const float u = 2.0f * t - 1.0f;
        return u * u;
    }
    case BuiltinCurveTypeSharpPeak:
        return t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
    case BuiltinCurveTypeSharpGroove:
        return t < 0.5f ? 1.0f - 2.0f * t : 2.0f * t - 1.0f;
    // The halves meet at 0.5: the first ends at 1 - 2 * 0.25, the second starts there and falls to
    // 0 at t = 1.
    case BuiltinCurveTypeDoubleRounded: {
        if (t < 0.5f)
            return 1.0f - 2.0f * t * t;
        const float u = t - 0.5f;
        return 0.5f - 2.0f * u * u;
    }
    // The pieces join without a step: at one third both sides give 2/3, at two thirds both give
    // 1/3, and at t = 1 the last reaches 0.
    case BuiltinCurveTypeRolling: {
        if (t < oneThird)
            return 1.0f - 3.0f * t * t;
        const float u = t - twoThirds;
        if (t < twoThirds)
            return oneThird + 3.0f * u * u;
        return oneThird - 3.0f * u * u;
    }
    case BuiltinCurveTypeFlat:
    default:
        return 1.0f - t;
    }
}

void BevelProfile::Clear()
{
    for (BevelProfilePoint& p : points)
        p = BevelProfilePoint();
    count = 0;
    curveType = CurveTypeBuiltin;
    builtinCurve = BuiltinCurveTypeButton;
}

QString BevelProfile::ToString() const
{
    // count is a public field that may hold anything, so it is limited here to keep the loop
    // inside the array.
    const int32_t n = count < 0 ? 0 : (count > kMaxPoints ? kMaxPoints : count);
    QString text = QStringLiteral("%1 %2").arg(CustomCurveTag()).arg(n);
    for (int32_t i = 0; i < n; ++i) {
        const BevelProfilePoint& p = points[i];
        text += QStringLiteral(" %1 %2 %3")
                    .arg(GeneralNumberText(static_cast<double>(p.x)), GeneralNumberText(static_cast<double>(p.y)),
                         p.sharp ? QStringLiteral("1") : QStringLiteral("0"));
    }
    text += QStringLiteral(" %1 %2").arg(curveType).arg(builtinCurve);
    return text;
}

void BevelProfile::FromString(const QString& text)
{
    Clear();
    // Empty parts are kept because tokens are found by position: a doubled space makes an empty
    // token that shifts all those after it.
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (tokens.isEmpty() || tokens.at(0) != CustomCurveTag())
        return;
    // 64-bit, because 3 * announced + 4 overflows an int for a large announced count: 2147483647
    // gives 6442450945.
    const int64_t size = tokens.size();
    const int64_t announced = size >= 2 ? IntOrZero(tokens.at(1)) : 0;

    // Only whole triples that the text holds, and never more than 25.
    const int64_t available = size >= 2 ? (size - 2) / 3 : 0;
    int64_t n = announced < 0 ? 0 : announced;
    if (n > available)
        n = available;
    if (n > kMaxPoints)
        n = kMaxPoints;
    count = static_cast<int32_t>(n);
    // n is at most (size - 2) / 3, so the last index used, 3n + 1, is still within the tokens.
    for (int32_t i = 0; i < count; ++i) {
        BevelProfilePoint& p = points[i];
        p.x = FloatOrZero(tokens.at(3 * i + 2));
        p.y = FloatOrZero(tokens.at(3 * i + 3));
        p.sharp = IntOrZero(tokens.at(3 * i + 4)) != 0;
    }

    // The codes follow the announced points, not the ones kept. With 30 announced and present, 25
    // are stored, but the codes are tokens 92 and 93.
    if (announced >= 0 && size >= 3 * announced + 4) {
        curveType = IntOrZero(tokens.at(static_cast<int>(3 * announced + 2)));
        builtinCurve = IntOrZero(tokens.at(static_cast<int>(3 * announced + 3)));
    }
}

void ReadBevelShapeParameters(const ParameterMap& map, BevelProfile& profile)
{
    // Must come first: FromString clears the profile and may set both codes, which the separate
    // keys then replace.
    profile.FromString(ParameterValueAsString(map, FourCC("BEcc")));
    profile.curveType = ParameterValueAsInt(map, FourCC("BEct"));
    profile.builtinCurve = ParameterValueAsInt(map, FourCC("BEbt"));
}

void SeedLegacyBevelShapeKeys(ParameterMap& map)
{
    SetParameterValue(map, FourCC("BEcc"), QString());
    SetParameterValue(map, FourCC("BEct"), 0);
    SetParameterValue(map, FourCC("BEbt"), 0);
}

QString LegacyBevelProfileText(const ParameterMap& map)
{
    BevelProfile profile;
    ReadBevelShapeParameters(map, profile);
    return profile.ToString();
}

QString DefaultBevelProfileText()
{
    BevelProfile profile;
    BevelProfileCurve().ToProfile(profile);
    return profile.ToString();
}

} // namespace didora
