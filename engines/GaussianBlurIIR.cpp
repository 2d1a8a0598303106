#include "engines/GaussianBlurIIR.h"

#include "engines/DirectGaussianKernel.h"
#include "engines/RecursiveGaussianLine.h"
#include "image/core/LargeBlock.h"
#include "image/core/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <thread>
#include <vector>

namespace didora {

namespace {

using namespace recursive_gaussian;

// Large enough for any real render, small enough that the padding (6 sigma
// samples per line end) stays a sane allocation.
constexpr double kMaxSigma = 100000.0;

/// What each image kind computes in and how it stores its results.
template <class ImageT>
struct KindTraits;

template <typename T>
struct MultiChannelTraits {
    using Kernel = LineKernel<T, double, 8, Recursion::DivideByB0>;
    using PreciseKernel = Kernel;
    static constexpr bool kSingleChannel = false;
    static constexpr bool kHasPrecise = false;
    static Coefficients<double> Make(double sigma) { return DoubleCoefficients(sigma); }
    static Coefficients<double> MakePrecise(double sigma) { return Make(sigma); }
};

template <>
struct KindTraits<Image<unsigned char>> : MultiChannelTraits<unsigned char> {};
template <>
struct KindTraits<Image<unsigned short>> : MultiChannelTraits<unsigned short> {};

/// Single-precision coefficients up to kSinglePrecisionLimit, where they keep
/// a constant constant; beyond it rounding in float would make the filter's
/// gain drift and then diverge, so the lines run in the difference form in
/// double.
template <typename T>
struct SingleChannelFloatTraits {
    using Kernel = LineKernel<T, float, 16, Recursion::TimesInverseB0>;
    using PreciseKernel = LineKernel<T, double, 8, Recursion::Differences>;
    static constexpr bool kSingleChannel = true;
    static constexpr bool kHasPrecise = true;
    static Coefficients<float> Make(double sigma) { return FloatCoefficients(sigma); }
    static Coefficients<double> MakePrecise(double sigma) { return DifferenceCoefficients(sigma); }
};

template <>
struct KindTraits<SingleChannelImage<unsigned char>> : SingleChannelFloatTraits<unsigned char> {};
template <>
struct KindTraits<SingleChannelImage<unsigned short>> : SingleChannelFloatTraits<unsigned short> {};
template <>
struct KindTraits<SingleChannelImage<float>> : SingleChannelFloatTraits<float> {};

template <>
struct KindTraits<SingleChannelImage<double>> {
    using Kernel = LineKernel<double, double, 8, Recursion::TimesInverseB0>;
    using PreciseKernel = Kernel;
    static constexpr bool kSingleChannel = true;
    static constexpr bool kHasPrecise = false;
    static Coefficients<double> Make(double sigma) { return SingleConstantDoubleCoefficients(sigma); }
    static Coefficients<double> MakePrecise(double sigma) { return Make(sigma); }
};

/// One pass (all rows or all columns of one plane) on the calling thread.
/// Before each line the progress value of that line is reported and the
/// tester is asked; on cancellation the lines before it are still finished,
/// then the pass throws.
template <class K, VectorWidth W, typename ProgressOf>
void FilterLines(const LineSet<typename K::Sample>& set, int pad, bool extendEdges,
                 const Coefficients<typename K::Work>& c, typename K::Vector* buffer, AbortTester* abortTester,
                 ProgressUpdateSink* progress, ProgressOf progressOf)
{
    constexpr int L = K::kLanes;
    for (int first = 0; first < set.count; first += L) {
        const int lanes = std::min(L, set.count - first);
        int ready = lanes;
        bool aborted = false;
        for (int j = 0; j < lanes; ++j) {
            if (progress)
                progress->SetProgress(progressOf(first + j));
            if (abortTester && abortTester->IsAborted()) {
                ready = j;
                aborted = true;
                break;
            }
        }
        if (ready > 0)
            FilterLineGroupFor<K, W>(set, first, ready, pad, extendEdges, c, buffer);
        if (aborted)
            throw RenderAbortException();
    }
}

/// One pass (all rows or all columns) of every plane split between threads:
/// groups of lines of any plane are claimed in turn, each thread with its own
/// buffer. The tester is asked before every group (on every thread); progress
/// runs from `from` to `to` over the groups, reported by the calling thread
/// as it finishes groups.
template <class K, VectorWidth W>
void FilterPlanesInParallel(const std::vector<LineSet<typename K::Sample>>& planes, int pad, bool extendEdges,
                            const Coefficients<typename K::Work>& c, size_t bufferLength, AbortTester* abortTester,
                            ProgressUpdateSink* progress, double from, double to, int threads)
{
    constexpr int L = K::kLanes;
    if (planes.empty())
        return;
    const int groupsPerPlane = (planes.front().count + L - 1) / L;
    const int groups = groupsPerPlane * static_cast<int>(planes.size());
    const int parts = std::min(threads, groups);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(parts, parts, [&](int) {
        const LargeArray<typename K::Vector> buffer = MakeLargeArray<typename K::Vector>(bufferLength);
        for (int g = next.fetch_add(1); g < groups; g = next.fetch_add(1)) {
            if (abortTester && abortTester->IsAborted())
                throw RenderAbortException();
            const LineSet<typename K::Sample>& set = planes[static_cast<size_t>(g / groupsPerPlane)];
            const int first = (g % groupsPerPlane) * L;
            FilterLineGroupFor<K, W>(set, first, std::min(L, set.count - first), pad, extendEdges, c, buffer.get());
            const int finished = done.fetch_add(1) + 1;
            if (progress && std::this_thread::get_id() == caller && finished < groups)
                progress->SetProgress(from + (to - from) * finished / groups);
        }
    });
}

template <class K, VectorWidth W, class ImageT>
void RecursiveBlur(ImageT& image, double sigma, const Coefficients<typename K::Work>& c, AbortTester* abortTester,
                   bool extendEdges, ProgressUpdateSink* progress, double progressFrom, double progressTo, int threads)
{
    using T = typename K::Sample;
    constexpr bool kSingleChannel = KindTraits<ImageT>::kSingleChannel;

    const Rect bounds = image.Bounds();
    const int w = bounds.Width();
    const int h = bounds.Height();
    const int pad = PaddingFor(sigma, extendEdges);

    // A buffer of lane vectors serves every line of both passes and planes;
    // the anticausal pass runs in place over the causal output. Its vectors
    // lie on 64-byte boundaries, as the widest registers load them.
    const size_t bufferLength = static_cast<size_t>(std::max(w, h)) + static_cast<size_t>(pad);
    LargeArray<typename K::Vector> buffer;
    if (threads <= 1)
        buffer = MakeLargeArray<typename K::Vector>(bufferLength);

    const int planes = image.format.samplesPerPixel;
    const ptrdiff_t pixelStep = image.pixelStep;
    const ptrdiff_t rowStep = image.rowStep;
    if (threads > 1) {
        // All planes' rows, then all planes' columns: two passes in which any
        // thread takes any group of lines. A group takes every plane of a few
        // rows, or a run of samples along a row (every plane of a few
        // columns), so it reads whole stretches of pixels at once.
        std::vector<LineSet<T>> rows, columns;
        LineSet<T> allRows{image.Data(), rowStep, pixelStep, h * planes, w};
        allRows.planes = planes;
        allRows.planeStride = 1;
        rows.push_back(allRows);
        if (pixelStep == planes) {
            columns.push_back(LineSet<T>{image.Data(), 1, rowStep, w * planes, h});
        } else {
            for (int plane = 0; plane < planes; ++plane)
                columns.push_back(LineSet<T>{image.Data() + plane, pixelStep, rowStep, w, h});
        }
        const double mid = (progressFrom + progressTo) / 2.0;
        if (progress)
            progress->SetProgress(progressFrom);
        FilterPlanesInParallel<K, W>(rows, pad, extendEdges, c, bufferLength, abortTester, progress, progressFrom,
                                     mid, threads);
        if (progress)
            progress->SetProgress(mid);
        FilterPlanesInParallel<K, W>(columns, pad, extendEdges, c, bufferLength, abortTester, progress, mid,
                                     progressTo, threads);
        return;
    }
    for (int plane = 0; plane < planes; ++plane) {
        // A single-channel image's one plane covers exactly [from, to].
        double lo = progressFrom;
        double hi = progressTo;
        if (!kSingleChannel) {
            lo = progressFrom + static_cast<double>(plane) / planes * (progressTo - progressFrom);
            hi = progressFrom + static_cast<double>(plane + 1) / planes * (progressTo - progressFrom);
        }
        const double mid = (lo + hi) / 2.0;
        T* origin = image.Data() + plane;
        auto rowProgress = [&](int y) { return lo + static_cast<double>(y) / h * (mid - lo); };
        auto columnProgress = [&](int x) { return mid + static_cast<double>(x) / w * (hi - mid); };
        const LineSet<T> rows{origin, rowStep, pixelStep, h, w};
        const LineSet<T> columns{origin, pixelStep, rowStep, w, h};
        FilterLines<K, W>(rows, pad, extendEdges, c, buffer.get(), abortTester, progress, rowProgress);
        FilterLines<K, W>(columns, pad, extendEdges, c, buffer.get(), abortTester, progress, columnProgress);
    }
}

/// RecursiveBlur with kernel K widened to the processor's vector registers.
template <class K, class ImageT>
void RecursiveBlurAtWidth(ImageT& image, double sigma, const Coefficients<typename K::Work>& c,
                          AbortTester* abortTester, bool extendEdges, ProgressUpdateSink* progress,
                          double progressFrom, double progressTo, int threads)
{
    switch (ChosenVectorWidth()) {
    case VectorWidth::Avx512:
        RecursiveBlur<WiderKernel<K, 4>, VectorWidth::Avx512>(image, sigma, c, abortTester, extendEdges, progress,
                                                              progressFrom, progressTo, threads);
        return;
    case VectorWidth::Avx2:
        RecursiveBlur<WiderKernel<K, 2>, VectorWidth::Avx2>(image, sigma, c, abortTester, extendEdges, progress,
                                                            progressFrom, progressTo, threads);
        return;
    case VectorWidth::Baseline:
        break;
    }
    RecursiveBlur<K, VectorWidth::Baseline>(image, sigma, c, abortTester, extendEdges, progress, progressFrom,
                                            progressTo, threads);
}

} // namespace

RecursiveGaussianCoefficients ComputeRecursiveGaussianCoefficients(double sigma)
{
    const Coefficients<double> d = DoubleCoefficients(sigma);
    RecursiveGaussianCoefficients c;
    c.q = ComputeQ(sigma);
    c.b0 = d.b0;
    c.b1 = d.b1;
    c.b2 = d.b2;
    c.b3 = d.b3;
    c.B = d.B;
    return c;
}

template <class ImageT>
void GaussianBlurIIR(KWResult& result, ImageT& image, double sigma, AbortTester* abortTester, bool extendEdges,
                     ProgressUpdateSink* progress, double progressFrom, double progressTo, int threads)
{
    if (!(sigma >= 0.01)) { // also NaN
        result = KWResult::Done;
        return;
    }
    if (sigma < 0.5) {
        DirectGaussianKernel kernel;
        kernel.sigma = sigma;
        kernel.radius = 2;
        kernel.width = 5;
        kernel.taps = 25;
        kernel.falloff = 1.0 / (2.0 * sigma * sigma);
        kernel.Apply(result, image, abortTester, extendEdges, progress, progressFrom, progressTo);
        return;
    }
    // Lines of any length are filtered: the padding (at least three samples at
    // each end) supplies the recursion's starting values even for a line of one
    // sample, so thin strips are blurred like any other image.
    if (image.Bounds().IsEmpty()) {
        result = KWResult::Done;
        return;
    }
    using Traits = KindTraits<ImageT>;
    sigma = std::min(sigma, kMaxSigma);
    bool precise = false;
    if constexpr (Traits::kHasPrecise)
        precise = sigma > kSinglePrecisionLimit;
    if (precise)
        RecursiveBlurAtWidth<typename Traits::PreciseKernel>(image, sigma, Traits::MakePrecise(sigma), abortTester,
                                                             extendEdges, progress, progressFrom, progressTo, threads);
    else
        RecursiveBlurAtWidth<typename Traits::Kernel>(image, sigma, Traits::Make(sigma), abortTester, extendEdges,
                                                      progress, progressFrom, progressTo, threads);
    result = KWResult::Done;
}

template void GaussianBlurIIR<Image<unsigned char>>(KWResult&, Image<unsigned char>&, double, AbortTester*, bool,
                                                    ProgressUpdateSink*, double, double, int);
template void GaussianBlurIIR<Image<unsigned short>>(KWResult&, Image<unsigned short>&, double, AbortTester*, bool,
                                                     ProgressUpdateSink*, double, double, int);
template void GaussianBlurIIR<SingleChannelImage<unsigned char>>(KWResult&, SingleChannelImage<unsigned char>&, double,
                                                                 AbortTester*, bool, ProgressUpdateSink*, double,
                                                                 double, int);
template void GaussianBlurIIR<SingleChannelImage<unsigned short>>(KWResult&, SingleChannelImage<unsigned short>&,
                                                                  double, AbortTester*, bool, ProgressUpdateSink*,
                                                                  double, double, int);
template void GaussianBlurIIR<SingleChannelImage<float>>(KWResult&, SingleChannelImage<float>&, double, AbortTester*,
                                                         bool, ProgressUpdateSink*, double, double, int);
template void GaussianBlurIIR<SingleChannelImage<double>>(KWResult&, SingleChannelImage<double>&, double,
                                                          AbortTester*, bool, ProgressUpdateSink*, double, double, int);

} // namespace didora
