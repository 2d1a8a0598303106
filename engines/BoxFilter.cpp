#include "engines/BoxFilter.h"

#include "image/core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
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

/// Rows per band of either pass.
constexpr int64_t kBandRows = 64;

/// Runs body(first, last) over bands of kBandRows of the rows 0 .. height on
/// up to `threads` threads; the calling thread reports from + (to - from) x
/// the share of bands done before each band it takes.
template <typename Body>
void ForBands(int64_t height, int threads, ProgressUpdateSink* progress, double from, double to, const Body& body)
{
    const int bands = static_cast<int>((height + kBandRows - 1) / kBandRows);
    std::atomic<int> done(0);
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(bands, threads, [&](int band) {
        if (progress && std::this_thread::get_id() == caller)
            progress->SetProgress(from + (to - from) * static_cast<double>(done.load()) / bands);
        const int64_t first = band * kBandRows;
        body(first, std::min(height, first + kBandRows));
        ++done;
    });
}

} // namespace

template <typename T>
void BoxFilter(SingleChannelImage<T>& image, int size, AbortTester& abort, ProgressUpdateSink* progress, int threads)
{
    const Rect bounds = image.Bounds();
    if (size < 1 || bounds.IsEmpty())
        return;
    abort.ThrowIfAborted();
    const int64_t r = size / 2;
    const int64_t width = bounds.Width();
    const int64_t height = bounds.Height();

    SingleChannelImage<T> temporary(bounds);
    const int64_t stride = image.rowStep;
    const int64_t tempStride = temporary.rowStep;
    const T* origin = image.SampleAddress(bounds.left, bounds.top);
    T* tempOrigin = temporary.SampleAddress(bounds.left, bounds.top);

    // Vertical pass, a band of rows at a time: a window of 2r + 1 rows
    // slides down every column at once; rows beyond the rectangle contribute
    // the outside value. The sums are exact integers, so a band that starts
    // its own sums gives the values of one window sliding from the top.
    const int64_t outside = static_cast<int64_t>(image.outsideValue);
    ForBands(height, threads, progress, 0.0, 0.5, [&](int64_t first, int64_t last) {
        std::vector<int64_t> sums(static_cast<size_t>(width), 0);
        const auto add = [&](int64_t row, int64_t sign) {
            if (row >= 0 && row < height) {
                const T* in = origin + row * stride;
                for (int64_t x = 0; x < width; ++x)
                    sums[static_cast<size_t>(x)] += sign * static_cast<int64_t>(in[x]);
            } else {
                for (int64_t x = 0; x < width; ++x)
                    sums[static_cast<size_t>(x)] += sign * outside;
            }
        };
        for (int64_t k = first - r; k <= first + r; ++k)
            add(k, 1);
        for (int64_t y = first; y < last; ++y) {
            abort.ThrowIfAborted();
            T* out = tempOrigin + y * tempStride;
            for (int64_t x = 0; x < width; ++x)
                out[x] = Average<T>(sums[static_cast<size_t>(x)], size);
            if (y + 1 < last) {
                add(y + r + 1, 1);
                add(y - r, -1);
            }
        }
    });

    // Horizontal pass, row by row: one running sum slides right; columns
    // beyond the rectangle contribute 0.
    const int64_t lastInside = r < width - 1 ? r : width - 1;
    T* imageOrigin = image.SampleAddress(bounds.left, bounds.top);
    ForBands(height, threads, progress, 0.5, 1.0, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            abort.ThrowIfAborted();
            const T* in = tempOrigin + y * tempStride;
            T* out = imageOrigin + y * stride;
            const auto sample = [&](int64_t column) -> int64_t {
                return (column >= 0 && column < width) ? static_cast<int64_t>(in[column]) : 0;
            };
            int64_t sum = 0;
            for (int64_t k = 0; k <= lastInside; ++k)
                sum += in[k];
            for (int64_t x = 0; x < width; ++x) {
                out[x] = Average<T>(sum, size);
                sum += sample(x + r + 1) - sample(x - r);
            }
        }
    });
}

template void BoxFilter<unsigned char>(SingleChannelImage<unsigned char>&, int, AbortTester&, ProgressUpdateSink*, int);
template void BoxFilter<unsigned short>(SingleChannelImage<unsigned short>&, int, AbortTester&, ProgressUpdateSink*,
                                        int);

} // namespace didora
