#include "engines/GaussianBlurIIR.h"

#include "engines/DirectGaussianKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace didora {

namespace {

// Large enough for any real render, small enough that the padding (6 sigma
// samples per line end) stays a sane allocation.
constexpr double kMaxSigma = 100000.0;

template <typename W>
struct Coefficients {
    W B;
    W b1;
    W b2;
    W b3;
    W b0;
    W inverseB0;
};

/// Multi-channel images: everything in double with the double constants.
Coefficients<double> DoubleCoefficients(double sigma)
{
    const RecursiveGaussianCoefficients c = ComputeRecursiveGaussianCoefficients(sigma);
    return Coefficients<double>{c.B, c.b1, c.b2, c.b3, c.b0, 1.0 / c.b0};
}

double ComputeQ(double sigma)
{
    if (sigma >= 2.5)
        return 0.98711 * sigma - 0.9633;
    return 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma);
}

/// Single-channel 8-bit, 16-bit and float images: q rounded to float, the
/// coefficients in float from single-precision constants.
Coefficients<float> FloatCoefficients(double sigma)
{
    const float q = static_cast<float>(ComputeQ(sigma));
    const float q2 = q * q;
    const float q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -1.4281f * q2 - 1.26661f * q3;
    const float b3 = 0.422205f * q3;
    const float B = 1.0f - (b1 + b2 + b3) / b0;
    return Coefficients<float>{B, b1, b2, b3, b0, 1.0f / b0};
}

/// Single-channel double images: double arithmetic on the single-precision
/// values of the six b constants.
Coefficients<double> SingleConstantDoubleCoefficients(double sigma)
{
    const double q = ComputeQ(sigma);
    const double q2 = q * q;
    const double q3 = q2 * q;
    const double c0 = static_cast<double>(1.57825f);
    const double c1 = static_cast<double>(2.44413f);
    const double c2 = static_cast<double>(1.4281f);
    const double c3 = static_cast<double>(0.422205f);
    const double c4 = static_cast<double>(2.85619f);
    const double c5 = static_cast<double>(1.26661f);
    const double b0 = c0 + c1 * q + c2 * q2 + c3 * q3;
    const double b1 = c1 * q + c4 * q2 + c5 * q3;
    const double b2 = -c2 * q2 - c5 * q3;
    const double b3 = c3 * q3;
    const double B = 1.0 - (b1 + b2 + b3) / b0;
    return Coefficients<double>{B, b1, b2, b3, b0, 1.0 / b0};
}

// Independent lines are filtered side by side, one per vector lane, so the
// recursion's serial dependency is spread over kLanes lines. Every lane does
// exactly the arithmetic of a lone line, so the result does not depend on how
// lines are grouped.
template <typename W, int kLanes>
struct LaneVector {
    typedef W Type __attribute__((vector_size(sizeof(W) * kLanes)));
};

/// What each image kind computes in and how it stores its results.
template <class ImageT>
struct KindTraits;

template <typename T>
struct MultiChannelTraits {
    using Sample = T;
    using Work = double;
    static constexpr int kLanes = 8;
    static constexpr bool kDivide = true;
    static constexpr bool kSingleChannel = false;
    static Coefficients<double> Make(double sigma) { return DoubleCoefficients(sigma); }
};

template <>
struct KindTraits<Image<unsigned char>> : MultiChannelTraits<unsigned char> {};
template <>
struct KindTraits<Image<unsigned short>> : MultiChannelTraits<unsigned short> {};

template <typename T>
struct SingleChannelFloatTraits {
    using Sample = T;
    using Work = float;
    static constexpr int kLanes = 16;
    static constexpr bool kDivide = false;
    static constexpr bool kSingleChannel = true;
    static Coefficients<float> Make(double sigma) { return FloatCoefficients(sigma); }
};

template <>
struct KindTraits<SingleChannelImage<unsigned char>> : SingleChannelFloatTraits<unsigned char> {};
template <>
struct KindTraits<SingleChannelImage<unsigned short>> : SingleChannelFloatTraits<unsigned short> {};
template <>
struct KindTraits<SingleChannelImage<float>> : SingleChannelFloatTraits<float> {};

template <>
struct KindTraits<SingleChannelImage<double>> {
    using Sample = double;
    using Work = double;
    static constexpr int kLanes = 8;
    static constexpr bool kDivide = false;
    static constexpr bool kSingleChannel = true;
    static Coefficients<double> Make(double sigma) { return SingleConstantDoubleCoefficients(sigma); }
};

/// Integer samples: v + 0.5 (in double), clamped to 0..max, truncated.
/// Real samples: the working value itself.
template <typename T, typename W>
inline T StoreSample(W v)
{
    if constexpr (SampleTraits<T>::kIsInteger) {
        const double r = static_cast<double>(v) + 0.5;
        constexpr double kMax = SampleTraits<T>::kMax;
        return static_cast<T>(r > 0.0 ? (r < kMax ? r : kMax) : 0.0);
    } else {
        return static_cast<T>(v);
    }
}

/// Lines of one plane: line l's sample i lies at origin + l * lineStride +
/// i * sampleStride.
template <typename T>
struct LineSet {
    T* origin;
    ptrdiff_t lineStride;
    ptrdiff_t sampleStride;
    int count;  ///< number of lines
    int length; ///< samples per line (n)
};

/// Filters `lanes` (1..kLanes) consecutive lines starting at `first` with the
/// causal and anticausal recursions and writes them back. `buffer` holds
/// length + pad vectors.
template <class Traits, typename V>
void FilterLineGroup(const LineSet<typename Traits::Sample>& set, int first, int lanes, int pad, bool extendEdges,
                     const Coefficients<typename Traits::Work>& c, V* buffer)
{
    using T = typename Traits::Sample;
    using W = typename Traits::Work;
    constexpr int K = Traits::kLanes;
    const int n = set.length;
    T* base = set.origin + static_cast<ptrdiff_t>(first) * set.lineStride;

    // Load the lines into the lanes (unused lanes repeat the last line so they
    // stay finite). Walk along the smaller stride in the inner loop.
    if (set.lineStride > set.sampleStride) {
        for (int k = 0; k < K; ++k) {
            const T* p = base + static_cast<ptrdiff_t>(k < lanes ? k : lanes - 1) * set.lineStride;
            for (int i = 0; i < n; ++i)
                buffer[i][k] = static_cast<W>(p[static_cast<ptrdiff_t>(i) * set.sampleStride]);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const T* p = base + static_cast<ptrdiff_t>(i) * set.sampleStride;
            V& row = buffer[i];
            for (int k = 0; k < lanes; ++k)
                row[k] = static_cast<W>(p[static_cast<ptrdiff_t>(k) * set.lineStride]);
            for (int k = lanes; k < K; ++k)
                row[k] = row[lanes - 1];
        }
    }

    V edgeFirst = V{};
    V edgeLast = V{};
    if (extendEdges) {
        edgeFirst = buffer[0];
        edgeLast = buffer[n - 1];
    }
    // Scalar coefficients: each is one broadcast register in the loops.
    const W B = c.B;
    const W b1 = c.b1;
    const W b2 = c.b2;
    const W b3 = c.b3;
    const W b0 = c.b0;
    const W inverseB0 = c.inverseB0;

    // Causal pass over the samples and the back padding; the front padding
    // only supplies the three starting values. Buffer index i stands for
    // padded position pad + i.
    const int total = n + pad;
    V y1 = edgeFirst;
    V y2 = edgeFirst;
    V y3 = edgeFirst;
    for (int i = 0; i < total; ++i) {
        const V x = i < n ? buffer[i] : edgeLast;
        V y;
        if constexpr (Traits::kDivide)
            y = B * x + (b1 * y1 + b2 * y2 + b3 * y3) / b0;
        else
            y = B * x + (b1 * y1 + b2 * y2 + b3 * y3) * inverseB0;
        buffer[i] = y;
        y3 = y2;
        y2 = y1;
        y1 = y;
    }

    // Anticausal pass, in place: starts from the last three causal outputs and
    // stops at the first sample of the line.
    V z1 = buffer[total - 3];
    V z2 = buffer[total - 2];
    V z3 = buffer[total - 1];
    for (int i = total - 4; i >= 0; --i) {
        const V x = buffer[i];
        V y;
        if constexpr (Traits::kDivide)
            y = B * x + (b1 * z1 + b2 * z2 + b3 * z3) / b0;
        else
            y = B * x + (b1 * z1 + b2 * z2 + b3 * z3) * inverseB0;
        buffer[i] = y;
        z3 = z2;
        z2 = z1;
        z1 = y;
    }

    // Write back.
    if (set.lineStride > set.sampleStride) {
        for (int k = 0; k < lanes; ++k) {
            T* p = base + static_cast<ptrdiff_t>(k) * set.lineStride;
            for (int i = 0; i < n; ++i)
                p[static_cast<ptrdiff_t>(i) * set.sampleStride] = StoreSample<T>(buffer[i][k]);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            T* p = base + static_cast<ptrdiff_t>(i) * set.sampleStride;
            const V& row = buffer[i];
            for (int k = 0; k < lanes; ++k)
                p[static_cast<ptrdiff_t>(k) * set.lineStride] = StoreSample<T>(row[k]);
        }
    }
}

/// One pass (all rows or all columns of one plane). Before each line the
/// progress value of that line is reported and the tester is asked; on
/// cancellation the lines before it are still finished, then the pass throws.
template <class Traits, typename V, typename ProgressOf>
void FilterLines(const LineSet<typename Traits::Sample>& set, int pad, bool extendEdges,
                 const Coefficients<typename Traits::Work>& c, V* buffer, AbortTester* abortTester,
                 ProgressUpdateSink* progress, ProgressOf progressOf)
{
    constexpr int K = Traits::kLanes;
    for (int first = 0; first < set.count; first += K) {
        const int lanes = std::min(K, set.count - first);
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
            FilterLineGroup<Traits>(set, first, ready, pad, extendEdges, c, buffer);
        if (aborted)
            throw RenderAbortException();
    }
}

template <class ImageT>
void RecursiveBlur(ImageT& image, double sigma, AbortTester* abortTester, bool extendEdges,
                   ProgressUpdateSink* progress, double progressFrom, double progressTo)
{
    using Traits = KindTraits<ImageT>;
    using T = typename Traits::Sample;
    using V = typename LaneVector<typename Traits::Work, Traits::kLanes>::Type;

    const Rect bounds = image.Bounds();
    const int w = bounds.Width();
    const int h = bounds.Height();
    const Coefficients<typename Traits::Work> c = Traits::Make(sigma);
    const int pad = extendEdges ? std::max(10, static_cast<int>(std::floor(6.0 * sigma + 0.5)))
                                : std::max(3, static_cast<int>(std::floor(3.0 * sigma + 0.5)));

    // One buffer of lane vectors serves every line of both passes and planes;
    // the anticausal pass runs in place over the causal output.
    std::vector<V> buffer(static_cast<size_t>(std::max(w, h)) + static_cast<size_t>(pad));

    const int planes = image.format.samplesPerPixel;
    const ptrdiff_t pixelStep = image.pixelStep;
    const ptrdiff_t rowStep = image.rowStep;
    for (int plane = 0; plane < planes; ++plane) {
        // A single-channel image's one plane covers exactly [from, to].
        double lo = progressFrom;
        double hi = progressTo;
        if (!Traits::kSingleChannel) {
            lo = progressFrom + static_cast<double>(plane) / planes * (progressTo - progressFrom);
            hi = progressFrom + static_cast<double>(plane + 1) / planes * (progressTo - progressFrom);
        }
        const double mid = (lo + hi) / 2.0;
        T* origin = image.Data() + plane;

        const LineSet<T> rows{origin, rowStep, pixelStep, h, w};
        FilterLines<Traits>(rows, pad, extendEdges, c, buffer.data(), abortTester, progress,
                            [&](int y) { return lo + static_cast<double>(y) / h * (mid - lo); });

        const LineSet<T> columns{origin, pixelStep, rowStep, w, h};
        FilterLines<Traits>(columns, pad, extendEdges, c, buffer.data(), abortTester, progress,
                            [&](int x) { return mid + static_cast<double>(x) / w * (hi - mid); });
    }
}

} // namespace

RecursiveGaussianCoefficients ComputeRecursiveGaussianCoefficients(double sigma)
{
    RecursiveGaussianCoefficients c;
    const double q = ComputeQ(sigma);
    const double q2 = q * q;
    const double q3 = q2 * q;
    c.q = q;
    c.b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    c.b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    c.b2 = -1.4281 * q2 - 1.26661 * q3;
    c.b3 = 0.422205 * q3;
    c.B = 1.0 - (c.b1 + c.b2 + c.b3) / c.b0;
    return c;
}

template <class ImageT>
void GaussianBlurIIR(KWResult& result, ImageT& image, double sigma, AbortTester* abortTester, bool extendEdges,
                     ProgressUpdateSink* progress, double progressFrom, double progressTo)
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
    RecursiveBlur(image, std::min(sigma, kMaxSigma), abortTester, extendEdges, progress, progressFrom, progressTo);
    result = KWResult::Done;
}

template void GaussianBlurIIR<Image<unsigned char>>(KWResult&, Image<unsigned char>&, double, AbortTester*, bool,
                                                    ProgressUpdateSink*, double, double);
template void GaussianBlurIIR<Image<unsigned short>>(KWResult&, Image<unsigned short>&, double, AbortTester*, bool,
                                                     ProgressUpdateSink*, double, double);
template void GaussianBlurIIR<SingleChannelImage<unsigned char>>(KWResult&, SingleChannelImage<unsigned char>&, double,
                                                                 AbortTester*, bool, ProgressUpdateSink*, double,
                                                                 double);
template void GaussianBlurIIR<SingleChannelImage<unsigned short>>(KWResult&, SingleChannelImage<unsigned short>&,
                                                                  double, AbortTester*, bool, ProgressUpdateSink*,
                                                                  double, double);
template void GaussianBlurIIR<SingleChannelImage<float>>(KWResult&, SingleChannelImage<float>&, double, AbortTester*,
                                                         bool, ProgressUpdateSink*, double, double);
template void GaussianBlurIIR<SingleChannelImage<double>>(KWResult&, SingleChannelImage<double>&, double,
                                                          AbortTester*, bool, ProgressUpdateSink*, double, double);

} // namespace didora
