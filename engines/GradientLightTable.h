#pragma once
// A colour gradient laid out as a table of light intensities, and the
// compositing of one of its colours onto a pixel: the colouring step of the
// effects that draw light through a gradient (flames, coronas).
//
// The table has N entries, 255 at 8 bits and 32768 at 16 bits; entry k holds
// the colour of intensity k / (N - 1), the gradient evaluated at location
// (N - 1 - k) x 65536 / (N - 1) (integer arithmetic): the last entry is the
// gradient's start (location 0), entry 0 its end (65536). Each alpha may be
// scaled: trunc(alpha x scale), kept to the sample range.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). A table
// is built on one thread (the gradient's colours go through the colour
// conversion hook) and only read afterwards.

#include "engines/ColorGradientData.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace didora {

template <typename T>
struct GradientLightTable {
    /// The table of `gradient` in `outputFormat` with an alpha sample added.
    GradientLightTable(const ColorGradientData& gradient, const PixelFormat& outputFormat, double alphaScale = 1.0);

    /// The samples of entry k (0 <= k < entries), in `format`.
    const T* Entry(int32_t k) const { return samples.data() + static_cast<size_t>(k) * format.samplesPerPixel; }

    /// The entry of an intensity: trunc(L x (N - 1)) in single precision, L
    /// kept to 0..1 and NaN counting as 0.
    int32_t Index(float intensity) const
    {
        float L = intensity;
        if (!(L >= 0.0f))
            L = 0.0f;
        else if (L > 1.0f)
            L = 1.0f;
        return static_cast<int32_t>(L * static_cast<float>(entries - 1));
    }

    PixelFormat format; ///< the output's, with alpha
    int32_t entries = 0;
    std::vector<T> samples;
};

/// `alpha` x (MAX - m) / MAX (integer), m the mask sample limited to MAX: the
/// share of the light a selection of m lets through.
template <typename T>
inline int32_t CutByMask(int32_t alpha, T mask)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const int32_t m = std::min<int32_t>(mask, kMax);
    return alpha * (kMax - m) / kMax;
}

/// `pixel` becomes the light colour `entry` (table samples, with its alpha
/// replaced by `alpha`) over it, or it over the light when `behind`;
/// `colour` is a scratch pixel in the table's format. An alpha of 0 leaves
/// the pixel exactly as it is.
template <typename T>
inline void CompositeLight(Pixel<T>& pixel, Pixel<T>& colour, const T* entry, int32_t alpha, bool behind)
{
    if (alpha == 0)
        return;
    std::copy(entry, entry + colour.format.samplesPerPixel, colour.data);
    colour.data[colour.format.AlphaIndex()] = static_cast<T>(alpha);
    if (behind)
        pixel.CompositeOver(pixel, colour);
    else
        pixel.CompositeOver(colour, pixel);
}

extern template struct GradientLightTable<unsigned char>;
extern template struct GradientLightTable<unsigned short>;

} // namespace didora
