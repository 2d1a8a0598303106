#pragma once
// Bilinear reads of Backlight's 16-bit light image at 16.16 fixed-point
// points. Coordinates are 64-bit so that images of 32768 pixels or more a
// side keep their exact positions. Pure; safe on any thread.

#include "image/core/SingleChannelImage.h"

#include <cstdint>

namespace didora::backlight {

/// The sample of `image` at (x, y) in 16.16 fixed point: the four pixels
/// around (x >> 16, y >> 16) (each the image's outside value beyond its
/// rectangle); their common value when all four are equal, otherwise the
/// bilinear mix with weights ((65536 - fx)(65536 - fy)) >> 16 and so on (fx,
/// fy the fractions in 1/65536), summed in unsigned 32 bits and shifted down
/// by 16 (exact for samples up to 32768, the light image's range). Shifts of
/// negative coordinates round toward minus infinity.
inline uint16_t SampleBilinearFixed(const SingleChannelImage<unsigned short>& image, int64_t x, int64_t y)
{
    const int64_t x0 = x >> 16;
    const int64_t y0 = y >> 16;
    const int64_t fx = x - x0 * 65536;
    const int64_t fy = y - y0 * 65536;
    const Rect& b = image.Bounds();
    const unsigned short outside = image.outsideValue;
    auto at = [&](int64_t px, int64_t py) -> uint32_t {
        if (px < b.left || px >= b.right || py < b.top || py >= b.bottom)
            return outside;
        return *image.SampleAddress(static_cast<int32_t>(px), static_cast<int32_t>(py));
    };
    const uint32_t q00 = at(x0, y0);
    const uint32_t q01 = at(x0, y0 + 1);
    const uint32_t q10 = at(x0 + 1, y0);
    const uint32_t q11 = at(x0 + 1, y0 + 1);
    if (q00 == q01 && q00 == q10 && q00 == q11)
        return static_cast<uint16_t>(q00);
    const uint32_t w00 = static_cast<uint32_t>(((65536 - fx) * (65536 - fy)) >> 16);
    const uint32_t w10 = static_cast<uint32_t>((fx * (65536 - fy)) >> 16);
    const uint32_t w01 = static_cast<uint32_t>(((65536 - fx) * fy) >> 16);
    const uint32_t w11 = static_cast<uint32_t>((fx * fy) >> 16);
    return static_cast<uint16_t>((q00 * w00 + q10 * w10 + q01 * w01 + q11 * w11) >> 16);
}

} // namespace didora::backlight
