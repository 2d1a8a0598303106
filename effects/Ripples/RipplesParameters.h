#pragma once
// The parameters of Ripples: their codes, the declaration table (one row per
// parameter: type, default, ranges), the settings one render reads, and the
// sizes a render derives from them.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map and keeps every value that acts as a size, count, amplitude or
// divisor to the hard range of its row. Pure functions, safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora::ripples {

// Parameters, in the order of their declaration.
constexpr int32_t kGenerator = FourCC("RIpm");      ///< choice: where the concentric ripples come from
constexpr int32_t kRaindrops = FourCC("RInr");      ///< int: ripple centres of kRaindrop
constexpr int32_t kWavelength = FourCC("RIfs");     ///< size value: distance between crests
constexpr int32_t kTime = FourCC("RIti");           ///< double: age of the ripples
constexpr int32_t kWaveAmplitude = FourCC("RIla");  ///< int, percent: height of the random waves
constexpr int32_t kWaveWavelength = FourCC("RIls"); ///< double: random waves' size per ripple wavelength
constexpr int32_t kRefraction = FourCC("RIre");     ///< int, percent
constexpr int32_t kDrawOutside = FourCC("RIdo");    ///< bool: water over the whole image
constexpr int32_t kRandomSeed = FourCC("RIra");     ///< int
constexpr int32_t kLighting = FourCC("RIli");       ///< LightingModel text
constexpr int32_t kReflectionMap = FourCC("RIrm");  ///< ReflectionMapSpec text

// Values of kGenerator; any other value acts as kNoGenerator.
constexpr int32_t kRaindrop = FourCC("RIpu");      ///< ripples from raindrops
constexpr int32_t kSelectionEdge = FourCC("RIps"); ///< ripples from the selection's edge, water outside it
constexpr int32_t kNoGenerator = FourCC("RIpn");   ///< random waves only

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS");
constexpr int32_t kLegacyUseMap = FourCC("RIru");
constexpr int32_t kLegacyMapFile = FourCC("RIrf");
constexpr int32_t kLegacyMapStrength = FourCC("RIrs");
constexpr int32_t kLegacyMapBlur = FourCC("RIrb");
constexpr int32_t kLegacyFactoryMap = FourCC("RIfr");

/// The eleven parameters in declaration order.
const ParameterTable& Declarations();

/// What one render reads of a Ripples setting. Absent or unconvertible values
/// read 0, false or empty text.
struct Settings {
    int32_t generator = 0;
    int32_t raindrops = 0;     ///< kept to the panel's 0..10: drops cost work at every pixel
    MultiModeValue wavelength; ///< kept to the panel's 1..100 % / 1..600 px
    double time = 0.0;
    int32_t waveAmplitude = 0;   ///< kept to 0..100
    double waveWavelength = 0.1; ///< kept to 0..5: it sets the noise's cell size and the reach
    int32_t refraction = 0;      ///< kept to 0..100: it sets a divisor of the offset
    bool drawOutside = false;
    int32_t seed = 0;
    QString lighting;      ///< LightingModel text
    QString reflectionMap; ///< ReflectionMapSpec text

    static Settings Read(const ParameterMap& parameters);

    /// The water covers every pixel the render reaches: drawn outside the
    /// selection, or ripples from its edge (which lie outside it).
    bool WaterEverywhere() const { return drawOutside || generator == kSelectionEdge; }
};

/// The sizes one render derives from its setting (see RipplesKernel.h).
struct RippleSizes {
    float w = 0.0f;      ///< the wavelength in render pixels
    float lambda = 0.0f; ///< the wavelength in full-resolution pixels
    double B = 0.0;      ///< base amplitude, 0.6 w
    double C = 0.0;      ///< random-wave amplitude, wave wavelength x B x amplitude / 100
    double H = 0.0;      ///< the greatest height, B + C
    int32_t Q = 1;       ///< the pixel scale rounded to an integer, at least 1
};

/// The sizes of `settings` against `reference` at the pixel scale
/// `pixelScale` (full-resolution pixels per render pixel). A wavelength that
/// is not a finite number counts as 0 (flat water).
RippleSizes SizesOf(const Settings& settings, const Rect& reference, double pixelScale);

/// How far a pixel's refracted view can reach, in render pixels, for sizes
/// `sizes`: the largest offset a height of at most 1.02 B + 1.5 C can give
/// (the offset's factor (1 - a) / (2 sqrt a) at a = 0.02, with room for
/// rounding and the bilinear neighbour).
int32_t RefractionReach(const RippleSizes& sizes);

} // namespace didora::ripples
