#pragma once
// The parameters of Texture Noise: their codes, the declaration table (one
// row per parameter: type, default, ranges) and the settings one render
// reads.
//
// Parameter maps are outside input: Settings::Read returns defined values for
// any map, keeps both feature sizes (the noise cells) to the panel's ranges
// and reads a texture code other than the six as Smooth Fractal. Pure
// functions, safe on any thread.

#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"

#include <QString>

#include <cstdint>

namespace didora::texturenoise {

// Parameters, in the order of their declaration.
constexpr int32_t kColorSource = FourCC("TNcs");     ///< LayerFillValue text (one colour read)
constexpr int32_t kHueNoise = FourCC("TNhu");        ///< int: amplitude 0.005 per unit
constexpr int32_t kSaturationNoise = FourCC("TNsa"); ///< int: amplitude 0.01 per unit
constexpr int32_t kBrightnessNoise = FourCC("TNbr"); ///< int: amplitude 0.01 per unit
constexpr int32_t kOpacityNoise = FourCC("TNop");    ///< int: amplitude 0.01 per unit
constexpr int32_t kRotation = FourCC("TNdi");        ///< int, whole degrees
constexpr int32_t kTexture = FourCC("TNpa");         ///< a texture code
constexpr int32_t kFeatureWidth = FourCC("TNlw");    ///< size value
constexpr int32_t kFeatureHeight = FourCC("TNlh");   ///< size value
constexpr int32_t kRoughness = FourCC("TNro");       ///< int: persistence 0.005 x value + 0.25
constexpr int32_t kInvert = FourCC("TNin");          ///< bool
constexpr int32_t kSeamless = FourCC("TNst");        ///< bool
constexpr int32_t kRandomSeed = FourCC("TNrs");      ///< int

// Values of "Texture", in the panel's order.
constexpr int32_t kSmoothLumps = FourCC("TNsl");     ///< one octave of lattice noise
constexpr int32_t kSmoothFractal = FourCC("TNsf");   ///< fractal sum
constexpr int32_t kWrinkledFractal = FourCC("TNwf"); ///< symmetric turbulence
constexpr int32_t kDots = FourCC("TNc1");            ///< nearest cell feature
constexpr int32_t kCrinkles = FourCC("TNc2");        ///< second minus first cell feature
constexpr int32_t kDiamonds = FourCC("TNc3");        ///< nearest cell feature, Manhattan metric

// Keys of the previous version's presets.
constexpr int32_t kLegacySeed = FourCC("RndS");
constexpr int32_t kLegacyTile = FourCC("TIle");
constexpr int32_t kLegacyRotation = FourCC("MEdr");
constexpr int32_t kLegacyFillMode = FourCC("Fl  ");
constexpr int32_t kLegacyFillColor = FourCC("FlCl");

/// The thirteen parameters in declaration order.
const ParameterTable& Declarations();

/// The default of 'TNcs': mode 'fiB2' (noise added to the image), colour RGB
/// 180, 107, 52, written with both colours (the second the default grey).
QString DefaultColorSourceText();

/// What one render reads of a Texture Noise setting. Absent or unconvertible
/// values read 0, false or empty text (an empty colour source is a grey
/// 'fiB0' fill).
struct Settings {
    LayerFillValue colorSource; ///< read with one colour
    int32_t hueNoise = 0;       ///< amounts as stored: they only scale the noise
    int32_t saturationNoise = 0;
    int32_t brightnessNoise = 0;
    int32_t opacityNoise = 0;
    int32_t rotation = 0;        ///< degrees, as stored
    int32_t texture = 0;         ///< always one of the six codes
    MultiModeValue featureWidth; ///< kept to 0..100 % / 0..1000 px
    MultiModeValue featureHeight;
    int32_t roughness = 0; ///< as stored: every persistence gives at most five octaves
    bool invert = false;
    bool seamless = false;
    int32_t seed = 0;

    static Settings Read(const ParameterMap& parameters);
};

/// The texture code a stored value stands for: the six codes as they are,
/// anything else Smooth Fractal (which builds a field like the default).
int32_t TextureFromStored(int32_t value);

/// The previous version's texture index as a code: 0 'TNsl', 1 'TNsf', 2
/// 'TNwf', 3 'TNc1', 4 'TNc2', 5 'TNc3', anything else 'TNsf'.
int32_t TextureFromLegacyIndex(int32_t index);

/// The rotation in degrees a render uses: `degrees`, or with a seamless tile
/// the nearest multiple of 180 (RoundToInt(degrees / 180) x 180: 89 gives 0,
/// 90 gives 180, -90 gives 0).
double TextureRotationDegrees(int32_t degrees, bool seamless);

/// True for the three cellular textures, whose features are three times the
/// feature size.
bool IsCellTexture(int32_t texture);

} // namespace didora::texturenoise
