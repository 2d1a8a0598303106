#pragma once
// The sample and colour conversions that render code of every layer shares:
// a unit value as a sample, a double pixel as a pixel of one channel depth,
// the effect colour as a pixel.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). Header
// only and Qt-free; every function is pure.

#include "image/core/KWColor.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"
#include "image/core/SampleTraits.h"

#include <type_traits>

namespace didora {

/// trunc(clamp(v, 0, 1) x channel maximum); NaN gives the maximum.
template <typename T>
inline T UnitSample(double v)
{
    return static_cast<T>(Clamp01(v) * SampleTraits<T>::kMax);
}

/// A double pixel (samples 0..1) into a pixel of T: Pixel<double>::ToPixel8
/// or ToPixel16 (each sample clamped to 0..1, times the channel maximum,
/// truncated).
template <typename T>
inline void ToSamples(const Pixel<double>& from, Pixel<T>& to)
{
    if constexpr (std::is_same<T, unsigned char>::value)
        from.ToPixel8(to);
    else
        from.ToPixel16(to);
}

/// The colour in `format` (KWColor::ToPixel8 or ToPixel16, through the
/// host's colour conversion), alpha at the channel maximum when the format
/// has one.
template <typename T>
inline Pixel<T> ColorToPixel(const KWColor& color, const PixelFormat& format)
{
    Pixel<T> pixel(format);
    if constexpr (std::is_same<T, unsigned char>::value)
        color.ToPixel8(pixel);
    else
        color.ToPixel16(pixel);
    pixel.SetOpaque();
    return pixel;
}

} // namespace didora
