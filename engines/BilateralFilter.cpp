#include "engines/BilateralFilter.h"

#include "engines/SaturatedRect.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include <immintrin.h>

// GCC 12 takes the undefined pass-through operand inside several AVX-512
// intrinsics for a read of an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace didora {

namespace {

/// Beyond this the window is refused anyway; the cap keeps the arithmetic of
/// ceil(3 t) inside int.
constexpr double kWidestComputed = 1 << 20;

/// The fold of the padded source along one extent (see the header).
std::vector<int32_t> FoldTable(int32_t from, int32_t to, int32_t left, int32_t right)
{
    std::vector<int32_t> table(static_cast<size_t>(std::max(0, to - from)));
    const int64_t w = static_cast<int64_t>(right) - left;
    const int64_t period = 2 * w - 1;
    for (int32_t v = from; v < to; ++v) {
        int64_t d = (static_cast<int64_t>(v) - left) % period;
        if (d < 0)
            d += period;
        int64_t r = left + d;
        if (r >= right)
            r = 2 * static_cast<int64_t>(right) - r - 2;
        table[static_cast<size_t>(v - from)] = static_cast<int32_t>(r);
    }
    return table;
}

/// Work arrays of one thread, kept from one Apply to the next: fresh pages
/// cost a clearing each, and every element a call reads it writes first.
/// Arrays above kKeptBytes are given back when the call ends.
class Scratch {
public:
    static constexpr size_t kKeptBytes = size_t{32} << 20;

    /// Slot `slot` with room for `n` elements of V; earlier contents are lost.
    template <typename V>
    V* Take(int slot, size_t n)
    {
        Slot& s = slots_[slot];
        const size_t bytes = std::max<size_t>(n, 1) * sizeof(V);
        if (bytes > s.bytes) {
            s.data.reset();
            s.bytes = 0;
            s.data.reset(new double[(bytes + sizeof(double) - 1) / sizeof(double)]);
            s.bytes = bytes;
        }
        return reinterpret_cast<V*>(s.data.get());
    }

    /// Gives back the arrays larger than kKeptBytes.
    void Trim()
    {
        for (Slot& s : slots_)
            if (s.bytes > kKeptBytes) {
                s.data.reset();
                s.bytes = 0;
            }
    }

private:
    struct Slot {
        std::unique_ptr<double[]> data;
        size_t bytes = 0;
    };
    Slot slots_[7];
};

/// This thread's scratch arrays, trimmed when the guard ends.
struct ScratchGuard {
    Scratch& scratch;
    ScratchGuard() : scratch(Instance()) {}
    ~ScratchGuard() { scratch.Trim(); }
    ScratchGuard(const ScratchGuard&) = delete;
    ScratchGuard& operator=(const ScratchGuard&) = delete;

private:
    static Scratch& Instance()
    {
        thread_local Scratch s;
        return s;
    }
};

/// The weighted sums of one window for C colour planes: `sums[c]` collects
/// weight x (sample - centre sample), the return value the sum of the
/// weights. Weights are the range entry of the brightness difference times
/// the spatial entry, in row-major order; C is fixed at compile time so that
/// the sums stay in registers.
template <int C, typename T>
inline double WindowSums(const double* range, const int32_t* bright, const T* const* planes, const double* spatial,
                         int N, int32_t pw, size_t first, int32_t b0, const double* mid, double* sums)
{
    // One scalar per plane (the compiler keeps them in registers).
    double sum = 0.0;
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double a4 = 0.0;
    const T* p0 = planes[0];
    const T* p1 = C > 1 ? planes[1] : nullptr;
    const T* p2 = C > 2 ? planes[2] : nullptr;
    const T* p3 = C > 3 ? planes[3] : nullptr;
    const T* p4 = C > 4 ? planes[4] : nullptr;
    for (int j = 0; j < N; ++j) {
        const size_t row = first + static_cast<size_t>(j) * pw;
        const int32_t* brow = bright + row;
        const double* srow = spatial + static_cast<size_t>(j) * N;
        for (int i = 0; i < N; ++i) {
            const double w = range[std::abs(brow[i] - b0)] * srow[i];
            const size_t k = row + static_cast<size_t>(i);
            sum += w;
            a0 += w * (p0[k] - mid[0]);
            if constexpr (C > 1)
                a1 += w * (p1[k] - mid[1]);
            if constexpr (C > 2)
                a2 += w * (p2[k] - mid[2]);
            if constexpr (C > 3)
                a3 += w * (p3[k] - mid[3]);
            if constexpr (C > 4)
                a4 += w * (p4[k] - mid[4]);
        }
    }
    const double all[5] = {a0, a1, a2, a3, a4};
    for (int c = 0; c < C; ++c)
        sums[c] = all[c];
    return sum;
}

/// The samples in[0 .. n - 1] as doubles (exactly), eight at a time; for
/// the strips of the vector kernels, which run where AVX2 is.
template <typename T>
__attribute__((target("avx2"))) void SamplesToDoubles(const T* in, double* out, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v;
        if constexpr (sizeof(T) == 1)
            v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
        else
            v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        _mm256_storeu_pd(out + i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)));
        _mm256_storeu_pd(out + i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)));
    }
    for (; i < n; ++i)
        out[i] = in[i];
}

/// Pixels of one row filtered together by the vector kernels, one per lane.
constexpr int kLanes = 8;

/// WindowSums for the eight windows whose top left corners are `first` ..
/// `first` + 7 of a strip of the padded source (`stride` doubles a row),
/// centre brightnesses `b0` and centre samples `mid` per lane. Each lane
/// makes the scalar kernel's operations in its order: the weight as range
/// entry times spatial entry, then the sum of the weights and each plane's
/// sum of weight times difference, every product and sum rounded as there (no
/// fused multiply-add); a difference of two integer samples held as doubles
/// is exact, as in the scalar form. So every lane's results are the scalar
/// ones, bit for bit. V is the vector: two of four lanes (AVX2) or one of
/// eight (AVX-512); the sums are named one by one so that they stay in
/// registers.
///
/// Only the taps taps[j][0] .. taps[j][1] - 1 of window row j are made: the
/// others weigh +0 in every lane (transparent neighbours), and adding +0 x
/// anything changes no sum (a sum that starts at +0 never becomes -0), so
/// leaving them out keeps the bits.
struct Avx2Lanes {
    static constexpr bool kLookup = false;
    struct V {
        __m256d lo, hi;
    };
    struct Index {
        __m256i v;
    };
    __attribute__((target("avx2"))) static Index LoadIndex(const int32_t* p)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
    __attribute__((target("avx2"))) static Index Distance(Index a, Index b)
    {
        return {_mm256_abs_epi32(_mm256_sub_epi32(a.v, b.v))};
    }
    __attribute__((target("avx2"))) static V Gather(const double* table, Index d)
    {
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        return {_mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, _mm256_castsi256_si128(d.v), all, 8),
                _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, _mm256_extracti128_si256(d.v, 1), all, 8)};
    }
    __attribute__((target("avx2"))) static V Load(const double* p)
    {
        return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)};
    }
    __attribute__((target("avx2"))) static void Store(double* p, V v)
    {
        _mm256_storeu_pd(p, v.lo);
        _mm256_storeu_pd(p + 4, v.hi);
    }
    __attribute__((target("avx2"))) static V Broadcast(const double* p)
    {
        const __m256d v = _mm256_broadcast_sd(p);
        return {v, v};
    }
    __attribute__((target("avx2"))) static V Zero() { return {_mm256_setzero_pd(), _mm256_setzero_pd()}; }
    __attribute__((target("avx2"))) static V Add(V a, V b)
    {
        return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)};
    }
    __attribute__((target("avx2"))) static V Sub(V a, V b)
    {
        return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)};
    }
    __attribute__((target("avx2"))) static V Mul(V a, V b)
    {
        return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)};
    }
};

struct Avx512Lanes {
    static constexpr bool kLookup = true;
    using V = __m512d;
    using Index = __m256i;
    __attribute__((target("avx2,avx512f"))) static Index LoadIndex(const int32_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    __attribute__((target("avx2,avx512f"))) static Index Distance(Index a, Index b)
    {
        return _mm256_abs_epi32(_mm256_sub_epi32(a, b));
    }
    __attribute__((target("avx2,avx512f"))) static V Gather(const double* table, Index d)
    {
        return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, d, table, 8);
    }
    __attribute__((target("avx2,avx512f"))) static V Load(const double* p) { return _mm512_loadu_pd(p); }
    __attribute__((target("avx2,avx512f"))) static void Store(double* p, V v) { _mm512_storeu_pd(p, v); }
    __attribute__((target("avx2,avx512f"))) static V Broadcast(const double* p) { return _mm512_set1_pd(*p); }
    __attribute__((target("avx2,avx512f"))) static V Zero() { return _mm512_setzero_pd(); }
    __attribute__((target("avx2,avx512f"))) static V Add(V a, V b) { return _mm512_add_pd(a, b); }
    __attribute__((target("avx2,avx512f"))) static V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
    __attribute__((target("avx2,avx512f"))) static V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
    /// The entries at[l][b[l + u]] of eight tables, one per lane, for U taps
    /// in a row u = 0 .. U - 1, read one at a time (on some processors that
    /// is faster than the gather). Lane l of tap u and lane l + 1 of tap
    /// u - 1 read the same brightness, so 7 + U index reads serve them all.
    template <int U>
    __attribute__((target("avx2,avx512f"))) static void Lookup(const double* const* at, const int32_t* b, V* r)
    {
        __m128d pair[U][kLanes / 2];
#pragma GCC unroll 16
        for (int m = 0; m < kLanes + U - 1; ++m) {
            const int32_t i = b[m];
#pragma GCC unroll 8
            for (int u = 0; u < U; ++u) {
                const int l = m - u;
                if (l < 0 || l >= kLanes)
                    continue;
                if (l % 2 == 0)
                    pair[u][l / 2] = _mm_load_sd(at[l] + i);
                else
                    pair[u][l / 2] = _mm_loadh_pd(pair[u][l / 2], at[l] + i);
            }
        }
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u) {
            const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair[u][0]), pair[u][1], 1);
            const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair[u][2]), pair[u][3], 1);
            r[u] = _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1);
        }
    }
};

// The body is only ever inlined into the functions below, which enable the
// vector extensions it uses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename L, int C>
__attribute__((always_inline)) inline void
WindowSumsLanesBody(const double* range, const int32_t* bright, const double* const* planes, const double* spatial,
                    int N, int32_t stride, size_t first, const int32_t* b0, const double (*mid)[kLanes],
                    double (*sums)[kLanes], double* weights, const int32_t (*taps)[2])
{
    using V = typename L::V;
    const typename L::Index centre = L::LoadIndex(b0);
    // Lane l's range entry of brightness b is at[l][b] (`range` reaches
    // both ways, see Apply).
    const double* at[kLanes];
    for (int l = 0; l < kLanes; ++l)
        at[l] = range - b0[l];
    const V m0 = L::Load(mid[0]);
    const V m1 = C > 1 ? L::Load(mid[1]) : L::Zero();
    const V m2 = C > 2 ? L::Load(mid[2]) : L::Zero();
    const V m3 = C > 3 ? L::Load(mid[3]) : L::Zero();
    const V m4 = C > 4 ? L::Load(mid[4]) : L::Zero();
    // The planes lie `step` doubles apart; one pointer walks them all, which
    // leaves registers for the lanes' table pointers.
    const double* p0 = planes[0];
    const ptrdiff_t step = C > 1 ? planes[1] - planes[0] : 0;
    V sum = L::Zero();
    V a0 = L::Zero();
    V a1 = L::Zero();
    V a2 = L::Zero();
    V a3 = L::Zero();
    V a4 = L::Zero();
    for (int j = 0; j < N; ++j) {
        const int32_t from = taps[j][0];
        const size_t k = first + static_cast<size_t>(j) * stride + static_cast<size_t>(from);
        const int32_t* b = bright + k;
        const double* p = p0 + k;
        const double* s = spatial + static_cast<size_t>(j) * N + from;
        int32_t n = taps[j][1] - from;
        // Each lane takes its taps one after another whichever way its
        // weights are looked up, so its sums keep their order.
        const auto tap = [&](const V& r) __attribute__((always_inline))
        {
            const V w = L::Mul(r, L::Broadcast(s));
            sum = L::Add(sum, w);
            a0 = L::Add(a0, L::Mul(w, L::Sub(L::Load(p), m0)));
            if constexpr (C > 1)
                a1 = L::Add(a1, L::Mul(w, L::Sub(L::Load(p + step), m1)));
            if constexpr (C > 2)
                a2 = L::Add(a2, L::Mul(w, L::Sub(L::Load(p + 2 * step), m2)));
            if constexpr (C > 3)
                a3 = L::Add(a3, L::Mul(w, L::Sub(L::Load(p + 3 * step), m3)));
            if constexpr (C > 4)
                a4 = L::Add(a4, L::Mul(w, L::Sub(L::Load(p + 4 * step), m4)));
            ++b;
            ++p;
            ++s;
        };
        if constexpr (L::kLookup) {
            // Four taps at a time: eleven index reads for four lookups, and
            // the lanes' table pointers still fit in registers.
            constexpr int U = 4;
            for (; n >= U; n -= U) {
                V r[U];
                L::template Lookup<U>(at, b, r);
#pragma GCC unroll 8
                for (int u = 0; u < U; ++u)
                    tap(r[u]);
            }
            for (; n > 0; --n) {
                V r[1];
                L::template Lookup<1>(at, b, r);
                tap(r[0]);
            }
        } else {
            for (; n > 0; --n)
                tap(L::Gather(range, L::Distance(L::LoadIndex(b), centre)));
        }
    }
    L::Store(weights, sum);
    L::Store(sums[0], a0);
    if constexpr (C > 1)
        L::Store(sums[1], a1);
    if constexpr (C > 2)
        L::Store(sums[2], a2);
    if constexpr (C > 3)
        L::Store(sums[3], a3);
    if constexpr (C > 4)
        L::Store(sums[4], a4);
}
#pragma GCC diagnostic pop

template <int C>
__attribute__((target("avx2"))) void
WindowSumsLanes256(const double* range, const int32_t* bright, const double* const* planes, const double* spatial,
                   int N, int32_t stride, size_t first, const int32_t* b0, const double (*mid)[kLanes],
                   double (*sums)[kLanes], double* weights, const int32_t (*taps)[2])
{
    WindowSumsLanesBody<Avx2Lanes, C>(range, bright, planes, spatial, N, stride, first, b0, mid, sums, weights, taps);
}

template <int C>
__attribute__((target("avx2,avx512f"))) void
WindowSumsLanes512(const double* range, const int32_t* bright, const double* const* planes, const double* spatial,
                   int N, int32_t stride, size_t first, const int32_t* b0, const double (*mid)[kLanes],
                   double (*sums)[kLanes], double* weights, const int32_t (*taps)[2])
{
    WindowSumsLanesBody<Avx512Lanes, C>(range, bright, planes, spatial, N, stride, first, b0, mid, sums, weights, taps);
}

[[maybe_unused]] bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

[[maybe_unused]] bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
    return has;
}

#if defined(__clang__)
// clang will not pass vectors through the shared inlined body of the two
// widths; its builds (the fuzzers) take the one-pixel path.
template <int C>
void WindowSumsLanesNone(const double*, const int32_t*, const double* const*, const double*, int, int32_t, size_t,
                         const int32_t*, const double (*)[kLanes], double (*)[kLanes], double*, const int32_t (*)[2])
{
}
template <int C>
auto LanesKernel(int)
{
    return &WindowSumsLanesNone<C>;
}
#else
/// The kernel for C planes and a vector width (256 or 512 bits).
template <int C>
auto LanesKernel(int bits)
{
    return bits == 512 ? &WindowSumsLanes512<C> : &WindowSumsLanes256<C>;
}
#endif

} // namespace

BilateralFilter::BilateralFilter(double spatialSigma, double rangeSigma) : sigmaS(spatialSigma), sigmaR(rangeSigma)
{
    const double w = std::ceil(3.0 * spatialSigma);
    const int W = w >= 1.0 ? static_cast<int>(std::min(w, kWidestComputed)) : 1;
    size = (W % 2 == 1) ? W : W - 1;
    if (size < 1)
        size = 1;
    radius = size / 2;
    count = size * size;
    // A sigma that is not positive: the tables keep their centre entries at 1
    // (and a one-pixel window for the spatial one) instead of reading 0 x inf.
    kR = rangeSigma > 0.0 ? 1.0 / (2.0 * rangeSigma * rangeSigma) : 0.0;
    kS = spatialSigma > 0.0 ? 1.0 / (2.0 * spatialSigma * spatialSigma) : 0.0;
}

void BilateralFilter::BuildRangeTable8()
{
    auto table = std::make_shared<std::vector<double>>(256);
    for (int d = 0; d <= 255; ++d)
        (*table)[static_cast<size_t>(d)] = std::exp(-kR * d * d);
    rangeTable = std::move(table);
}

void BilateralFilter::BuildRangeTable16()
{
    auto table = std::make_shared<std::vector<double>>(32769);
    for (int d = 0; d <= 32768; ++d)
        (*table)[static_cast<size_t>(d)] = std::exp(-kR * d * d);
    rangeTable = std::move(table);
}

template <typename T>
void BilateralFilter::Apply(Image<T>& destination, const Image<T>& source, const Rect& rect, AbortTester& abort,
                            ProgressUpdateSink& progress, double from, double to, const Rect* foldBounds,
                            const SingleChannelImage<unsigned char>* only) const
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const bool useAlpha = source.format.hasAlpha;
    const Rect area = Rect::Intersection(rect, destination.Bounds());
    const Rect& held = source.Bounds();
    const Rect& sb = foldBounds ? *foldBounds : held;
    if (area.IsEmpty() || sb.IsEmpty())
        return;
    if (size > kMaxWindow)
        throw std::bad_alloc();
    if (!rangeTable || rangeTable->size() < static_cast<size_t>(kMax) + 1)
        throw std::bad_alloc(); // no table for this depth: a programming error, refused like a missing table

    const int R = radius;
    const int N = size;
    const Rect padded = InflatedSaturated(area, R);
    const int32_t pw = padded.Width();
    const int32_t ph = padded.Height();
    const size_t plane = static_cast<size_t>(pw) * static_cast<size_t>(ph);

    // The padded source as planes of samples, one per colour channel, beside its
    // brightness and alpha. A transparent pixel gets a brightness whose
    // difference from any other lies beyond the range table, where the
    // extended table below holds 0: it weighs nothing, without a test.
    constexpr int32_t kTransparent = -(kMax + 1);
    const std::vector<int32_t> foldX = FoldTable(padded.left, padded.right, sb.left, sb.right);
    const std::vector<int32_t> foldY = FoldTable(padded.top, padded.bottom, sb.top, sb.bottom);
    const int32_t colours = source.format.colorChannels;
    const int32_t first = source.format.FirstColorIndex();
    const int32_t alphaIndex = source.format.AlphaIndex();
    ScratchGuard work;
    T* const samples = work.scratch.Take<T>(0, plane * static_cast<size_t>(std::max(colours, 1)));
    int32_t* const bright = work.scratch.Take<int32_t>(1, plane);
    T* const alpha = useAlpha ? work.scratch.Take<T>(2, plane) : nullptr;
    // The brightness of a colour pixel from the sum of its colour samples:
    // for 8 bits a table of every sum (each entry the formula's value), for
    // 16 bits the formula per pixel.
    const bool gray = source.format.colorModel == ColorModelGray;
    std::vector<int32_t> brightOfSum;
    const auto brightnessOf = [&](int32_t sum) {
        const double m = colours > 0 ? static_cast<double>(sum) / colours : 0.0;
        return static_cast<int32_t>(std::min(1.0, std::max(0.0, m / kMax)) * kMax);
    };
    if (sizeof(T) == 1 && !gray) {
        brightOfSum.resize(static_cast<size_t>(std::max(colours, 0)) * kMax + 1);
        for (size_t sum = 0; sum < brightOfSum.size(); ++sum)
            brightOfSum[sum] = brightnessOf(static_cast<int32_t>(sum));
    }
    // One padded pixel from the source pixel `in`.
    const auto padPixel = [&](size_t i, const T* in) {
        int32_t sum = 0;
        for (int32_t c = 0; c < colours; ++c) {
            samples[static_cast<size_t>(c) * plane + i] = in[first + c];
            sum += in[first + c];
        }
        int32_t b = gray ? in[first] : (sizeof(T) == 1 ? brightOfSum[static_cast<size_t>(sum)] : brightnessOf(sum));
        if (useAlpha) {
            alpha[i] = in[alphaIndex];
            if (in[alphaIndex] == 0)
                b = kTransparent;
        }
        bright[i] = b;
    };
    // Where the fold leaves a row's columns where they are and the source
    // holds them, its pixels are read in a run, without the fold tables.
    int32_t runLeft = pw;
    int32_t runRight = pw;
    for (int32_t x = 0; x < pw; ++x) {
        const int32_t at = foldX[static_cast<size_t>(x)];
        if (at == padded.left + x && at >= held.left && at < held.right) {
            if (runLeft == pw)
                runLeft = x;
            runRight = x + 1;
        } else if (runLeft != pw) {
            break;
        }
    }
    T zero[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t y = 0; y < ph; ++y) {
        const int32_t sy = foldY[static_cast<size_t>(y)];
        const bool rowHeld = sy >= held.top && sy < held.bottom;
        const size_t row = static_cast<size_t>(y) * pw;
        for (int32_t x = 0; x < pw; ++x) {
            if (x == runLeft && rowHeld) {
                const T* in = source.PixelAddress(padded.left + x, sy);
                for (; x < runRight; ++x, in += source.pixelStep)
                    padPixel(row + static_cast<size_t>(x), in);
                if (x == pw)
                    break;
            }
            const IntPoint at(foldX[static_cast<size_t>(x)], sy);
            padPixel(row + static_cast<size_t>(x), held.ContainsPoint(at) ? source.PixelAddress(at.x, at.y) : zero);
        }
    }

    std::vector<double> spatial(static_cast<size_t>(count));
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            spatial[static_cast<size_t>(j) * N + i] = std::exp(-kS * ((R - i) * (R - i) + (R - j) * (R - j)));
    // Differences 0 .. max weigh as the range table says, larger ones (only a
    // transparent pixel makes them) nothing.
    // The table reaches both ways, range[-d] = range[d], so that a lane may
    // read the entry of b - b0 at (range - b0)[b].
    constexpr int32_t kReach = 2 * kMax + 1;
    double* const range = work.scratch.Take<double>(5, static_cast<size_t>(2 * kReach + 1)) + kReach;
    std::copy(rangeTable->begin(), rangeTable->begin() + kMax + 1, range);
    std::fill(range + kMax + 1, range + kReach + 1, 0.0);
    std::reverse_copy(range + 1, range + kReach + 1, range - kReach);

    const int32_t columns = area.Width();
    const T* planes[5] = {};
    for (int32_t c = 0; c < colours && c < 5; ++c)
        planes[c] = samples + static_cast<size_t>(c) * plane;
    const int32_t channels = std::min(colours, 5);
    const auto skipped = [&](int32_t x, int32_t y, size_t centre) {
        if (useAlpha && alpha[centre] == 0)
            return true;
        return only && only->Bounds().ContainsPoint(IntPoint(x, y)) && *only->SampleAddress(x, y) == 0;
    };
    // The weighted mean as the centre plus the mean difference from it, the
    // weights normalised once: where every neighbour equals the centre the
    // sum is exactly 0 and truncation keeps the value.
    const auto store = [&](int32_t x, int32_t y, size_t centre, const double* mid, const double* pixelSums,
                           double sum) {
        T* target = destination.PixelAddress(x, y);
        for (int32_t c = 0; c < channels; ++c) {
            const double v = mid[c] + pixelSums[c] / sum;
            target[first + c] = static_cast<T>(v <= 0.0 ? 0.0 : (v >= kMax ? kMax : v));
        }
        if (useAlpha && destination.format.hasAlpha)
            target[destination.format.AlphaIndex()] = alpha[centre];
    };
    const auto onePixel = [&](int32_t x, int32_t y) {
        const int32_t px = x - padded.left;
        const int32_t py = y - padded.top;
        const size_t centre = static_cast<size_t>(py) * pw + px;
        if (skipped(x, y, centre))
            return;
        const int32_t b0 = bright[centre];
        double mid[5];
        double sums[5];
        for (int32_t c = 0; c < channels; ++c)
            mid[c] = planes[c][centre];
        const size_t corner = static_cast<size_t>(py - R) * pw + static_cast<size_t>(px - R);
        double sum = 1.0;
        switch (channels) {
        case 0:
            break;
        case 1:
            sum = WindowSums<1>(range, bright, planes, spatial.data(), N, pw, corner, b0, mid, sums);
            break;
        case 2:
            sum = WindowSums<2>(range, bright, planes, spatial.data(), N, pw, corner, b0, mid, sums);
            break;
        case 3:
            sum = WindowSums<3>(range, bright, planes, spatial.data(), N, pw, corner, b0, mid, sums);
            break;
        case 4:
            sum = WindowSums<4>(range, bright, planes, spatial.data(), N, pw, corner, b0, mid, sums);
            break;
        default:
            sum = WindowSums<5>(range, bright, planes, spatial.data(), N, pw, corner, b0, mid, sums);
            break;
        }
        store(x, y, centre, mid, sums, sum);
    };
    // Eight pixels of a row at once, each with its own sums (see
    // WindowSumsLanes256); where a band's width is no multiple of eight its
    // last group overlaps the one before (those pixels are filtered twice,
    // with the same bits), a rectangle narrower than eight goes one pixel at a
    // time. The rectangle is walked in bands of kBandColumns columns, row by row
    // within a band (the skip tests and the stores of a row stay on few cache
    // lines); the kernels read a strip of the padded source as doubles, the
    // columns the windows of the band reach, made when the band starts.
#if defined(__clang__)
    const int bits = 0 * laneBits;
#else
    const int bits = (laneBits >= 512 && HasAvx512()) ? 512 : (laneBits >= 256 && HasAvx2() ? 256 : 0);
#endif
    const bool lanes = bits > 0 && channels > 0;
    constexpr int32_t kBandGroups = 16;
    constexpr int32_t kBandColumns = kBandGroups * kLanes;
    // A band takes the columns left over at the right (fewer than a group).
    const int32_t stride = kBandColumns + kLanes - 1 + N - 1;
    const size_t stripPlane = lanes ? static_cast<size_t>(stride) * static_cast<size_t>(ph) : 0;
    double* const strip = work.scratch.Take<double>(3, stripPlane * static_cast<size_t>(channels));
    int32_t* const stripBright = work.scratch.Take<int32_t>(4, stripPlane);
    const double* stripPlanes[5] = {};
    for (int32_t c = 0; c < channels; ++c)
        stripPlanes[c] = strip + static_cast<size_t>(c) * stripPlane;
    using Kernel = void (*)(const double*, const int32_t*, const double* const*, const double*, int, int32_t, size_t,
                            const int32_t*, const double(*)[kLanes], double(*)[kLanes], double*, const int32_t(*)[2]);
    Kernel kernel = nullptr;
    switch (channels) {
    case 1:
        kernel = LanesKernel<1>(bits);
        break;
    case 2:
        kernel = LanesKernel<2>(bits);
        break;
    case 3:
        kernel = LanesKernel<3>(bits);
        break;
    case 4:
        kernel = LanesKernel<4>(bits);
        break;
    default:
        kernel = LanesKernel<5>(bits);
        break;
    }
    // The strip of the band `wide` pixels wide whose left pixel is at
    // padded column px: padded columns px - R .. px - R + wide + N - 2,
    // padded rows top .. bottom - 1. With each strip row and group the taps of
    // a window row on it that can weigh anything: those whose eight
    // neighbours are not all transparent (group g's at stripTaps[g x ph +
    // row]). Group g's left pixel is at groupColumn(wide, g) in the band.
    int32_t(*const stripTaps)[2] = reinterpret_cast<int32_t(*)[2]>(
        work.scratch.Take<int32_t>(6, lanes ? 2 * static_cast<size_t>(kBandGroups + 1) * static_cast<size_t>(ph) : 0));
    const auto groupsOf = [](int32_t wide) { return (wide + kLanes - 1) / kLanes; };
    const auto groupColumn = [](int32_t wide, int32_t g) { return std::min(g * kLanes, wide - kLanes); };
    const auto makeStrip = [&](int32_t px, int32_t wide, int32_t top, int32_t bottom) {
        const int32_t width = wide + N - 1;
        const int32_t groups = groupsOf(wide);
        const int32_t reach = N + kLanes - 1; // the columns of one group's windows
        for (int32_t y = top; y < bottom; ++y) {
            const size_t from = static_cast<size_t>(y) * pw + static_cast<size_t>(px - R);
            const size_t to = static_cast<size_t>(y) * stride;
            std::copy(bright + from, bright + from + width, stripBright + to);
            for (int32_t c = 0; c < channels; ++c)
                SamplesToDoubles(planes[c] + from, strip + c * stripPlane + to, width);
            const int32_t* b = stripBright + to;
            int32_t opaqueFrom = 0;
            while (opaqueFrom < width && b[opaqueFrom] == kTransparent)
                ++opaqueFrom;
            int32_t opaqueTo = width;
            while (opaqueTo > opaqueFrom && b[opaqueTo - 1] == kTransparent)
                --opaqueTo;
            for (int32_t g = 0; g < groups; ++g) {
                const int32_t at = groupColumn(wide, g);
                const int32_t* gb = b + at;
                int32_t left = std::max(0, opaqueFrom - at);
                while (left < reach && gb[left] == kTransparent)
                    ++left;
                int32_t right = std::min(reach, opaqueTo - at);
                while (right > left && gb[right - 1] == kTransparent)
                    --right;
                int32_t* taps = stripTaps[static_cast<size_t>(g) * ph + y];
                taps[0] = std::max(0, left - (kLanes - 1));
                taps[1] = std::min(N, right);
            }
        }
    };
    const auto laneSkips = [&](int32_t x, int32_t y, bool* skip) {
        const size_t centre = static_cast<size_t>(y - padded.top) * pw + static_cast<size_t>(x - padded.left);
        bool any = false;
        for (int l = 0; l < kLanes; ++l) {
            skip[l] = skipped(x + l, y, centre + l);
            any |= !skip[l];
        }
        return any;
    };
    // Whether any of the band's pixels x0 .. x1 - 1 in row y is filtered.
    const auto rowFiltered = [&](int32_t x0, int32_t x1, int32_t y) {
        const size_t centre = static_cast<size_t>(y - padded.top) * pw + static_cast<size_t>(x0 - padded.left);
        for (int32_t x = x0; x < x1; ++x)
            if (!skipped(x, y, centre + static_cast<size_t>(x - x0)))
                return true;
        return false;
    };
    // Group g of the band `wide` pixels wide whose strip starts at the windows of
    // pixel x0, in row y.
    const auto eightPixels = [&](int32_t x0, int32_t wide, int32_t g, int32_t y) {
        const int32_t column = groupColumn(wide, g);
        const int32_t x = x0 + column;
        const int32_t px = x - padded.left;
        const int32_t py = y - padded.top;
        const size_t centre = static_cast<size_t>(py) * pw + px;
        const size_t stripCentre = static_cast<size_t>(py) * stride + static_cast<size_t>(column + R);
        bool skip[kLanes];
        if (!laneSkips(x, y, skip))
            return;
        double mid[5][kLanes];
        for (int32_t c = 0; c < channels; ++c)
            std::copy(stripPlanes[c] + stripCentre, stripPlanes[c] + stripCentre + kLanes, mid[c]);
        const size_t corner = static_cast<size_t>(py - R) * stride + static_cast<size_t>(column);
        double sums[5][kLanes];
        double weights[kLanes];
        kernel(range, stripBright, stripPlanes, spatial.data(), N, stride, corner, stripBright + stripCentre, mid, sums,
               weights, stripTaps + static_cast<size_t>(g) * ph + (py - R));
        for (int l = 0; l < kLanes; ++l) {
            if (skip[l])
                continue;
            double laneMid[5];
            double laneSums[5];
            for (int32_t c = 0; c < channels; ++c) {
                laneMid[c] = mid[c][l];
                laneSums[c] = sums[c][l];
            }
            store(x + l, y, centre + l, laneMid, laneSums, weights[l]);
        }
    };

    const bool inLanes = lanes && columns >= kLanes;
    const int32_t band = inLanes ? kBandColumns : 1;
    for (int32_t x0 = area.left, x1 = x0; x0 < area.right; x0 = x1) {
        abort.ThrowIfAborted();
        x1 = std::min<int32_t>(x0 + band, area.right);
        if (inLanes && area.right - x1 < kLanes)
            x1 = area.right;
        if (inLanes) {
            // Only the rows the band's pixels that are filtered reach.
            int32_t top = area.top;
            while (top < area.bottom && !rowFiltered(x0, x1, top))
                ++top;
            int32_t bottom = area.bottom;
            while (bottom > top && !rowFiltered(x0, x1, bottom - 1))
                --bottom;
            if (top < bottom) {
                const int32_t width = x1 - x0;
                makeStrip(x0 - padded.left, width, top - padded.top - R, bottom - padded.top + R);
                for (int32_t y = top; y < bottom; ++y)
                    for (int32_t g = 0; g < groupsOf(width); ++g)
                        eightPixels(x0, width, g, y);
            }
        } else {
            for (int32_t y = area.top; y < area.bottom; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    onePixel(x, y);
        }
        for (int32_t x = x0; x < x1; ++x)
            progress.SetProgress(from + (to - from) * (x - area.left + 1) / columns);
    }
}

template void BilateralFilter::Apply<unsigned char>(Image<unsigned char>&, const Image<unsigned char>&, const Rect&,
                                                    AbortTester&, ProgressUpdateSink&, double, double, const Rect*,
                                                    const SingleChannelImage<unsigned char>*) const;
template void BilateralFilter::Apply<unsigned short>(Image<unsigned short>&, const Image<unsigned short>&, const Rect&,
                                                     AbortTester&, ProgressUpdateSink&, double, double, const Rect*,
                                                     const SingleChannelImage<unsigned char>*) const;

} // namespace didora
