#pragma once
// The fixed-point bilinear read of Motion Trail's 16-bit working images: one
// interpolated pixel at a point in 16.16 fixed point, in integer arithmetic
// only.
//
// Coordinates are 64-bit and taken relative to the image's own rectangle
// before they are clamped, so images of 32768 pixels or more a side (and
// rectangles far from the origin) read the right pixels; below that size the
// results are those of 32-bit coordinates clamped to left x 65536 .. right x
// 65536 - 50 (and likewise vertically).
//
// Pure; allocates nothing; any number of threads may read one image.

#include "image/core/Image.h"

#include <algorithm>
#include <cstdint>

namespace didora::motiontrail {

/// One axis of a sampled point: the pixel index (relative to the image's
/// first column or row), the next index (the same at the last one) and the
/// 16-bit fraction.
struct FixedAxis {
    int32_t index = 0;
    int32_t next = 0;
    uint32_t fraction = 0;
};

/// The axis of global fixed-point coordinate `v` over [low, low + size): the
/// coordinate made local, clamped to 0 .. size x 65536 - 50 in 64 bits, split
/// into index and fraction. `size` >= 1.
inline FixedAxis FixedAxisOf(int64_t v, int32_t low, int32_t size)
{
    const int64_t local =
        std::min(std::max(v - static_cast<int64_t>(low) * 65536, int64_t{0}), static_cast<int64_t>(size) * 65536 - 50);
    FixedAxis a;
    a.index = static_cast<int32_t>(local >> 16);
    a.fraction = static_cast<uint32_t>(local & 0xFFFF);
    a.next = a.index + 1 < size ? a.index + 1 : a.index;
    return a;
}

/// The four truncated bilinear weights of fractions fx, fy: ((65536 - fx)
/// (65536 - fy)) >> 16, (fx (65536 - fy)) >> 16, ((65536 - fx) fy) >> 16 and
/// (fx fy) >> 16, in the order 00, 10, 01, 11.
struct FixedWeights {
    uint32_t w00, w10, w01, w11;
};

inline FixedWeights FixedWeightsOf(uint32_t fx, uint32_t fy)
{
    const uint64_t gx = 65536u - fx;
    const uint64_t gy = 65536u - fy;
    return FixedWeights{static_cast<uint32_t>((gx * gy) >> 16), static_cast<uint32_t>((fx * gy) >> 16),
                        static_cast<uint32_t>((gx * fy) >> 16), static_cast<uint32_t>((uint64_t{fx} * fy) >> 16)};
}

/// Every sample of `image` (samples 0..32768) at the global 16.16 point (x,
/// y) into out[0 .. samples per pixel - 1]: clamped into the image, the last
/// column and row repeating, each sample (w00 p00 + w10 p10 + w01 p01 + w11
/// p11) >> 16 in unsigned 32-bit arithmetic. The image must not be empty.
inline void SampleBilinearFixed(const Image<unsigned short>& image, int64_t x, int64_t y, unsigned short* out)
{
    const Rect& r = image.Bounds();
    const FixedAxis ax = FixedAxisOf(x, r.left, r.Width());
    const FixedAxis ay = FixedAxisOf(y, r.top, r.Height());
    const FixedWeights w = FixedWeightsOf(ax.fraction, ay.fraction);
    const unsigned short* p00 = image.PixelAddress(r.left + ax.index, r.top + ay.index);
    const unsigned short* p10 = image.PixelAddress(r.left + ax.next, r.top + ay.index);
    const unsigned short* p01 = image.PixelAddress(r.left + ax.index, r.top + ay.next);
    const unsigned short* p11 = image.PixelAddress(r.left + ax.next, r.top + ay.next);
    for (int32_t c = 0; c < image.format.samplesPerPixel; ++c)
        out[c] = static_cast<unsigned short>((w.w00 * p00[c] + w.w10 * p10[c] + w.w01 * p01[c] + w.w11 * p11[c]) >> 16);
}

} // namespace didora::motiontrail
