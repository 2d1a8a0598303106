/*
 * Smooths a float map in place with a square window, where a predicate picks which values enter
 * each mean. Both public filters are thin wrappers that hand their own predicate to one shared
 * template. That template reads from a padded copy and writes to the image, so parts running on
 * different threads touch separate rows and share only the finished-row counter and the abort
 * tester.
 */
#include "engines/MeanFilters.h"

#include "engines/SaturatedRect.h"
#include "image/core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace didora {

namespace {

/// Rows handed out at once: enough work per claim, enough claims per thread.
constexpr int32_t kRowsPerPart = 8;

template <typename Accept>
void MeanFilter(SingleChannelImage<float>& image, int32_t windowSize, AbortTester& abort, ProgressUpdateSink* progress,
                int threads, Accept accept)
{
    const Rect r = image.Bounds();
    if (r.IsEmpty())
        return;
    const int32_t hw = std::max(windowSize, 1) / 2;
    // The copy with a border of zeros, so no window read needs a bounds test.
    SingleChannelImage<float> copy(InflatedSaturated(r, hw));
    // Must come before the rows are copied in, since it sets the border that they leave untouched.
    copy.Fill(0.0f);
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::copy(image.SampleAddress(r.left, y), image.SampleAddress(r.left, y) + r.Width(),
                  copy.SampleAddress(r.left, y));

    const int32_t rows = r.Height();
    // Rounds up so a short last part is kept: 20 rows give 3 parts of 8, 8 and 4.
    const int parts = (rows + kRowsPerPart - 1) / kRowsPerPart;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int32_t> done{0};
    ParallelFor(parts, std::max(1, threads), [&](int part) {
        const int32_t y0 = r.top + part * kRowsPerPart;
        const int32_t y1 = std::min(r.bottom, y0 + kRowsPerPart);
        for (int32_t y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            float* out = image.SampleAddress(r.left, y);
            for (int32_t x = r.left; x < r.right; ++x) {
                const float cv = *copy.SampleAddress(x, y);
                float sum = 0.0f;
                int32_t count = 0;
                for (int32_t wy = y - hw; wy <= y + hw; ++wy) {
                    const float* w = copy.SampleAddress(x - hw, wy);
                    for (int32_t i = 0; i <= 2 * hw; ++i) {
                        const float wv = w[i];
                        if (accept(cv, wv)) {
                            sum += wv;
                            ++count;
                        }
                    }
                }
                out[x - r.left] = count != 0 ? sum / static_cast<float>(count) : 0.0f;
            }
        }
        // fetch_add returns the count before this part, so the part's own rows are added again to
        // include them.
        const int32_t finished = done.fetch_add(y1 - y0) + (y1 - y0);
        // Rows finished by helpers are counted but not reported by them, so the last value
        // reported can stay below 1.
        if (progress && std::this_thread::get_id() == caller)
            progress->SetProgress(static_cast<double>(finished) / rows);
    });
}

} // namespace

void SelectiveMeanFilter(SingleChannelImage<float>& image, int32_t windowSize, double tolerance, AbortTester& abort,
                         ProgressUpdateSink* progress, int threads)
{
    MeanFilter(image, windowSize, abort, progress, threads, [tolerance](float cv, float wv) {
        // The comparison is strict, so a tolerance of 0 accepts nothing and clears the image. A
        // pixel holding 0 is filled from positive neighbours smaller than the tolerance.
        return wv > 0.0f && std::fabs(static_cast<double>(cv) - static_cast<double>(wv)) < tolerance;
    });
}

void ThresholdMeanFilter(SingleChannelImage<float>& image, int32_t windowSize, double threshold, AbortTester& abort,
                         ProgressUpdateSink* progress, int threads)
{
    MeanFilter(image, windowSize, abort, progress, threads, [threshold](float cv, float wv) {
        (void)cv;
        // With a negative threshold the zeros, border included, are counted too and pull the mean
        // towards 0.
        return static_cast<double>(wv) > threshold;
    });
}

} // namespace didora
