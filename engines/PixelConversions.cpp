// Conversions of one pixel between integer and double samples (declared with
// Pixel<T> in image/core/Pixel.h).

#include "image/core/Pixel.h"

namespace didora {

namespace {

/// 0 when x < 0 or NaN, else min(1, x), times `scale`, truncated toward zero.
inline double ClampedScaled(double x, double scale)
{
    if (!(x > 0.0))
        return 0.0;
    return (x < 1.0 ? x : 1.0) * scale;
}

} // namespace

template <>
void Pixel<unsigned char>::ToDoublePixel(Pixel<double>& destination) const
{
    for (int32_t i = 0; i < format.samplesPerPixel; ++i)
        destination.data[i] = data[i] / 255.0;
}

template <>
void Pixel<unsigned short>::ToDoublePixel(Pixel<double>& destination) const
{
    for (int32_t i = 0; i < format.samplesPerPixel; ++i)
        destination.data[i] = data[i] * (1.0 / 32768.0); // 2^-15, exact
}

template <>
void Pixel<double>::ToPixel8(Pixel<unsigned char>& destination) const
{
    for (int32_t i = 0; i < format.samplesPerPixel; ++i)
        destination.data[i] = static_cast<unsigned char>(ClampedScaled(data[i], 255.0));
}

template <>
void Pixel<double>::ToPixel16(Pixel<unsigned short>& destination) const
{
    for (int32_t i = 0; i < format.samplesPerPixel; ++i)
        destination.data[i] = static_cast<unsigned short>(ClampedScaled(data[i], 32768.0));
}

} // namespace didora
