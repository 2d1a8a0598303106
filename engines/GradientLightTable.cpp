/*
 * Samples a colour gradient at evenly spaced locations into a flat table of pixels, stored back to
 * front, with alpha scaled on the way.
 */
#include "engines/GradientLightTable.h"

#include "engines/ColorGradient.h"
#include "engines/ColorGradientEvaluator.h"
#include "image/core/Numeric.h"

#include <cmath>
#include <type_traits>

namespace didora {

template <typename T>
GradientLightTable<T>::GradientLightTable(const ColorGradientData& gradient, const PixelFormat& outputFormat,
                                          double alphaScale)
    : format(outputFormat)
{
    // Alpha is forced on before the evaluator and pixel take the format, so alphaIndex and the
    // stride n agree with both.
    format.hasAlpha = true;
    format.UpdateSamplesPerPixel();
    constexpr bool kEight = std::is_same<T, unsigned char>::value;
    entries = kEight ? 255 : 32768;

    ColorGradient g;
    g.FromData(gradient);
    ColorGradientEvaluator evaluator(format);
    evaluator.SetGradient(g);

    const int32_t n = format.samplesPerPixel;
    const int32_t alphaIndex = format.AlphaIndex();
    const int64_t last = entries - 1;
    samples.assign(static_cast<size_t>(entries) * n, T(0));
    Pixel<T> pixel(format);
    for (int64_t i = 0; i <= last; ++i) {
        // Dividing by last, not entries, makes the final step land exactly on 65536; with 255
        // entries, i = 127 gives 32768.
        const int32_t location = static_cast<int32_t>(i * 65536 / last);
        if constexpr (kEight)
            evaluator.EvaluateToPixel8(location, pixel);
        else
            evaluator.EvaluateToPixel16(location, pixel);
        if (alphaScale != 1.0) {
            // Truncated, then clamped before narrowing: alpha 201 at scale 0.5 becomes 100.
            const double alpha = std::trunc(pixel.data[alphaIndex] * alphaScale);
            pixel.data[alphaIndex] = static_cast<T>(ClampDouble(alpha, 0.0, SampleTraits<T>::kMax));
        }
        // Location 0 fills the last entry and 65536 the first.
        std::copy(pixel.data, pixel.data + n, samples.begin() + static_cast<size_t>(last - i) * n);
    }
}

template struct GradientLightTable<unsigned char>;
template struct GradientLightTable<unsigned short>;

} // namespace didora
