#pragma once
// The cross-section of a bevel as a plain value: the value of every "Bevel
// Profile" parameter ('BEpr' of Bevel, Chrome and Glass). Either one of the
// built-in curves or a custom curve through at most 25 control points;
// BevelProfileCurve (BevelProfileCurve.h) is its evaluable form.
//
// Text form, tokens separated by single spaces:
//   "CustomCurve: <n> <x> <y> <sharp> ... <curve type> <built-in curve>"
// x and y in general notation with six significant digits ("." whatever the
// locale), sharp 0 or 1, the two codes as signed decimal integers. The
// default curve reads
//   "CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611504".
// Texts come from presets and the plug-in: reading bounds the point count to
// 25 and to the points the text holds, reads only tokens the text has, and
// never fails.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"

#include <QString>

#include <cstdint>

namespace didora {

/// Curve types: evaluate the built-in curve, or the fitted custom curve. Any
/// value other than CurveTypeCustom evaluates as built-in.
constexpr int32_t CurveTypeBuiltin = FourCC("bcT0");
constexpr int32_t CurveTypeCustom = FourCC("bcT1");

/// Built-in curves (height at t = x clamped to 0..1). Any other code
/// evaluates as BuiltinCurveTypeFlat.
constexpr int32_t BuiltinCurveTypeButton = FourCC("bbU0");         ///< sqrt(1 - t^2)
constexpr int32_t BuiltinCurveTypeFlat = FourCC("bbU1");           ///< 1 - t
constexpr int32_t BuiltinCurveTypeConcave = FourCC("bbU2");        ///< (1 - t)^2
constexpr int32_t BuiltinCurveTypeFlatCarve = FourCC("bbU3");      ///< t
constexpr int32_t BuiltinCurveTypeRoundedCarve = FourCC("bbU4");   ///< 1 - sqrt(1 - t^2)
constexpr int32_t BuiltinCurveTypeRoundedPeak = FourCC("bbU5");    ///< 1 - (2t - 1)^2
constexpr int32_t BuiltinCurveTypeRoundedGroove = FourCC("bbU6");  ///< (2t - 1)^2
constexpr int32_t BuiltinCurveTypeSharpPeak = FourCC("bbU7");      ///< 2t, then 2 - 2t
constexpr int32_t BuiltinCurveTypeSharpGroove = FourCC("bbU8");    ///< 1 - 2t, then 2t - 1
constexpr int32_t BuiltinCurveTypeDoubleRounded = FourCC("bbU9");  ///< 1 - 2t^2, then 0.5 - 2(t - 0.5)^2
constexpr int32_t BuiltinCurveTypeRolling = FourCC("bbUA");        ///< three quadratic pieces

/// The display name of a built-in curve ("Button", "Flat", ..., "Rolling
/// Slope"); an empty text for another code.
QString BuiltinCurveDisplayName(int32_t builtinCurve);

/// The height of a built-in curve at x (clamped to 0..1, NaN as 0), in float.
float EvaluateBuiltinCurve(int32_t builtinCurve, float x);

struct BevelProfilePoint {
    float x = 0.0f;
    float y = 0.0f; ///< height
    bool sharp = false;
};

class BevelProfile {
public:
    static constexpr int32_t kMaxPoints = 25;

    /// A cleared profile.
    BevelProfile() = default;

    /// All points zero, count 0, 'bcT0', 'bbU0'.
    void Clear();

    /// The text form of the first `count` points (count taken within 0..25).
    QString ToString() const;

    /// Clears, then reads the text form. A first token other than exactly
    /// "CustomCurve:" leaves the cleared profile. The count is the announced
    /// one limited to 0..25 and to the whole point triples present; a token
    /// that is no number reads as 0. The two codes are read only when the text
    /// holds at least 3n + 4 tokens for the announced n; otherwise they stay
    /// 'bcT0' and 'bbU0'.
    void FromString(const QString& text);

    BevelProfilePoint points[kMaxPoints];
    int32_t count = 0; ///< points in use, 0..25, ascending in x when made by ToProfile
    int32_t curveType = CurveTypeBuiltin;
    int32_t builtinCurve = BuiltinCurveTypeButton;
};

/// Reads the three profile keys of older presets: 'BEcc' as a profile text,
/// then the curve type from 'BEct' and the built-in curve from 'BEbt' as
/// integers. Absent keys read as an empty text or 0, so a map without them
/// gives a cleared profile of curve type 0 and built-in curve 0 ("Flat").
void ReadBevelShapeParameters(const ParameterMap& map, BevelProfile& profile);

/// Stores the previous version's profile keys into `map` before an old
/// setting is read, so that the reader takes them when the setting has them:
/// 'BEcc' as an empty text, 'BEct' and 'BEbt' as the int 0 (values already
/// there are replaced).
void SeedLegacyBevelShapeKeys(ParameterMap& map);

/// The profile text an old setting describes: ReadBevelShapeParameters into a
/// cleared profile, written by BevelProfile::ToString.
QString LegacyBevelProfileText(const ParameterMap& map);

/// The text of the default profile (the default BevelProfileCurve through
/// ToProfile): "CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611504".
QString DefaultBevelProfileText();

} // namespace didora
