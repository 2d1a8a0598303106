#pragma once
// Pixel operations of the Animal Fur kernels: blending a strand's colour
// toward a target colour, the colour model's black and white, and a colour
// value into a pixel of either depth. Templates over the sample type
// (unsigned char 0..255, unsigned short 0..32768).

#include "image/core/KWColor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <cstdint>

namespace didora::animalfur {

/// For each colour sample i of `result` (0 .. colour channels - 1):
/// result[i] = (int) clamp(p + 0.5 + (target[i] - p) * amount, 0, max) with
/// p = pixel[i]. `result` may be `pixel`; alpha is untouched. A NaN amount
/// leaves the samples as they are.
template <typename T>
void BlendToward(double amount, const Pixel<T>& pixel, const Pixel<T>& target, Pixel<T>& result)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    if (amount != amount)
        amount = 0.0;
    const T* p = pixel.ColorSamples();
    const T* t = target.ColorSamples();
    T* r = result.ColorSamples();
    const int32_t n = result.format.colorChannels;
    for (int32_t i = 0; i < n; ++i) {
        double v = p[i] + 0.5 + (static_cast<double>(t[i]) - p[i]) * amount;
        if (v < 0.0)
            v = 0.0;
        else if (v > kMax)
            v = kMax;
        r[i] = static_cast<T>(v);
    }
}

/// The colour samples of `pixel` become RGB black (`white` false) or RGB
/// white (true) converted into the pixel's colour model through the colour
/// conversion hook (white is 255 or 32768 per sample in RGB). Alpha untouched.
inline void SetGray(Pixel<unsigned char>& pixel, bool white)
{
    const unsigned char v = white ? 255 : 0;
    KWColor(v, v, v).ToPixel8(pixel);
}
inline void SetGray(Pixel<unsigned short>& pixel, bool white)
{
    const unsigned char v = white ? 255 : 0;
    KWColor(v, v, v).ToPixel16(pixel);
}

/// A colour into a pixel of either depth (KWColor::ToPixel8 / ToPixel16).
inline void ConvertColorInto(const KWColor& color, Pixel<unsigned char>& pixel)
{
    color.ToPixel8(pixel);
}
inline void ConvertColorInto(const KWColor& color, Pixel<unsigned short>& pixel)
{
    color.ToPixel16(pixel);
}

} // namespace didora::animalfur
