/*
 * Zeroes the four outputs, then lets the hook, when one is installed, overwrite them.
 */
#include "image/core/ColorConversion.h"

namespace didora {

std::atomic<ColorConversionFunction> ColorConversionHook{nullptr};

void ConvertColorThroughHook(int32_t sourceModel, const int16_t source[4], int32_t targetModel, int16_t target[4])
{
    // Clearing comes first, so an overlapping source would be lost.
    for (int i = 0; i < 4; ++i)
        target[i] = 0;
    const ColorConversionFunction hook = ColorConversionHook.load(std::memory_order_acquire);
    if (hook)
        hook(sourceModel, source, targetModel, target);
}

} // namespace didora
