// Image<T>::Resample and its resamplers.
//
// Coordinates: destination column x maps to the source column
//   sx(x) = (x - cx_d) * (sw / dw) + cx_s,
//   cx_d = dstRect.left + (dw - 1) * 0.5,  cx_s = srcRect.left + (sw - 1) * 0.5,
// in single precision; rows alike. The two rectangles share their centre and
// their outer edges correspond.
//
// The separable resamplers compute weights once per destination column and
// row, filter each source row horizontally once into a ring of float rows and
// combine the ring vertically. Every destination pixel depends only on the
// mapping rectangles and its own coordinates, never on which part of the
// destination a call covers: a destination cut into tiles gives the same
// bytes as one call over the whole.

#include "image/core/Image.h"
#include "image/core/ResampleRows.h"
#include "image/core/ResizeKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace didora {

namespace {

/// Mapping of one axis, all in single precision.
struct AxisMap {
    float dstCenter = 0.0f;
    float srcCenter = 0.0f;
    float scale = 1.0f;

    AxisMap(int32_t srcStart, int32_t srcExtent, int32_t dstStart, int32_t dstExtent)
        : dstCenter(static_cast<float>(dstStart) + static_cast<float>(dstExtent - 1) * 0.5f),
          srcCenter(static_cast<float>(srcStart) + static_cast<float>(srcExtent - 1) * 0.5f),
          scale(static_cast<float>(srcExtent) / static_cast<float>(dstExtent))
    {
    }

    float Map(int32_t d) const { return (static_cast<float>(d) - dstCenter) * scale + srcCenter; }
};

/// Truncation toward zero, limited to +-2^30 so that tap arithmetic around
/// the result can never overflow (such positions lie far outside any image
/// and end up clamped to its edge anyway).
int32_t TruncateSaturated(float v)
{
    constexpr float kLimit = 1073741824.0f;
    if (!(v > -kLimit))
        return v != v ? 0 : -1073741824;
    if (v >= kLimit)
        return 1073741824;
    return static_cast<int32_t>(v);
}

int32_t FloorSaturated(float v)
{
    return TruncateSaturated(std::floor(v));
}

/// 64-bit extent of [a, b) when it is positive and fits 32 bits, else 0.
int32_t Extent(int32_t a, int32_t b)
{
    const int64_t e = static_cast<int64_t>(b) - a;
    return (e > 0 && e <= std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(e) : 0;
}

bool IsNormal(const Rect& r)
{
    return Extent(r.left, r.right) > 0 && Extent(r.top, r.bottom) > 0;
}

/// Element count a * b * c for a temporary array; throws std::bad_alloc when
/// it cannot be addressed, so callers see out-of-memory before any write.
size_t CheckedCount(int64_t a, int64_t b, int64_t c = 1)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 64;
    if (a < 0 || b < 0 || c < 0)
        throw std::bad_alloc();
    if (a != 0 && b > kMax / a)
        throw std::bad_alloc();
    const int64_t ab = a * b;
    if (ab != 0 && c > kMax / ab)
        throw std::bad_alloc();
    return static_cast<size_t>(ab * c);
}

/// Preconditions every resampler needs to stay inside both images.
template <typename T>
bool CanResample(const Image<T>& dst, const Image<T>& src, const Rect& srcRect, const Rect& dstRect)
{
    if (!IsNormal(srcRect) || !IsNormal(dstRect) || !IsNormal(src.Bounds()))
        return false;
    if (dst.pixelStep <= 0 || dst.pixelStep != src.pixelStep || src.Data() == nullptr)
        return false;
    return !Rect::Intersection(srcRect, src.Bounds()).IsEmpty();
}

/// Taps and normalised weights of one axis: for every destination position,
/// kTaps source indices (already reflected and clamped, as offsets in
/// samples) and kTaps weights adding up to 1.
template <int kTaps>
struct AxisWeights {
    std::vector<int64_t> offsets;
    std::vector<float> weights;
    std::vector<int32_t> firstTap; ///< first tap position before reflection

    void Compute(const AxisMap& map, int32_t dstStart, int32_t dstExtent, int32_t boundsStart, int32_t boundsExtent,
                 int64_t step, const float* table)
    {
        const int32_t lo = boundsStart;
        const int32_t hi = static_cast<int32_t>(static_cast<int64_t>(boundsStart) + boundsExtent - 1);
        constexpr int32_t kBefore = kTaps / 2 - 1; // taps left of the truncated position
        for (int32_t d = 0; d < dstExtent; ++d) {
            const float p = map.Map(dstStart + d);
            const int32_t i = TruncateSaturated(p);
            const float f = p - static_cast<float>(i);
            float w[kTaps];
            float sum = 0.0f;
            for (int32_t j = 0; j < kTaps; ++j) {
                const float distance = f - static_cast<float>(j - kBefore);
                w[j] = table[kTaps == 4 ? KernelIndexR2(distance) : KernelIndexR4(distance)];
                sum += w[j];
            }
            const size_t base = static_cast<size_t>(d) * kTaps;
            for (int32_t j = 0; j < kTaps; ++j) {
                weights[base + j] = sum != 0.0f ? w[j] / sum : w[j];
                const int32_t index = ReflectTapIndex(i + j - kBefore, lo, hi);
                offsets[base + j] = (static_cast<int64_t>(index) - lo) * step;
            }
            firstTap[static_cast<size_t>(d)] = i - kBefore;
        }
    }

    void Allocate(int32_t dstExtent)
    {
        const size_t n = CheckedCount(dstExtent, kTaps);
        offsets.resize(n);
        weights.resize(n);
        firstTap.resize(static_cast<size_t>(dstExtent));
    }
};

/// The separable resampler with kTaps taps per direction.
template <typename T, int kTaps>
void ResampleSeparable(Image<T>& dst, const Image<T>& src, const Rect& srcRect, const Rect& dstRect,
                       const float* table)
{
    if (!CanResample(dst, src, srcRect, dstRect) || table == nullptr)
        return;
    const Rect out = dst.Bounds();
    const int32_t outWidth = Extent(out.left, out.right);
    const int32_t outHeight = Extent(out.top, out.bottom);
    if (outWidth == 0 || outHeight == 0)
        return;
    const Rect& in = src.Bounds();
    const int32_t spp = src.pixelStep;
    const AxisMap xMap(srcRect.left, Extent(srcRect.left, srcRect.right), dstRect.left,
                       Extent(dstRect.left, dstRect.right));
    const AxisMap yMap(srcRect.top, Extent(srcRect.top, srcRect.bottom), dstRect.top,
                       Extent(dstRect.top, dstRect.bottom));

    // Every temporary first, so running out of memory leaves the destination untouched.
    AxisWeights<kTaps> columns;
    AxisWeights<kTaps> rows;
    columns.Allocate(outWidth);
    rows.Allocate(outHeight);
    // One spare float per ring row: the vector form of 3-sample pixels writes
    // a fourth lane past the last pixel.
    const size_t rowSamples = CheckedCount(outWidth, spp);
    const size_t ringRow = rowSamples + 1;
    std::vector<float> ringStore(CheckedCount(static_cast<int64_t>(ringRow), kTaps));
    std::vector<uint8_t> tapLayout(CheckedCount(outWidth, 1));

    columns.Compute(xMap, out.left, outWidth, in.left, Extent(in.left, in.right), spp, table);
    rows.Compute(yMap, out.top, outHeight, in.top, Extent(in.top, in.bottom), src.rowStep, table);

    float* ring[kTaps];
    for (int32_t j = 0; j < kTaps; ++j)
        ring[j] = ringStore.data() + static_cast<size_t>(j) * ringRow;
    const resample_rows::RowFilter<T, kTaps> filterRow = resample_rows::RowFilterFor<T, kTaps>(spp);
    resample_rows::MarkTapLayout(columns.offsets.data(), kTaps, outWidth, spp,
                                 (static_cast<int64_t>(Extent(in.left, in.right)) - 1) * spp, tapLayout.data());
    const T* srcData = src.Data();
    const auto loadRow = [&](int32_t slot, size_t tapIndex) {
        filterRow(srcData + rows.offsets[tapIndex], columns.offsets.data(), columns.weights.data(), outWidth, spp,
                  tapLayout.data(), ring[slot]);
    };

    bool loaded = false;
    int32_t windowStart = 0;
    for (int32_t y = 0; y < outHeight; ++y) {
        const int32_t first = rows.firstTap[static_cast<size_t>(y)];
        const size_t base = static_cast<size_t>(y) * kTaps;
        if (!loaded) {
            for (int32_t j = 0; j < kTaps; ++j)
                loadRow(j, base + j);
            loaded = true;
            windowStart = first;
        } else if (first > windowStart) {
            // The window moved down by k rows: keep the rows it still covers
            // and filter only the new ones at its end.
            const int64_t k = static_cast<int64_t>(first) - windowStart;
            const int32_t turn = k < kTaps ? static_cast<int32_t>(k) : kTaps;
            std::rotate(ring, ring + turn, ring + kTaps);
            for (int32_t j = kTaps - turn; j < kTaps; ++j)
                loadRow(j, base + j);
            windowStart = first;
        }
        resample_rows::CombineRows<T, kTaps>(ring, rows.weights.data() + base, static_cast<int64_t>(rowSamples),
                              dst.PixelAddress(out.left, out.top + y));
    }
}

} // namespace

template <typename T>
void Image<T>::Resample(const Image& source, const Rect& srcRect, const Rect& dstRect, int32_t filter)
{
    if (srcRect.SameSize(dstRect)) {
        CopyRectFrom(source, source.Bounds());
        return;
    }
    ResizeKernelTable table = MakeResizeKernelTable();
    switch (filter) {
    case ResizeFilterNearest:
        ResampleNearest(source, srcRect, dstRect);
        break;
    case ResizeFilterTent:
        FillResizeKernelTable(table.get(), filter, ResizeWideningFactor(srcRect, dstRect));
        ResampleKernel(source, srcRect, dstRect, table.get());
        break;
    case ResizeFilterBicubic:
        FillResizeKernelTable(table.get(), filter, 1.0f);
        ResampleKernel(source, srcRect, dstRect, table.get());
        break;
    case ResizeFilterSinc:
        FillResizeKernelTable(table.get(), filter, ResizeWideningFactor(srcRect, dstRect));
        ResampleSinc(source, srcRect, dstRect, table.get());
        break;
    case ResizeFilterSincUnwidened:
        FillResizeKernelTable(table.get(), filter, 1.0f);
        ResampleSinc(source, srcRect, dstRect, table.get());
        break;
    case ResizeFilterPoint:
        ResamplePoint(source, srcRect, dstRect);
        break;
    default:
        break;
    }
}

template <typename T>
void Image<T>::ResampleKernel(const Image& source, const Rect& srcRect, const Rect& dstRect, const float* table)
{
    ResampleSeparable<T, 4>(*this, source, srcRect, dstRect, table);
}

template <typename T>
void Image<T>::ResampleSinc(const Image& source, const Rect& srcRect, const Rect& dstRect, const float* table)
{
    ResampleSeparable<T, 8>(*this, source, srcRect, dstRect, table);
}

template <typename T>
void Image<T>::ResampleNearest(const Image& source, const Rect& srcRect, const Rect& dstRect)
{
    if (!CanResample(*this, source, srcRect, dstRect))
        return;
    const Rect out = Bounds();
    const int32_t outWidth = Extent(out.left, out.right);
    const int32_t outHeight = Extent(out.top, out.bottom);
    if (outWidth == 0 || outHeight == 0)
        return;
    // Positions are clamped into the part of the source rectangle that the
    // source image holds.
    const Rect clip = Rect::Intersection(srcRect, source.Bounds());
    const AxisMap xMap(srcRect.left, Extent(srcRect.left, srcRect.right), dstRect.left,
                       Extent(dstRect.left, dstRect.right));
    const AxisMap yMap(srcRect.top, Extent(srcRect.top, srcRect.bottom), dstRect.top,
                       Extent(dstRect.top, dstRect.bottom));

    std::vector<int32_t> columns(CheckedCount(outWidth, 1));
    for (int32_t x = 0; x < outWidth; ++x)
        columns[static_cast<size_t>(x)] =
            std::min(std::max(FloorSaturated(xMap.Map(out.left + x) + 0.5f), clip.left), clip.right - 1);

    const int32_t n = pixelStep;
    for (int32_t y = 0; y < outHeight; ++y) {
        const int32_t sy = std::min(std::max(FloorSaturated(yMap.Map(out.top + y) + 0.5f), clip.top), clip.bottom - 1);
        T* d = PixelAddress(out.left, out.top + y);
        for (int32_t x = 0; x < outWidth; ++x, d += n) {
            const T* s = source.PixelAddress(columns[static_cast<size_t>(x)], sy);
            std::copy(s, s + n, d);
        }
    }
}

template <typename T>
void Image<T>::ResamplePoint(const Image& source, const Rect& srcRect, const Rect& dstRect)
{
    if (Bounds() == source.Bounds()) {
        CopyOverlapFrom(source);
        return;
    }
    if (!CanResample(*this, source, srcRect, dstRect))
        return;
    const Rect out = Bounds();
    const int32_t outWidth = Extent(out.left, out.right);
    const int32_t outHeight = Extent(out.top, out.bottom);
    if (outWidth == 0 || outHeight == 0)
        return;
    // Positions are clamped into the source image's bounds, not the rectangle.
    const Rect& in = source.Bounds();
    const int32_t inWidth = Extent(in.left, in.right);
    const int32_t inHeight = Extent(in.top, in.bottom);
    const AxisMap xMap(srcRect.left, Extent(srcRect.left, srcRect.right), dstRect.left,
                       Extent(dstRect.left, dstRect.right));
    const AxisMap yMap(srcRect.top, Extent(srcRect.top, srcRect.bottom), dstRect.top,
                       Extent(dstRect.top, dstRect.bottom));

    std::vector<int64_t> columnOffsets(CheckedCount(outWidth, 1));
    std::vector<int64_t> rowOffsets(CheckedCount(outHeight, 1));
    for (int32_t x = 0; x < outWidth; ++x) {
        const float p = xMap.srcCenter + 0.5f + (static_cast<float>(out.left + x) - xMap.dstCenter) * xMap.scale;
        const int64_t c = static_cast<int64_t>(FloorSaturated(p)) - in.left;
        columnOffsets[static_cast<size_t>(x)] = std::min<int64_t>(std::max<int64_t>(c, 0), inWidth - 1) * source.pixelStep;
    }
    for (int32_t y = 0; y < outHeight; ++y) {
        const float p = yMap.srcCenter + 0.5f + (static_cast<float>(out.top + y) - yMap.dstCenter) * yMap.scale;
        const int64_t r = static_cast<int64_t>(FloorSaturated(p)) - in.top;
        rowOffsets[static_cast<size_t>(y)] = std::min<int64_t>(std::max<int64_t>(r, 0), inHeight - 1) * source.rowStep;
    }

    const int32_t n = pixelStep;
    const T* srcData = source.Data();
    for (int32_t y = 0; y < outHeight; ++y) {
        const T* srcRow = srcData + rowOffsets[static_cast<size_t>(y)];
        T* d = PixelAddress(out.left, out.top + y);
        for (int32_t x = 0; x < outWidth; ++x, d += n) {
            const T* s = srcRow + columnOffsets[static_cast<size_t>(x)];
            std::copy(s, s + n, d);
        }
    }
}

#define DIDORA_INSTANTIATE_RESAMPLE(T)                                                                       \
    template void Image<T>::Resample(const Image<T>&, const Rect&, const Rect&, int32_t);                      \
    template void Image<T>::ResampleNearest(const Image<T>&, const Rect&, const Rect&);                        \
    template void Image<T>::ResamplePoint(const Image<T>&, const Rect&, const Rect&);                          \
    template void Image<T>::ResampleKernel(const Image<T>&, const Rect&, const Rect&, const float*);           \
    template void Image<T>::ResampleSinc(const Image<T>&, const Rect&, const Rect&, const float*);

DIDORA_INSTANTIATE_RESAMPLE(unsigned char)
DIDORA_INSTANTIATE_RESAMPLE(unsigned short)

#undef DIDORA_INSTANTIATE_RESAMPLE

} // namespace didora
