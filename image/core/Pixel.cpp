#include "image/core/Pixel.h"

#include "image/core/ColorConversion.h"
#include "image/core/KWColor.h"

#include <array>
#include <cmath>
#include <limits>

namespace didora {

namespace {

/// The CMYK form of RGB black in the sample scale of T, converted once per
/// process through the colour-conversion hook (a thread-safe static: render
/// threads that need it at the same moment all see the one value).
template <typename T>
const std::array<int32_t, 4>& CmykBlack();

template <>
const std::array<int32_t, 4>& CmykBlack<unsigned char>()
{
    static const std::array<int32_t, 4> black = [] {
        Pixel<unsigned char> pixel(PixelFormat(ColorModelCMYK, 4, false));
        KWColor(0, 0, 0).ToPixel8(pixel);
        return std::array<int32_t, 4>{pixel.data[0], pixel.data[1], pixel.data[2], pixel.data[3]};
    }();
    return black;
}

template <>
const std::array<int32_t, 4>& CmykBlack<unsigned short>()
{
    static const std::array<int32_t, 4> black = [] {
        Pixel<unsigned short> pixel(PixelFormat(ColorModelCMYK, 4, false));
        KWColor(0, 0, 0).ToPixel16(pixel);
        return std::array<int32_t, 4>{pixel.data[0], pixel.data[1], pixel.data[2], pixel.data[3]};
    }();
    return black;
}

} // namespace

template <typename T>
void Pixel<T>::ScaleBrightness(double factor)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    // The factor is a [0, 1] fraction; clamping keeps samples in range and
    // turns NaN into a defined value.
    const double f = factor > 0.0 ? (factor < 1.0 ? factor : 1.0) : 0.0;
    const int32_t d = static_cast<int32_t>(std::floor(kMax * f + 0.5));
    T* c = ColorSamples();
    auto scale = [d](T s) { return static_cast<T>(d * static_cast<int32_t>(s) / kMax); };
    switch (format.colorModel) {
    case ColorModelGray:
    case ColorModelLab:
        // Gray has one sample; Lab scales its lightness only.
        if (format.colorChannels >= 1)
            c[0] = scale(c[0]);
        break;
    case ColorModelCMYK: {
        const std::array<int32_t, 4>& black = CmykBlack<T>();
        const int32_t n = format.colorChannels < 4 ? format.colorChannels : 4;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t k = black[static_cast<size_t>(i)];
            c[i] = static_cast<T>(k + (static_cast<int32_t>(c[i]) - k) * d / kMax);
        }
        break;
    }
    case ColorModelRGB: {
        const int32_t n = format.colorChannels < 3 ? format.colorChannels : 3;
        for (int32_t i = 0; i < n; ++i)
            c[i] = scale(c[i]);
        break;
    }
    default:
        for (int32_t i = 0; i < format.colorChannels; ++i)
            c[i] = scale(c[i]);
        break;
    }
}

template <typename T>
void Pixel<T>::ConvertTo(Pixel<T>& target) const
{
    int16_t in[4] = {0, 0, 0, 0};
    const int32_t n = format.colorChannels < 4 ? format.colorChannels : 4;
    const T* src = ColorSamples();
    constexpr int32_t kLow = std::numeric_limits<int16_t>::min(), kHigh = std::numeric_limits<int16_t>::max();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = RoundToInt(src[i]);
        in[i] = static_cast<int16_t>(v < kLow ? kLow : (v > kHigh ? kHigh : v));
    }
    int16_t out[4];
    ConvertColorThroughHook(format.colorModel, in, target.format.colorModel, out);
    T* dst = target.ColorSamples();
    const int32_t m = target.format.colorChannels < 4 ? target.format.colorChannels : 4;
    for (int32_t i = 0; i < m; ++i)
        dst[i] = out[i];
}

template void Pixel<unsigned char>::ScaleBrightness(double);
template void Pixel<unsigned short>::ScaleBrightness(double);
template void Pixel<double>::ConvertTo(Pixel<double>&) const;

} // namespace didora
