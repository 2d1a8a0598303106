#pragma once
// Arithmetic shared by the image resamplers: rounding and clamping of
// samples, index reflection, the widening factor and the sampled kernel
// tables of the separable filters.
//
// Filter codes (carried by every caller of Image<T>::Resample):
//   0 nearest, 1 tent widened by the reduction, 2 bicubic (a = -0.5),
//   3 Lanczos-2 main lobe widened, 4 the same not widened, 5 point sampling.
// Any other code draws nothing.
//
// A kernel table holds kResizeKernelTableSize single-precision values; entry
// i stands for the distance i * R / 9999 (R = 2 for tent and bicubic, R = 4
// for the windowed sinc). Tables are made per call and only read afterwards,
// so concurrent resamples share nothing mutable.
//
// Everything here is pure and thread-safe.

#include "image/core/Rect.h"

#include <cstdint>
#include <memory>

namespace didora {

enum ResizeFilter : int32_t {
    ResizeFilterNearest = 0,
    ResizeFilterTent = 1,
    ResizeFilterBicubic = 2,
    ResizeFilterSinc = 3,
    ResizeFilterSincUnwidened = 4,
    ResizeFilterPoint = 5
};

constexpr int32_t kResizeKernelTableSize = 10000;

/// Truncation of min(max(v + 0.5, 0), 255); NaN gives 0.
inline int32_t RoundToByte(double v)
{
    v += 0.5;
    if (!(v > 0.0))
        return 0;
    if (v > 255.0)
        return 255;
    return static_cast<int32_t>(v);
}

/// Truncation of min(max(v + 0.5, 0), 32768); NaN gives 0.
inline int32_t RoundToWord(double v)
{
    v += 0.5;
    if (!(v > 0.0))
        return 0;
    if (v > 32768.0)
        return 32768;
    return static_cast<int32_t>(v);
}

/// v limited to 0..255.
inline int32_t ClampToByte(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

/// v limited to 0..32768.
inline int32_t ClampToWord(int32_t v)
{
    return v < 0 ? 0 : (v > 32768 ? 32768 : v);
}

/// v limited to lo..hi (lo when v < lo, else the smaller of v and hi; NaN gives hi).
inline float ClampFloat(float v, float lo, float hi)
{
    if (v < lo)
        return lo;
    return v < hi ? v : hi;
}

/// Reflection about the end pixels of lo..hi without repeating them: i < lo
/// becomes 2 lo - i, i > hi becomes 2 hi - i, anything else stays. One
/// reflection only: an index further out than the range is wide may still
/// lie outside afterwards. Saturates instead of overflowing.
inline int32_t MirrorIndex(int32_t i, int32_t lo, int32_t hi)
{
    int64_t r = i;
    if (i < lo)
        r = 2 * static_cast<int64_t>(lo) - i;
    else if (i > hi)
        r = 2 * static_cast<int64_t>(hi) - i;
    if (r > INT32_MAX)
        return INT32_MAX;
    if (r < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

/// The tap index the 4- and 8-tap resamplers read: i reflected once about
/// lo..hi, then clamped into it, so sources narrower than the kernel (down to
/// one pixel) are never read outside. Needs lo <= hi.
inline int32_t ReflectTapIndex(int32_t i, int32_t lo, int32_t hi)
{
    const int32_t r = MirrorIndex(i, lo, hi);
    return r < lo ? lo : (r > hi ? hi : r);
}

/// Widening factor of filters 1 and 3 for mapping `srcRect` onto `dstRect`:
/// r = 0.9 * max(max(sh - 1, 1) / max(dh - 1, 1), max(sw - 1, 1) / max(dw - 1, 1))
/// in single precision; 1 when r < 1, else min(r, 2).
float ResizeWideningFactor(const Rect& srcRect, const Rect& dstRect);

/// Frees a table made by MakeResizeKernelTable.
struct ResizeKernelTableDeleter {
    void operator()(float* table) const noexcept;
};
using ResizeKernelTable = std::unique_ptr<float[], ResizeKernelTableDeleter>;

/// A zero-filled table of kResizeKernelTableSize floats whose start is aligned
/// to 32 bytes. Throws std::bad_alloc.
ResizeKernelTable MakeResizeKernelTable();

/// Fills the table for filter 1 (tent, widening w), 2 (bicubic) or 3 and 4
/// (windowed sinc, widening w; callers pass 1 for filter 4). Other codes leave
/// the table as it is.
void FillResizeKernelTable(float* table, int32_t filter, float w);

/// Table index of distance d for the tables over 0..2: truncation of
/// |d| * 0.5 * 9999 in single precision, at most 9999.
inline int32_t KernelIndexR2(float d)
{
    const float a = d < 0.0f ? -d : d;
    const float s = a * 0.5f * 9999.0f;
    return s < 9999.0f ? static_cast<int32_t>(s) : 9999;
}

/// Table index of distance d for the table over 0..4: truncation of
/// |d| * 2499.75 in single precision, at most 9999.
inline int32_t KernelIndexR4(float d)
{
    const float a = d < 0.0f ? -d : d;
    const float s = a * (9999.0f * 0.25f);
    return s < 9999.0f ? static_cast<int32_t>(s) : 9999;
}

} // namespace didora
