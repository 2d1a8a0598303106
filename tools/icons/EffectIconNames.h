#pragma once
// The names of the pictures drawn from the render side at build time
// (DrawEffectIcons.cpp), shared by the generator that writes them and the
// controls that show them (EffectIconResources.h registers them):
//   ":/icons/filter_icons/<effect name without blanks>.png"  50 x 50, each
//       effect's registered default rendered on one synthetic picture;
//   ":/bevel_curves/<picture name>.png" and "<picture name>-disabled.png"
//       (with "@2x" forms)  32 x 32, each built-in bevel profile drawn from
//       its height formula, for enabled and disabled lists.

#include "image/core/FourCC.h"

#include <QString>

#include <array>
#include <cstdint>

namespace didora {

/// Edge of an effect icon in pixels.
constexpr int kEffectIconEdge = 50;
/// Edge of a bevel curve picture in logical pixels.
constexpr int kBevelCurveIconEdge = 32;

/// The file name (without ".png") of an effect's icon: its untranslated
/// display name without blanks ("Animal Fur" gives "AnimalFur").
inline QString EffectIconFileName(const QString& displayName)
{
    QString name = displayName;
    name.remove(QLatin1Char(' '));
    return name;
}

/// ":/icons/filter_icons/<EffectIconFileName>.png".
inline QString EffectIconResourcePath(const QString& displayName)
{
    return QStringLiteral(":/icons/filter_icons/") + EffectIconFileName(displayName) + QStringLiteral(".png");
}

struct BevelCurvePicture {
    int32_t builtinCurve;
    const char* pictureName;
};

/// The built-in bevel profiles in the order the bevel editor lists them,
/// each with its picture's name.
inline const std::array<BevelCurvePicture, 11>& BevelCurvePictures()
{
    static const std::array<BevelCurvePicture, 11> pictures{{
        {FourCC("bbU0"), "BuiltinCurveTypeButton"},
        {FourCC("bbU1"), "BuiltinCurveTypeFlat"},
        {FourCC("bbU2"), "BuiltinCurveTypeConcave"},
        {FourCC("bbU3"), "BuiltinCurveTypeFlatCarve"},
        {FourCC("bbU4"), "BuiltinCurveTypeRoundedCarve"},
        {FourCC("bbU5"), "BuiltinCurveTypeRoundedPeak"},
        {FourCC("bbU6"), "BuiltinCurveTypeRoundedGroove"},
        {FourCC("bbU7"), "BuiltinCurveTypeSharpPeak"},
        {FourCC("bbU8"), "BuiltinCurveTypeSharpGroove"},
        {FourCC("bbU9"), "BuiltinCurveTypeDoubleRounded"},
        {FourCC("bbUA"), "BuiltinCurveTypeRolling"},
    }};
    return pictures;
}

/// ":/bevel_curves/<picture name>.png", or "<picture name>-disabled.png".
inline QString BevelCurveIconResourcePath(const QString& pictureName, bool disabled)
{
    return QStringLiteral(":/bevel_curves/") + pictureName +
           (disabled ? QStringLiteral("-disabled.png") : QStringLiteral(".png"));
}

} // namespace didora
