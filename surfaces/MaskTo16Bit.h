#pragma once
// Selection masks in the 16-bit range the bevel engines work in: 8-bit
// samples v become (32768 v + 128) / 255 in integer division (255 gives
// 32768, 128 gives 16448, 127 gives 16320), 16-bit samples stay.

#include "image/core/ParallelFor.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>
#include <memory>

namespace didora {

inline uint16_t MaskSampleTo16Bit(uint8_t v)
{
    return static_cast<uint16_t>((32768u * v + 128u) / 255u);
}

inline uint16_t MaskSampleTo16Bit(uint16_t v)
{
    return v;
}

/// MaskSampleTo16Bit of every 8-bit value, by value.
inline const uint16_t* MaskTo16BitTable()
{
    static const struct Table {
        uint16_t values[256];
        Table()
        {
            for (int v = 0; v < 256; ++v)
                values[v] = MaskSampleTo16Bit(static_cast<uint8_t>(v));
        }
    } table;
    return table.values;
}

/// A new 16-bit copy of the mask over the mask's own rectangle, outside value
/// 0, its rows on up to `threads` threads. Throws std::bad_alloc ("bad
/// allocation") when the memory cannot be had. T = unsigned char or unsigned
/// short.
template <typename T>
std::unique_ptr<SingleChannelImage<uint16_t>> NewMaskCopy16(const SingleChannelImage<T>& mask, int threads = 1)
{
    auto copy = std::make_unique<SingleChannelImage<uint16_t>>(mask.Bounds());
    copy->outsideValue = 0;
    const Rect b = mask.Bounds();
    ParallelForRows(b.top, b.bottom, threads, [&](int32_t y) {
        const T* src = mask.PixelAddress(b.left, y);
        uint16_t* dst = copy->PixelAddress(b.left, y);
        for (int32_t x = 0, n = b.Width(); x < n; ++x)
            dst[x] = MaskSampleTo16Bit(src[static_cast<int64_t>(x) * mask.pixelStep]);
    });
    return copy;
}

} // namespace didora
