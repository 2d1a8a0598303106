#pragma once
// The line machinery of the recursive Gaussian blur (GaussianBlurIIR): the
// coefficient sets of the image kinds, the causal and anticausal third-order
// recursions over groups of lines filtered side by side in vector lanes, and
// the write-back into the samples. Internal to the blur; the tests use it to
// run single lines at sigmas whose images would be too large to blur.
//
// Three arrangements of the same recursion exist:
//  - DivideByB0:     y = B x + (b1 y1 + b2 y2 + b3 y3) / b0
//  - TimesInverseB0: y = B x + (b1 y1 + b2 y2 + b3 y3) * (1 / b0)
//  - Differences:    the recursion carried as the value Y, its first
//    difference D and second difference E:
//        G = B (x - Y) + c1 D + c2 E;  E += G;  D += E;  Y += D
//    with B = (b0 - b1 - b2 - b3) / b0, c1 = -(b0 + b2 + 2 b3) / b0 and
//    c2 = (b3 - b0) / b0 formed from their polynomials in q, whose large
//    terms cancel exactly. It is the same filter, but its poles close to 1
//    (large sigma) no longer turn rounding into drift: a constant passes
//    exactly, and rounding of the value does not feed back through the
//    differences.
// Every lane does exactly the arithmetic of a lone line, so results never
// depend on how lines are grouped, split between threads or ordered.

#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace didora {
namespace recursive_gaussian {

enum class Recursion { DivideByB0, TimesInverseB0, Differences };

/// Single-channel kinds whose coefficients are single precision switch to the
/// double-precision difference form above this sigma; up to it they keep
/// their single-precision results.
constexpr double kSinglePrecisionLimit = 12.0;

template <typename W>
struct Coefficients {
    W B = W(1);
    W b1 = W(0);
    W b2 = W(0);
    W b3 = W(0);
    W b0 = W(1);
    W inverseB0 = W(1);
    W c1 = W(0); ///< Differences only
    W c2 = W(0); ///< Differences only
};

/// q = 0.98711 sigma - 0.9633 from sigma 2.5 on, else
/// 3.97156 - 4.14554 sqrt(1 - 0.26891 sigma); in double.
double ComputeQ(double sigma);
/// Everything in double from the double constants (the Image<T> kinds).
Coefficients<double> DoubleCoefficients(double sigma);
/// q rounded to float, the coefficients in float from single-precision
/// constants (single-channel 8-bit, 16-bit and float images up to sigma 12).
Coefficients<float> FloatCoefficients(double sigma);
/// Double arithmetic on the single-precision values of the six b constants
/// (single-channel double images).
Coefficients<double> SingleConstantDoubleCoefficients(double sigma);
/// The difference form of DoubleCoefficients' filter (B, c1, c2 set).
Coefficients<double> DifferenceCoefficients(double sigma);

/// Padding at each end of a line: with extendEdges max(10, floor(6 sigma +
/// 0.5)), without max(3, floor(3 sigma + 0.5)).
int PaddingFor(double sigma, bool extendEdges);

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

/// How one kind of sample is filtered: its working type, lane count and
/// arrangement of the recursion.
template <typename T, typename W, int Lanes, Recursion R>
struct LineKernel {
    using Sample = T;
    using Work = W;
    static constexpr int kLanes = Lanes;
    static constexpr Recursion kRecursion = R;
    typedef W Vector __attribute__((vector_size(sizeof(W) * Lanes)));
};

/// A set of lines: line l's sample i lies at origin + (l / planes) *
/// lineStride + (l % planes) * planeStride + i * sampleStride. With one plane
/// (the default) that is origin + l * lineStride + i * sampleStride; several
/// planes let one group of lanes take every sample of a few pixels' rows.
template <typename T>
struct LineSet {
    T* origin;
    ptrdiff_t lineStride;
    ptrdiff_t sampleStride;
    int count;  ///< number of lines
    int length; ///< samples per line (n)
    int planes = 1;
    ptrdiff_t planeStride = 0;

    ptrdiff_t Offset(int line) const
    {
        if (planes == 1)
            return static_cast<ptrdiff_t>(line) * lineStride;
        return static_cast<ptrdiff_t>(line / planes) * lineStride + static_cast<ptrdiff_t>(line % planes) * planeStride;
    }
};

/// The body of FilterLineGroup, compiled once for the baseline processor and
/// once more with wider vector registers (the same operations on the same
/// values, so the same bits).
template <class K>
inline __attribute__((always_inline)) void FilterLineGroupBody(const LineSet<typename K::Sample>& set, int first,
                                                               int lanes, int pad, bool extendEdges,
                                                               const Coefficients<typename K::Work>& c,
                                                               typename K::Vector* buffer)
{
    using T = typename K::Sample;
    using W = typename K::Work;
    using V = typename K::Vector;
    constexpr int L = K::kLanes;
    const int n = set.length;
    T* const origin = set.origin;
    // Where each lane's line starts (unused lanes repeat the last line so they
    // stay finite).
    ptrdiff_t start[L];
    for (int k = 0; k < L; ++k)
        start[k] = set.Offset(first + (k < lanes ? k : lanes - 1));

    // Load the lines into the lanes, walking along the smaller stride in the
    // inner loop. Where the lanes' lines start in runs of consecutive samples
    // (a group of columns, or every plane of a few pixels' rows), a sample
    // of every lane is L / G such runs of G, converted together (the same
    // values).
    typedef T Run __attribute__((vector_size(sizeof(T) * L)));
    const bool alongLines = set.lineStride > set.sampleStride;
    int runLength = 0; // G; 0: lanes loaded one by one
    if (lanes == L) {
        const auto runsOf = [&](int g) {
            for (int k = 0; k < L; ++k)
                if (start[k] != start[k - k % g] + k % g)
                    return false;
            return true;
        };
        if (runsOf(L))
            runLength = L;
        else if (set.planes > 1 && set.planeStride == 1 && L % set.planes == 0 && runsOf(set.planes))
            runLength = set.planes;
    }
    if (runLength > 0) {
        for (int i = 0; i < n; ++i) {
            const T* p = origin + static_cast<ptrdiff_t>(i) * set.sampleStride;
            T samples[L];
            for (int k = 0; k < L; k += runLength)
                std::memcpy(samples + k, p + start[k], sizeof(T) * static_cast<size_t>(runLength));
            Run run;
            std::memcpy(&run, samples, sizeof run);
            buffer[i] = __builtin_convertvector(run, V);
        }
    } else if (alongLines) {
        for (int k = 0; k < L; ++k) {
            const T* p = origin + start[k];
            for (int i = 0; i < n; ++i)
                buffer[i][k] = static_cast<W>(p[static_cast<ptrdiff_t>(i) * set.sampleStride]);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const T* p = origin + static_cast<ptrdiff_t>(i) * set.sampleStride;
            V& row = buffer[i];
            for (int k = 0; k < L; ++k)
                row[k] = static_cast<W>(p[start[k]]);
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
    const W c1 = c.c1;
    const W c2 = c.c2;

    // Causal pass over the samples and the back padding; the front padding
    // only supplies the three starting values. Buffer index i stands for
    // padded position pad + i.
    const int total = n + pad;
    if constexpr (K::kRecursion == Recursion::Differences) {
        V y = edgeFirst;
        V d = V{};
        V e = V{};
        for (int i = 0; i < total; ++i) {
            const V x = i < n ? buffer[i] : edgeLast;
            const V g = B * (x - y) + c1 * d + c2 * e;
            e += g;
            d += e;
            y += d;
            buffer[i] = y;
        }
        // Anticausal pass, in place, from the last three causal outputs.
        const V z1 = buffer[total - 3];
        const V z2 = buffer[total - 2];
        const V z3 = buffer[total - 1];
        y = z1;
        d = z1 - z2;
        e = d - (z2 - z3);
        for (int i = total - 4; i >= 0; --i) {
            const V g = B * (buffer[i] - y) + c1 * d + c2 * e;
            e += g;
            d += e;
            y += d;
            buffer[i] = y;
        }
    } else {
        auto step = [&](V& y, const V& x, const V& y1, const V& y2, const V& y3) {
            if constexpr (K::kRecursion == Recursion::DivideByB0)
                y = B * x + (b1 * y1 + b2 * y2 + b3 * y3) / b0;
            else
                y = B * x + (b1 * y1 + b2 * y2 + b3 * y3) * inverseB0;
        };
        V y1 = edgeFirst;
        V y2 = edgeFirst;
        V y3 = edgeFirst;
        for (int i = 0; i < total; ++i) {
            V y;
            step(y, i < n ? buffer[i] : edgeLast, y1, y2, y3);
            buffer[i] = y;
            y3 = y2;
            y2 = y1;
            y1 = y;
        }
        // Anticausal pass, in place: starts from the last three causal outputs
        // and stops at the first sample of the line.
        V z1 = buffer[total - 3];
        V z2 = buffer[total - 2];
        V z3 = buffer[total - 1];
        for (int i = total - 4; i >= 0; --i) {
            V y;
            step(y, buffer[i], z1, z2, z3);
            buffer[i] = y;
            z3 = z2;
            z2 = z1;
            z1 = y;
        }
    }

    // Write back. Integer samples are rounded and clamped a whole vector at a
    // time, as StoreSample does it sample by sample.
    if constexpr (SampleTraits<T>::kIsInteger) {
        const V half = V{} + W(0.5);
        const V zero = V{};
        const V top = V{} + static_cast<W>(SampleTraits<T>::kMax);
        for (int i = 0; i < n; ++i) {
            V r = buffer[i] + half;
            r = r > zero ? r : zero;
            r = r < top ? r : top;
            buffer[i] = r;
        }
    }
    auto store = [](W v) -> T {
        if constexpr (SampleTraits<T>::kIsInteger)
            return static_cast<T>(static_cast<int32_t>(v));
        else
            return static_cast<T>(v);
    };
    if (runLength > 0) {
        // Integer samples are whole and within the sample's range by now.
        typedef int32_t Whole __attribute__((vector_size(sizeof(int32_t) * L)));
        for (int i = 0; i < n; ++i) {
            Run run;
            if constexpr (SampleTraits<T>::kIsInteger)
                run = __builtin_convertvector(__builtin_convertvector(buffer[i], Whole), Run);
            else
                run = __builtin_convertvector(buffer[i], Run);
            T samples[L];
            std::memcpy(samples, &run, sizeof run);
            T* p = origin + static_cast<ptrdiff_t>(i) * set.sampleStride;
            for (int k = 0; k < L; k += runLength)
                std::memcpy(p + start[k], samples + k, sizeof(T) * static_cast<size_t>(runLength));
        }
    } else if (alongLines) {
        for (int k = 0; k < lanes; ++k) {
            T* p = origin + start[k];
            for (int i = 0; i < n; ++i)
                p[static_cast<ptrdiff_t>(i) * set.sampleStride] = store(buffer[i][k]);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            T* p = origin + static_cast<ptrdiff_t>(i) * set.sampleStride;
            const V& row = buffer[i];
            for (int k = 0; k < lanes; ++k)
                p[start[k]] = store(row[k]);
        }
    }
}

/// The vector registers a line group is filtered with. Wider registers hold
/// more lanes at once (the recursion's speed is set by its latency, so more
/// lanes in flight is what counts); every lane does the same IEEE operations
/// in any width, so the results are the same bits.
enum class VectorWidth { Baseline, Avx2, Avx512 };

/// The widest this processor runs, unless tests limited it.
VectorWidth ChosenVectorWidth();
/// Limits the width (tests compare the widths with each other).
void LimitVectorWidth(VectorWidth widest);

/// A kernel with `Factor` times the lanes of K.
template <class K, int Factor>
using WiderKernel = LineKernel<typename K::Sample, typename K::Work, K::kLanes * Factor, K::kRecursion>;

template <class K>
void FilterLineGroupBaseline(const LineSet<typename K::Sample>& set, int first, int lanes, int pad, bool extendEdges,
                             const Coefficients<typename K::Work>& c, typename K::Vector* buffer)
{
    FilterLineGroupBody<K>(set, first, lanes, pad, extendEdges, c, buffer);
}

template <class K>
__attribute__((target("avx2"))) void FilterLineGroupAvx2(const LineSet<typename K::Sample>& set, int first,
                                                         int lanes, int pad, bool extendEdges,
                                                         const Coefficients<typename K::Work>& c,
                                                         typename K::Vector* buffer)
{
    FilterLineGroupBody<K>(set, first, lanes, pad, extendEdges, c, buffer);
}

template <class K>
__attribute__((target("avx512f"))) void FilterLineGroupAvx512(const LineSet<typename K::Sample>& set, int first,
                                                              int lanes, int pad, bool extendEdges,
                                                              const Coefficients<typename K::Work>& c,
                                                              typename K::Vector* buffer)
{
    FilterLineGroupBody<K>(set, first, lanes, pad, extendEdges, c, buffer);
}

/// FilterLineGroup of kernel K compiled for width W.
template <class K, VectorWidth W>
void FilterLineGroupFor(const LineSet<typename K::Sample>& set, int first, int lanes, int pad, bool extendEdges,
                        const Coefficients<typename K::Work>& c, typename K::Vector* buffer)
{
    if constexpr (W == VectorWidth::Avx512)
        FilterLineGroupAvx512<K>(set, first, lanes, pad, extendEdges, c, buffer);
    else if constexpr (W == VectorWidth::Avx2)
        FilterLineGroupAvx2<K>(set, first, lanes, pad, extendEdges, c, buffer);
    else
        FilterLineGroupBaseline<K>(set, first, lanes, pad, extendEdges, c, buffer);
}

/// One line of doubles through arrangement R with the given coefficients and
/// padding, exactly as a lane of an image's line group is filtered.
template <Recursion R>
void FilterOneLine(double* samples, int n, const Coefficients<double>& c, int pad, bool extendEdges);

extern template void FilterOneLine<Recursion::DivideByB0>(double*, int, const Coefficients<double>&, int, bool);
extern template void FilterOneLine<Recursion::TimesInverseB0>(double*, int, const Coefficients<double>&, int, bool);
extern template void FilterOneLine<Recursion::Differences>(double*, int, const Coefficients<double>&, int, bool);

} // namespace recursive_gaussian
} // namespace didora
