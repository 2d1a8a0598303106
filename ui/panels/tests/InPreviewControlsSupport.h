#pragma once
// What the tests of the effects' in-preview controls share beside the
// in-preview test support: the effects the controls answer and the pieces of
// a Shadow value text.

#include "image/core/FourCC.h"

#include <QString>
#include <QStringList>

namespace didora::testing {

constexpr int32_t kExtrude = FourCC("lmeX");
constexpr int32_t kBacklight = FourCC("lmbL");
constexpr int32_t kLightning = FourCC("lmLi");
constexpr int32_t kMotionTrail = FourCC("lmmT");

/// A Shadow value text: the kind ("1" drop, "0" perspective), the eight drop
/// offsets and the eight perspective factors, each run joined by "|".
inline QString ShadowText(const QString& kind, const QString& offsets, const QString& factors)
{
    return kind + "|" + offsets + "|" + factors;
}

/// Eight drop offsets, x and y alternately, each followed by `unit` (" 1179869540").
inline QString ShadowOffsets(const QString& x, const QString& y, const QString& unit)
{
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << x + unit << y + unit;
    return parts.join('|');
}

} // namespace didora::testing
