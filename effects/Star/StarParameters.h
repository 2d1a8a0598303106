#pragma once
// The parameters of Star: their codes, the declaration table, the default
// gradient and the settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values
// for any map. The number of sides is kept to 3..50 (fewer would divide by
// zero in the sector arithmetic, more would build edges without bound), the
// shape percentages to their panel ranges, and the star's two sizes to the
// ranges of StarGeometry::Clamp. Pure functions, safe on any thread.

#include "effects/Star/StarGeometry.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <QString>

#include <cstdint>

namespace didora::star {

// Parameters, in the order of their declaration.
constexpr int32_t kStarType = FourCC("STst");     ///< choice: kClassic, kCurvy, kIrregular
constexpr int32_t kGeometry = FourCC("STip");     ///< StarGeometry text
constexpr int32_t kSides = FourCC("STsi");        ///< int, number of tips
constexpr int32_t kIndentation = FourCC("STin");  ///< int, percent
constexpr int32_t kBulge = FourCC("STbu");        ///< int, -50..50
constexpr int32_t kFlattenTips = FourCC("STsq");  ///< int, percent
constexpr int32_t kGap = FourCC("STga");          ///< int, percent
constexpr int32_t kIrregularity = FourCC("STir"); ///< int, percent
constexpr int32_t kAlternation = FourCC("STal");  ///< int, percent
constexpr int32_t kRandomSeed = FourCC("STrs");   ///< int
constexpr int32_t kSingleColor = FourCC("STsc");  ///< bool
constexpr int32_t kStarColor = FourCC("STcl");    ///< colour text
constexpr int32_t kGradient = FourCC("STge");     ///< gradient text
constexpr int32_t kRadiate = FourCC("STfc");      ///< bool
constexpr int32_t kOpacity = FourCC("STop");      ///< int, percent

// The values of kStarType.
constexpr int32_t kClassic = FourCC("STcm");
constexpr int32_t kCurvy = FourCC("STco");
constexpr int32_t kIrregular = FourCC("STim");

// Keys of the previous version's presets.
constexpr int32_t kLegacyOffsetAngle = FourCC("STdr");    ///< double, degrees
constexpr int32_t kLegacyRotation = FourCC("STor");       ///< double, degrees
constexpr int32_t kLegacyOffsetDistance = FourCC("STds"); ///< size-value text
constexpr int32_t kLegacyRadius = FourCC("STrk");         ///< size-value text
constexpr int32_t kLegacySeed = FourCC("RndS");           ///< int, the common seed of older settings

/// The fifteen parameters in declaration order.
const ParameterTable& Declarations();

/// The default fill gradient's text: red to white to blue (six colour stops,
/// fully opaque, smoothness 0).
QString DefaultGradientText();

/// What one render reads of a Star setting. Absent or unconvertible values
/// read 0, false, the empty text or the KWColor default.
struct Settings {
    int32_t starType = 0;     ///< as stored; anything but kClassic or kIrregular draws curvy
    StarGeometry geometry;    ///< parsed from 'STip', sizes kept to StarGeometry's ranges
    int32_t sides = 3;        ///< kept to 3..50
    int32_t indentation = 0;  ///< kept to 0..100
    int32_t bulge = 0;        ///< kept to -50..50
    int32_t flattenTips = 0;  ///< kept to 0..100
    int32_t gap = 0;          ///< kept to 0..100
    int32_t irregularity = 0; ///< kept to 0..100
    int32_t alternation = 0;  ///< kept to 0..100
    int32_t seed = 0;
    bool singleColor = false;
    KWColor starColor;
    QString gradient;
    bool radiate = false;
    int32_t opacity = 0; ///< as stored; the kernel keeps opacity x 0.01 to 0..1

    static Settings Read(const ParameterMap& parameters);
};

/// The render area: the square around the star's centre (the centre of
/// `selection`, moved by the offset) whose half side is the radius divided
/// by cos(pi / sides), each side rounded as floor(v + 0.5).
Rect StarRenderArea(const Settings& s, const Rect& selection, const Rect& reference, double scale);

} // namespace didora::star
