#include "engines/BoxFilter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace didora {

namespace {

// sum / size in double, truncated; kept inside T (an even size averages
// 2r + 1 samples over 2r and could otherwise leave the sample range).
template <typename T>
T Average(int64_t sum, int size)
{
    const double v = static_cast<double>(sum) / static_cast<double>(size);
    if (!(v > 0.0))
        return T(0);
    const double maxValue = static_cast<double>(std::numeric_limits<T>::max());
    return v >= maxValue ? std::numeric_limits<T>::max() : static_cast<T>(v);
}

} // namespace

template <typename T>
void BoxFilter(SingleChannelImage<T>& image, int size, AbortTester& abort, ProgressUpdateSink* progress)
{
    const Rect bounds = image.Bounds();
    if (size < 1 || bounds.IsEmpty())
        return;
    const int64_t r = size / 2;
    const int32_t width = bounds.Width();
    const int32_t height = bounds.Height();

    SingleChannelImage<T> temporary(bounds);
    temporary.outsideValue = T(0);
    // The column pass would touch every page of the fresh temporary image in
    // its first columns, a long stretch without a question to the tester:
    // the pages are touched here, a band of rows at a time.
    for (int32_t y = bounds.top; y < bounds.bottom; y += 64) {
        abort.ThrowIfAborted();
        temporary.FillRect(T(0), Rect(bounds.left, y, bounds.right, y + std::min<int32_t>(64, bounds.bottom - y)));
    }

    // Vertical pass: a window of 2r + 1 rows slides down each column; rows
    // beyond the rectangle contribute the outside value.
    const int64_t outside = static_cast<int64_t>(image.outsideValue);
    for (int32_t x = bounds.left; x < bounds.right; ++x) {
        abort.ThrowIfAborted();
        if (progress)
            progress->SetProgress(0.5 * static_cast<double>(x - bounds.left) / static_cast<double>(width));
        const T* column = image.SampleAddress(x, bounds.top);
        const int64_t stride = image.rowStep;
        auto sample = [&](int64_t row) -> int64_t {
            return (row >= 0 && row < height) ? static_cast<int64_t>(column[row * stride]) : outside;
        };
        // Window for row 0: rows -r .. r.
        int64_t sum = 0;
        const int64_t lastInside = r < height - 1 ? r : height - 1;
        for (int64_t k = 0; k <= lastInside; ++k)
            sum += sample(k);
        sum += (2 * r + 1 - (lastInside + 1)) * outside;
        T* out = temporary.SampleAddress(x, bounds.top);
        const int64_t outStride = temporary.rowStep;
        for (int64_t y = 0; y < height; ++y) {
            out[y * outStride] = Average<T>(sum, size);
            sum += sample(y + r + 1) - sample(y - r);
        }
    }

    // Horizontal pass, again column by column: one running sum per row
    // slides right; columns beyond the rectangle contribute 0.
    std::vector<int64_t> rowSums(static_cast<size_t>(height), 0);
    const int64_t tempStride = temporary.rowStep;
    const T* tempOrigin = temporary.SampleAddress(bounds.left, bounds.top);
    auto tempSample = [&](int64_t column, int64_t row) -> int64_t {
        return (column >= 0 && column < width) ? static_cast<int64_t>(tempOrigin[row * tempStride + column]) : 0;
    };
    const int64_t lastInside = r < width - 1 ? r : width - 1;
    for (int64_t y = 0; y < height; ++y) {
        int64_t sum = 0;
        for (int64_t k = 0; k <= lastInside; ++k)
            sum += tempSample(k, y);
        rowSums[static_cast<size_t>(y)] = sum;
    }
    const int64_t imageStride = image.rowStep;
    T* imageOrigin = image.SampleAddress(bounds.left, bounds.top);
    for (int64_t cx = 0; cx < width; ++cx) {
        abort.ThrowIfAborted();
        if (progress)
            progress->SetProgress(0.5 + 0.5 * static_cast<double>(cx) / static_cast<double>(width));
        for (int64_t y = 0; y < height; ++y) {
            int64_t& sum = rowSums[static_cast<size_t>(y)];
            imageOrigin[y * imageStride + cx] = Average<T>(sum, size);
            sum += tempSample(cx + r + 1, y) - tempSample(cx - r, y);
        }
    }
}

template void BoxFilter<unsigned char>(SingleChannelImage<unsigned char>&, int, AbortTester&, ProgressUpdateSink*);
template void BoxFilter<unsigned short>(SingleChannelImage<unsigned short>&, int, AbortTester&, ProgressUpdateSink*);

} // namespace didora
