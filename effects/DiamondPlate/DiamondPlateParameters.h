#pragma once
// The parameters of Diamond Plate: their codes, the declaration table (one row
// per parameter: type, default, ranges, in registration order) and the
// settings one render reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps the values that act as sizes or divisors to the hard
// ranges of their rows. Pure functions, safe on any thread except
// the first call of Declarations, which builds the table (the UI thread does
// it when the parameters are declared).

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "surfaces/ReflectionMapSpec.h"

#include <QString>

#include <cstdint>

namespace didora::diamondplate {

// Parameters, in the order of their declaration.
constexpr int32_t kFeatureSize = FourCC("MEds");   ///< size value, adaptive factor 0.2: the pattern's period
constexpr int32_t kAspectRatio = FourCC("MEda");   ///< double: lozenge length / width
constexpr int32_t kDiamondHeight = FourCC("MEdh"); ///< int, percent
constexpr int32_t kBevel = FourCC("MEdb");         ///< int, percent
constexpr int32_t kTaper = FourCC("MEdt");         ///< int, percent
constexpr int32_t kSmoothness = FourCC("MEdm");    ///< int, percent
constexpr int32_t kRoughness = FourCC("MEla");     ///< int, percent
constexpr int32_t kOrientation = FourCC("MEtd");   ///< int, degrees
constexpr int32_t kSeamless = FourCC("MEst");      ///< bool
constexpr int32_t kRandomSeed = FourCC("MEra");    ///< int
constexpr int32_t kMetalColor = FourCC("MEco");    ///< KWColor text
constexpr int32_t kReflectionMap = FourCC("MErm"); ///< reflection-map text
constexpr int32_t kLighting = FourCC("MEli");      ///< lighting text

// Keys of the previous version's presets.
constexpr int32_t kLegacyColor = FourCC("FlCl");
constexpr int32_t kLegacyTile = FourCC("TIle");
constexpr int32_t kLegacyOrientation = FourCC("MEdr");
constexpr int32_t kLegacyReflectionOn = FourCC("MErs");
constexpr int32_t kLegacyMapName = FourCC("MErf");
constexpr int32_t kLegacyReflectionStrength = FourCC("MEta");
constexpr int32_t kLegacyReflectionBlur = FourCC("MErb");
constexpr int32_t kLegacyFactoryMap = FourCC("MEfr");
constexpr int32_t kLegacySeed = FourCC("RndS");

/// The thirteen parameters in registration order. The map default is the
/// factory map "Nature - Outdoor.jpg" at strength 100 and blur 0; the
/// lighting default comes from 90 degrees, inclination 60, highlight
/// brightness 80 and size 80 over the lighting defaults.
const ParameterTable& Declarations();

/// What one render reads of a Diamond Plate setting. Absent or unconvertible
/// values read 0, false or empty text.
struct Settings {
    MultiModeValue featureSize; ///< kept to 0..100 % / 0..1000 px (the period is at least a pixel)
    double aspectRatio = 1.0;   ///< kept to 1..1e6: a lozenge's length over its width
    int32_t diamondHeight = 0;  ///< percent: 0 still raises the lozenges to a tenth of the full height
    int32_t bevel = 0;          ///< as stored: the widths of the sloped edges
    int32_t taper = 0;          ///< as stored: a width taken off the ends
    int32_t smoothness = 0;     ///< kept to 0..100: the height field's blur
    int32_t roughness = 0;      ///< percent
    int32_t orientation = 0;    ///< degrees
    bool seamless = false;
    int32_t seed = 0;
    KWColor metalColor; ///< an unreadable text keeps RGB 192, 192, 192
    ReflectionMapSpec reflectionMap;
    QString lighting;

    static Settings Read(const ParameterMap& parameters);
};

} // namespace didora::diamondplate
