#pragma once
// The parameters of Brick Wall: their codes, the one declaration table
// (code, type, default, display name) that the registry, the defaults and the
// tests read, and the reader that turns a parameter map into the values one
// render uses.
//
// Parameter maps are outside input: the reader returns defined values for any
// map and keeps the values that act as sizes or divisors to the ranges the
// effect's panel offers. Pure functions, safe on any thread.

#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <cstdint>
#include <vector>

namespace didora {

constexpr int32_t kBrickWallEffectCode = FourCC("lmbW");

// Parameters, in the order of their declaration.
constexpr int32_t kBKBrickHeight = FourCC("BKys");      ///< text, size value
constexpr int32_t kBKAspectRatio = FourCC("BKas");      ///< double, 1..8 on the panel
constexpr int32_t kBKPattern = FourCC("BPmo");          ///< int, a pattern code
constexpr int32_t kBKBrickColor = FourCC("BKco");       ///< text, KWColor text
constexpr int32_t kBKMortarThickness = FourCC("BKgr");  ///< int, 1..100 on the panel
constexpr int32_t kBKMortarDepth = FourCC("BKde");      ///< int, 1..100 on the panel
constexpr int32_t kBKMortarColor = FourCC("BKgc");      ///< text, KWColor text
constexpr int32_t kBKFlatMortar = FourCC("MOfl");       ///< bool
constexpr int32_t kBKColorVariation = FourCC("BKcv");   ///< int, 0..100 on the panel
constexpr int32_t kBKSurfaceDetail = FourCC("BKst");    ///< int, 0..100 on the panel
constexpr int32_t kBKEdgeRoughness = FourCC("BKer");    ///< int, 0..100 on the panel
constexpr int32_t kBKHighlight = FourCC("BKhi");        ///< int, 0..100 on the panel
constexpr int32_t kBKSeamless = FourCC("BKST");         ///< bool
constexpr int32_t kBKOffsetX = FourCC("BKox");          ///< text, size value
constexpr int32_t kBKOffsetY = FourCC("BKoy");          ///< text, size value
constexpr int32_t kBKRandomSeed = FourCC("BKrs");       ///< int

// Values of "Brick Pattern" (the bonds of BrickField).
constexpr int32_t kBKPatternRunning = FourCC("BPru");
constexpr int32_t kBKPatternOneThird = FourCC("BPth");
constexpr int32_t kBKPatternStack = FourCC("BPst");
constexpr int32_t kBKPatternCommon = FourCC("BPco");
constexpr int32_t kBKPatternEnglish = FourCC("BPen");
constexpr int32_t kBKPatternDutch = FourCC("BPdu");

// Keys of the previous version's presets.
constexpr int32_t kBKLegacyColor = FourCC("FlCl");
constexpr int32_t kBKLegacyTile = FourCC("TIle");
constexpr int32_t kBKLegacySeed = FourCC("RndS");

/// The sixteen parameters in declaration order, owner 'lmbW', all saved.
const std::vector<EffectParameterDeclaration>& BrickWallParameterTable();

/// The panel's ranges of the size sliders.
constexpr PanelSizeRange kBKBrickHeightRange{3.0, 100.0, 4.0, 600.0};
constexpr PanelSizeRange kBKOffsetRange{-100.0, 100.0, -100.0, 100.0};

/// What one render reads of a Brick Wall setting. Absent or unconvertible
/// values read 0, false or empty text; an empty or unreadable colour text
/// keeps the KWColor default (RGB 192, 192, 192).
struct BrickWallSettings {
    MultiModeValue brickHeight;   ///< kept to kBKBrickHeightRange
    double aspectRatio = 1.0;     ///< kept to 1..8
    int32_t pattern = 0;
    KWColor brickColor;
    int32_t mortarThickness = 1;  ///< kept to 1..100: half the joint is a divisor
    int32_t mortarDepth = 0;      ///< kept to 0..100: the depth must not turn the shading normaliser to 0
    KWColor mortarColor;
    bool flatMortar = false;
    int32_t colorVariation = 0;
    int32_t surfaceDetail = 0;
    int32_t edgeRoughness = 0;
    int32_t highlight = 0;
    bool seamless = false;
    MultiModeValue offsetX;       ///< kept to kBKOffsetRange
    MultiModeValue offsetY;
    int32_t seed = 0;
};

BrickWallSettings ReadBrickWallSettings(const ParameterMap& parameters);

/// The previous version's pattern index as a pattern code: 1 'BPth',
/// 2 'BPst', 3 'BPco', 4 'BPen', 5 'BPdu', anything else 'BPru'.
int32_t BrickPatternFromLegacyIndex(int32_t index);

} // namespace didora
