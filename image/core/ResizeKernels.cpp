/*
 * Supplies separable resizing with a widening factor for shrinking and with lookup tables of
 * filter weights by distance. A table is allocated zeroed, then filled for one filter and width,
 * and its owning pointer frees it through the matching deleter. The functions share no state
 * beyond the table passed in.
 */
#include "image/core/ResizeKernels.h"

#include <cmath>
#include <cstring>
#include <new>

namespace didora {

namespace {

int32_t LessOneAtLeastOne(int32_t extent)
{
    // Widened to 64 bits so that subtracting from the smallest int32_t cannot overflow; the floor
    // of 1 keeps the caller's divisors nonzero.
    const int64_t v = static_cast<int64_t>(extent) - 1;
    return v < 1 ? 1 : static_cast<int32_t>(v);
}

float MaxFloat(float a, float b)
{
    return a < b ? b : a;
}

float MinFloat(float a, float b)
{
    return b < a ? b : a;
}

} // namespace

float ResizeWideningFactor(const Rect& srcRect, const Rect& dstRect)
{
    const float vertical = static_cast<float>(LessOneAtLeastOne(srcRect.Height())) /
                           static_cast<float>(LessOneAtLeastOne(dstRect.Height()));
    const float horizontal = static_cast<float>(LessOneAtLeastOne(srcRect.Width())) /
                             static_cast<float>(LessOneAtLeastOne(dstRect.Width()));
    // The stronger shrink of the two axes decides: heights 101 to 51 give 100 / 50 = 2, hence 1.8.
    // Enlarging ends at 1, and the result never exceeds 2.
    const float r = 0.9f * MaxFloat(vertical, horizontal);
    if (r < 1.0f)
        return 1.0f;
    return MinFloat(r, 2.0f);
}

// The alignment must equal the one used in MakeResizeKernelTable, since aligned storage needs the
// matching aligned delete.
void ResizeKernelTableDeleter::operator()(float* table) const noexcept
{
    ::operator delete[](table, std::align_val_t(32));
}

ResizeKernelTable MakeResizeKernelTable()
{
    void* block = ::operator new[](sizeof(float) * kResizeKernelTableSize, std::align_val_t(32));
    std::memset(block, 0, sizeof(float) * kResizeKernelTableSize);
    return ResizeKernelTable(static_cast<float*>(block));
}

// Needs a positive w, which the bicubic case ignores. An unknown filter leaves the table as it
// was.
void FillResizeKernelTable(float* table, int32_t filter, float w)
{
    // Entry i stands for the distance i * R / 9999, so the last entry is R exactly.
    switch (filter) {
    case ResizeFilterTent: {
        const float scale = 1.0f / w;
        for (int32_t i = 0; i < kResizeKernelTableSize; ++i) {
            const float x = static_cast<float>(i) * 2.0f / 9999.0f;
            // Clamping x to w makes the weight zero from w on; w = 2 and x = 1 give 0.5 * 0.5 =
            // 0.25.
            table[i] = scale * (1.0f - MinFloat(MaxFloat(x, 0.0f), w) / w);
        }
        break;
    }
    case ResizeFilterBicubic:
        for (int32_t i = 0; i < kResizeKernelTableSize; ++i) {
            const float x = static_cast<float>(i) * 2.0f / 9999.0f;
            float k = 0.0f;
            // Both pieces give 0 at x = 1, so the curve has no jump there.
            if (x <= 1.0f)
                k = (1.5f * x - 2.5f) * (x * x) + 1.0f;
            else if (x <= 2.0f)
                k = ((-0.5f * x + 2.5f) * x - 4.0f) * x + 2.0f;
            table[i] = k;
        }
        break;
    case ResizeFilterSinc:
    case ResizeFilterSincUnwidened: {
        // The main lobe of Lanczos-2 stretched to the width w: t is clamped to
        // w (not 2w), so every entry from x = w on is (practically) zero.
        const float scale = 1.0f / w;
        for (int32_t i = 0; i < kResizeKernelTableSize; ++i) {
            const float x = static_cast<float>(i) * 4.0f / 9999.0f;
            const double t = static_cast<double>(MinFloat(MaxFloat(x, 0.0f), w)) / static_cast<double>(w);
            double k = 1.0;
            // At t = 0 the quotient would be 0 / 0, so k keeps its limit, 1.
            if (t != 0.0)
                k = 2.0 * std::sin(3.141592654 * t) * std::sin(1.570796327 * t) / (9.869604403666765 * t * t);
            table[i] = static_cast<float>(k) * scale;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace didora
