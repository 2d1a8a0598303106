/*
 * Blurs an image in place with kernels that differ from row to row, one sample of the pixel at a
 * time. Make packs the normalised kernels into one array; the horizontal pass convolves the area
 * rows with them, and the vertical pass scatters those stored results into double accumulators,
 * then overwrites the image rows. The vertical pass reads what the horizontal pass wrote, so the
 * first ParallelFor has to finish before the second begins. Parallel parts share the read-only
 * kernels and a progress counter, and write to separate rows or separate column bands.
 */
#include "engines/PerspectiveBlur.h"

#include "engines/ConvolveRow.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace didora {

namespace {

// Caps the reach so that its ceiling still fits an int, even when the reach is infinite.
constexpr double kMaxReach = 1073741824.0; // 2^30
/// Columns the vertical pass keeps in one accumulator band.
constexpr int kBand = 64;

// Four doubles with the alignment lowered to that of a single double; vector_size is a GCC and
// Clang extension.
typedef double Double4 __attribute__((vector_size(32), aligned(8)));

/// acc[i] += w * src[i] for i < n, four at a time where possible (the same
/// product and sum per element either way).
inline void AddWeighted(double* acc, double w, const double* src, int n)
{
    int i = 0;
    const Double4 wv = {w, w, w, w};
    for (; i + 4 <= n; i += 4) {
        Double4 a;
        Double4 s;
        // Copying through memcpy demands no 32-byte alignment of acc or src. With n = 6 this loop
        // takes elements 0 to 3 and the tail loop takes 4 and 5.
        std::memcpy(&a, acc + i, sizeof a);
        std::memcpy(&s, src + i, sizeof s);
        a += wv * s;
        std::memcpy(acc + i, &a, sizeof a);
    }
    for (; i < n; ++i)
        acc[i] += w * src[i];
}

// Adds a half and truncates. The range tests precede the cast because converting an out-of-range
// double to an integer is undefined; NaN fails the first test and gives 0. With 8-bit samples
// 254.5 and 300 both give 255, and -0.7 gives 0.
template <typename T>
inline T RoundToSample(double v)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const double r = v + 0.5;
    if (!(r > 0.0))
        return 0;
    return static_cast<T>(r >= kMax ? kMax : r);
}

/// Reports progress from the calling thread as parts finish elsewhere.
class PartProgress {
public:
    PartProgress(ProgressUpdateSink& sink, double from, double to, int parts)
        : m_sink(sink), m_from(from), m_to(to), m_parts(parts), m_caller(std::this_thread::get_id())
    {
    }
    /// Before a part: reports the share of parts finished, on the calling thread.
    void Before()
    {
        // Helper threads only count, so the sink is called from the constructing thread alone. The
        // part about to start is not yet counted: with 4 parts from 0 to 0.5, two of them
        // finished, this reports 0.25.
        if (std::this_thread::get_id() == m_caller && m_parts > 0)
            m_sink.SetProgress(m_from + (m_to - m_from) * m_done.load(std::memory_order_relaxed) / m_parts);
    }
    void After() { m_done.fetch_add(1, std::memory_order_relaxed); }

private:
    ProgressUpdateSink& m_sink;
    double m_from;
    double m_to;
    int m_parts;
    std::thread::id m_caller;
    std::atomic<int> m_done{0};
};

} // namespace

PerspectiveBlurKernels PerspectiveBlurKernels::Make(double reach, double baseWidth, int rows)
{
    PerspectiveBlurKernels k;
    if (!(reach > 0.0))
        return k;
    const double a = std::min(reach, kMaxReach);
    k.margin = static_cast<int>(std::ceil(a));
    // Keeps the farthest weight, limit - 1, within the margin: margins 1 and 2 give a farthest
    // offset of 1, margin 5 gives 4. The vertical pass relies on this to stay inside the image.
    k.limit = k.margin < 3 ? 2 : k.margin;
    if (rows < 1)
        return k;
    const double b = baseWidth;
    k.length.resize(static_cast<size_t>(rows));
    k.offset.resize(static_cast<size_t>(rows));
    std::vector<double> raw(static_cast<size_t>(k.limit));
    for (int g = 0; g < rows; ++g) {
        // g / rows stays below 1, so baseWidth is approached but not reached: from 10 to 2 over 4
        // rows the widths are 10, 8, 6 and 4.
        const double width = a + (static_cast<double>(g) / rows) * (b - a);
        const double step = 2.0 / (1.0 + width);
        raw[0] = 1.0;
        int length = k.limit;
        for (int j = 1; j < k.limit; ++j) {
            const double t = j * step;
            raw[static_cast<size_t>(j)] = std::exp(-(t * t));
            // Ends the kernel before its first negligible weight. For width 9 and limit 20 the
            // step is 0.2: exp(-9), about 0.00012, is kept at j = 15, exp(-10.24) is dropped at j
            // = 16, and the length is 16.
            if (raw[static_cast<size_t>(j)] < 0.0001) {
                length = j;
                break;
            }
        }
        double sides = 0.0;
        for (int j = 1; j < length; ++j)
            sides += raw[static_cast<size_t>(j)];
        // The centre counts once and the other weights twice, as they serve both sides, so the
        // full kernel sums to 1. Raw values 1 and 0.368 become about 0.576 and 0.212.
        const double norm = raw[0] + 2.0 * sides;
        k.length[static_cast<size_t>(g)] = length;
        k.offset[static_cast<size_t>(g)] = k.weights.size();
        for (int j = 0; j < length; ++j)
            k.weights.push_back(raw[static_cast<size_t>(j)] / norm);
    }
    return k;
}

template <typename T>
void PerspectiveBlur(Image<T>& image, double reach, double baseWidth, int rows, AbortTester& abort,
                     ProgressUpdateSink& progress, int threads)
{
    if (!(reach > 0.0))
        return; // no margin to spread into: nothing is blurred
    const Rect bounds = image.Bounds();
    const int width = bounds.Width();
    const int height = bounds.Height();
    if (width <= 0 || height <= 0)
        return;
    const int h = static_cast<int>(std::ceil(std::min(reach, kMaxReach)));
    // Area rows the image holds between its margins.
    const int64_t room = static_cast<int64_t>(height) - 2 * static_cast<int64_t>(h);
    // Limits the area to rows with a full margin on both sides: height 10, h = 3 and rows = 8
    // leave n = 4. The 64-bit room avoids overflow, since 2h can reach 2^31.
    const int n = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(rows, room)));
    const PerspectiveBlurKernels kernels = PerspectiveBlurKernels::Make(reach, baseWidth, n);

    const int channels = std::max(1, image.pixelStep);
    T* const data = image.Data();
    const ptrdiff_t pixelStep = image.pixelStep;
    const ptrdiff_t rowStep = image.rowStep;

    for (int c = 0; c < channels; ++c) {
        const double base = static_cast<double>(c) / channels;
        const double half = 0.5 / channels;

        // Horizontal: the area rows, each with its own kernel.
        {
            PartProgress report(progress, base, base + half, n);
            ParallelFor(n, threads, [&](int g) {
                report.Before();
                abort.ThrowIfAborted();
                // Kept per thread to save allocations between rows; the input is refilled in full,
                // so nothing of an earlier row leaks in.
                thread_local std::vector<double> in;
                thread_local std::vector<double> out;
                in.resize(static_cast<size_t>(width));
                out.resize(static_cast<size_t>(width));
                T* row = data + static_cast<ptrdiff_t>(g + h) * rowStep + c;
                for (int x = 0; x < width; ++x)
                    in[static_cast<size_t>(x)] = row[x * pixelStep];
                ConvolveRow(width, kernels.length[static_cast<size_t>(g)],
                            kernels.weights.data() + kernels.offset[static_cast<size_t>(g)], in.data(), out.data());
                for (int x = 0; x < width; ++x)
                    row[x * pixelStep] = RoundToSample<T>(out[static_cast<size_t>(x)]);
                report.After();
            });
        }

        // Vertical: every area row scattered into the rows its kernel reaches,
        // in bands of columns; each sample adds its terms in area-row order,
        // as a column walked on its own would.
        {
            // Rounds up so that the last columns get a band of their own: width 130 gives bands of
            // 64, 64 and 2.
            const int bands = (width + kBand - 1) / kBand;
            PartProgress report(progress, base + half, base + 2.0 * half, bands);
            ParallelFor(bands, threads, [&](int band) {
                report.Before();
                abort.ThrowIfAborted();
                const int x0 = band * kBand;
                const int bw = std::min(kBand, width - x0);
                thread_local std::vector<double> acc;
                thread_local std::vector<double> src;
                // assign, not resize: the buffer outlives the band on its thread, and sums left
                // from an earlier band would be added in.
                acc.assign(static_cast<size_t>(height) * kBand, 0.0);
                src.resize(kBand);
                for (int g = 0; g < n; ++g) {
                    const int r = g + h;
                    const T* row =
                        data + static_cast<ptrdiff_t>(r) * rowStep + static_cast<ptrdiff_t>(x0) * pixelStep + c;
                    for (int i = 0; i < bw; ++i)
                        src[static_cast<size_t>(i)] = row[i * pixelStep];
                    const double* w = kernels.weights.data() + kernels.offset[static_cast<size_t>(g)];
                    const int length = kernels.length[static_cast<size_t>(g)];
                    AddWeighted(acc.data() + static_cast<size_t>(r) * kBand, w[0], src.data(), bw);
                    // No bounds test is needed, because r lies in h .. h + n - 1 and j is at most
                    // h. With h = 3, n = 4 and height 10, r runs from 3 to 6, j reaches 2 at most,
                    // and the rows touched are 1 to 8.
                    for (int j = 1; j < length; ++j) {
                        AddWeighted(acc.data() + static_cast<size_t>(r + j) * kBand, w[j], src.data(), bw);
                        AddWeighted(acc.data() + static_cast<size_t>(r - j) * kBand, w[j], src.data(), bw);
                    }
                }
                // Writing back waits until the whole band is accumulated; storing rows earlier
                // would feed blurred values into later sums.
                for (int y = 0; y < height; ++y) {
                    T* row = data + static_cast<ptrdiff_t>(y) * rowStep + static_cast<ptrdiff_t>(x0) * pixelStep + c;
                    const double* a = acc.data() + static_cast<size_t>(y) * kBand;
                    for (int i = 0; i < bw; ++i)
                        row[i * pixelStep] = RoundToSample<T>(a[i]);
                }
                report.After();
            });
        }
    }
}

template void PerspectiveBlur<unsigned char>(Image<unsigned char>&, double, double, int, AbortTester&,
                                             ProgressUpdateSink&, int);
template void PerspectiveBlur<unsigned short>(Image<unsigned short>&, double, double, int, AbortTester&,
                                              ProgressUpdateSink&, int);

} // namespace didora
