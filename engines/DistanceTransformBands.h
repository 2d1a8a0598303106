#pragma once
// The signed distance transform of DistanceTransform.h without a virtual call
// per pixel, cut into tiles that run on several threads and stay in cache,
// with exactly the results of the one-thread callback transform.
//
//   ComputeDistanceTransform(mask, maximumDistance, rect, threshold, abort,
//                            progress, threads, visitor)
//
// calls, once for every pixel of `rect` (see below for a retried call):
//   visitor.VisitPixel(x, y, signedDistance)                     reached, or
//   visitor.VisitPixel(x, y, nearestX, nearestY, signedDistance) when the
//                                  visitor has no three-argument form
//   visitor.InsidePixel(x, y)      not reached, mask sample >= threshold
//   visitor.OutsidePixel(x, y)     not reached, mask sample <  threshold
// with the values DistanceTransform<TIn, TDist> hands to its callbacks. The
// calls come from up to `threads` threads at once, for pixels of different
// tiles, row by row within a tile, so a visitor that writes per pixel needs
// no lock. A visitor that adds things up has a member Merge(Visitor&): every
// tile then works on its own copy of the visitor, and the copies are merged
// into it in tile order once all tiles are done, so totals do not depend on
// the threads. The mask is only read and must not change during the call.
//
// Why tiles give the one-thread results: the transform finalises pixels in
// rounds of unit distance, and a pixel's state after round r depends only on
// pixels within r + 1 of it (offers travel one pixel per round). A tile
// therefore runs the whole transform on its pixels plus a margin, with the
// same relative order of nodes as the full transform: through as many rounds
// as its margin is wide, its own pixels have the states of the full
// transform. So a tile's own pixels are exact when all of them are
// finalised within those rounds (finalised pixels never change again), and
// also when every tile stops propagating within them (then so does the full
// transform). Each tile first gets a margin fitted to how deep its own
// pixels lie, then the call's margin, fitted to the deepest pixel of the
// mask; when a tile needs more rounds than that, the call starts again with
// the margin of the maximum distance, which always suffices. A writing
// visitor then sees some pixels twice (the last call counts); merged copies
// of the first attempt are dropped.
//
// abort.ThrowIfAborted is called from the tiles' threads once per row seeded,
// once per round and once per row reported; a cancelled call throws RenderAbortException on the
// calling thread after the running tiles have stopped, with some visitor
// calls made. Progress (may be null) is reported on the calling thread.
// Throws std::bad_alloc when the work arrays cannot be had.

#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderException.h"
#include "engines/SaturatedRect.h"
#include "image/core/LargeBlock.h"
#include "image/core/ParallelFor.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <functional>
#include <immintrin.h>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace didora {
namespace distance_bands {

/// Where a transform reads and reports: the caller's rectangle, the work area
/// (within the maximum distance of it, clipped to the mask), the node area
/// (their union: every pixel that can hold a node) and the samples read
/// (the work area grown by 1; 0 wherever the mask has none).
template <typename TIn, typename TDist>
struct Geometry {
    TDist maximumDistance = 0;
    TDist threshold = 0;
    TIn walkThreshold = TIn();
    Rect rect;
    Rect nodeRect;
    Rect sampleRect; ///< samples outside it read 0
    int32_t reach = 0; ///< ceil(maximumDistance), capped
};

/// Read access to the mask with 0 outside `valid`. The samples are the
/// mask's own, or bytes read through a table (`bytes` and `table` set, as
/// an 8-bit mask in a wider range, without a converted copy).
template <typename TIn>
struct MaskSamples {
    const TIn* origin = nullptr;    ///< sample (valid.left, valid.top)
    const uint8_t* bytes = nullptr; ///< in place of origin: byte (valid.left, valid.top)
    const TIn* table = nullptr;     ///< with bytes: the sample of each byte value
    ptrdiff_t rowStep = 0;          ///< in samples
    ptrdiff_t pixelStep = 1;        ///< in samples
    Rect valid;

    /// Samples x0 .. x1 - 1 of row y into `out`.
    void LoadRow(TIn* out, int64_t x0, int64_t x1, int64_t y) const
    {
        if (y < valid.top || y >= valid.bottom || x1 <= valid.left || x0 >= valid.right) {
            std::fill(out, out + (x1 - x0), TIn(0));
            return;
        }
        const int64_t a = std::max<int64_t>(x0, valid.left);
        const int64_t b = std::min<int64_t>(x1, valid.right);
        std::fill(out, out + (a - x0), TIn(0));
        const ptrdiff_t at =
            static_cast<ptrdiff_t>(y - valid.top) * rowStep + static_cast<ptrdiff_t>(a - valid.left) * pixelStep;
        TIn* o = out + (a - x0);
        if (bytes) {
            const uint8_t* p = bytes + at;
            for (int64_t x = a; x < b; ++x, p += pixelStep)
                *o++ = table[*p];
        } else if (pixelStep == 1) {
            std::copy(origin + at, origin + at + (b - a), o);
        } else {
            const TIn* p = origin + at;
            for (int64_t x = a; x < b; ++x, p += pixelStep)
                *o++ = *p;
        }
        std::fill(out + (b - x0), out + (x1 - x0), TIn(0));
    }

    TIn Get(int32_t x, int32_t y) const
    {
        if (x < valid.left || x >= valid.right || y < valid.top || y >= valid.bottom)
            return TIn(0);
        const ptrdiff_t at =
            static_cast<ptrdiff_t>(y - valid.top) * rowStep + static_cast<ptrdiff_t>(x - valid.left) * pixelStep;
        return bytes ? table[bytes[at]] : origin[at];
    }

    /// The same samples with 0 outside `r` too.
    MaskSamples Within(const Rect& r) const
    {
        MaskSamples s = *this;
        s.valid = Rect::Intersection(valid, r);
        if (s.valid.IsEmpty()) {
            s.origin = nullptr;
            s.bytes = nullptr;
            return s;
        }
        const ptrdiff_t at = static_cast<ptrdiff_t>(s.valid.top - valid.top) * rowStep +
                             static_cast<ptrdiff_t>(s.valid.left - valid.left) * pixelStep;
        if (bytes)
            s.bytes = bytes + at;
        else
            s.origin = origin + at;
        return s;
    }
};

/// above[i] = 1 where samples[i] lies above `walk`, else 0, for i < n.
template <typename TIn>
void MarkAbove(const TIn* samples, uint8_t* above, size_t n, TIn walk)
{
    size_t i = 0;
    if constexpr (std::is_same_v<TIn, unsigned char>) {
        // Sixteen at a time; the signed compare sees both sides shifted.
        const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
        const __m128i w = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(walk)), bias);
        const __m128i one = _mm_set1_epi8(1);
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), bias);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(above + i), _mm_and_si128(_mm_cmpgt_epi8(v, w), one));
        }
    }
    for (; i < n; ++i)
        above[i] = samples[i] > walk ? 1 : 0;
}

// Any reach at least as wide as an image gives the same work area; the cap
// keeps the rectangle arithmetic inside 32 bits.
constexpr int64_t kMaxReach = int64_t(1) << 30;

/// The threshold of the contour walk: truncated to an integer for integer
/// masks (127.5 walks at 127), converted for float masks. Out-of-range and NaN
/// thresholds are clamped so the conversion stays defined.
template <typename TIn, typename TDist>
TIn WalkThreshold(TDist threshold)
{
    if (std::is_floating_point<TIn>::value) {
        const double t = static_cast<double>(threshold);
        const double limit = static_cast<double>(std::numeric_limits<TIn>::max());
        if (t > limit)
            return std::numeric_limits<TIn>::max();
        if (t < -limit)
            return std::numeric_limits<TIn>::lowest();
        return static_cast<TIn>(t);
    }
    if (!(threshold > 0))
        return TIn(0);
    const double maxValue = static_cast<double>(std::numeric_limits<TIn>::max());
    const double t = static_cast<double>(threshold);
    return t >= maxValue ? std::numeric_limits<TIn>::max() : static_cast<TIn>(t);
}

/// The rectangles of a transform of `rect` over a mask with bounds
/// `maskBounds`. A NaN maximum distance counts as 0.
template <typename TIn, typename TDist>
Geometry<TIn, TDist> MakeGeometry(const Rect& maskBounds, TDist maximum, const Rect& rect, TDist threshold)
{
    Geometry<TIn, TDist> g;
    g.maximumDistance = (maximum == maximum) ? maximum : TDist(0);
    g.threshold = threshold;
    g.walkThreshold = WalkThreshold<TIn>(threshold);
    g.rect = rect;
    int64_t reach = 0;
    if (g.maximumDistance > 0) {
        const double c = std::ceil(static_cast<double>(g.maximumDistance));
        reach = c >= static_cast<double>(kMaxReach) ? kMaxReach : static_cast<int64_t>(c);
    }
    g.reach = static_cast<int32_t>(reach);
    const Rect work = Rect::Intersection(InflatedSaturated(rect, reach), maskBounds);
    g.nodeRect = work.United(rect);
    g.sampleRect = InflatedSaturated(work, 1);
    return g;
}

/// A contour segment: end A, end B and the unit direction from B toward A
/// ((1, 0) for a segment shorter than 1e-10).
template <typename TDist>
struct Segment {
    TDist ax = 0, ay = 0;
    TDist bx = 0, by = 0;
    TDist ux = 1, uy = 0;
};

template <typename TDist>
Segment<TDist> MakeSegment(TDist ax, TDist ay, TDist bx, TDist by)
{
    Segment<TDist> segment;
    segment.ax = ax;
    segment.ay = ay;
    segment.bx = bx;
    segment.by = by;
    const TDist abx = ax - bx;
    const TDist aby = ay - by;
    // The length is taken in double in both precisions.
    const double length = std::sqrt(static_cast<double>(abx) * static_cast<double>(abx) +
                                    static_cast<double>(aby) * static_cast<double>(aby));
    if (!(length < 1e-10)) {
        const TDist l = static_cast<TDist>(length);
        segment.ux = abx / l;
        segment.uy = aby / l;
    }
    return segment;
}

/// The point of `segment` nearest to (px, py) and its distance, as a pixel
/// is reported. Offers take the distance from SegmentDistances below, which
/// repeats these operations lane by lane, so the two agree to the last bit.
template <typename TDist>
inline void NearestPoint(const Segment<TDist>& segment, int32_t px, int32_t py, TDist& nx, TDist& ny, TDist& d)
{
    const TDist fx = static_cast<TDist>(px);
    const TDist fy = static_cast<TDist>(py);
    const TDist s = (fx - segment.bx) * segment.ux + (fy - segment.by) * segment.uy;
    if (s <= TDist(0)) {
        nx = segment.bx;
        ny = segment.by;
    } else if ((fx - segment.ax) * segment.ux + (fy - segment.ay) * segment.uy >= TDist(0)) {
        nx = segment.ax;
        ny = segment.ay;
    } else {
        nx = segment.bx + s * segment.ux;
        ny = segment.by + s * segment.uy;
    }
    const TDist dx = fx - nx;
    const TDist dy = fy - ny;
    d = std::sqrt(dx * dx + dy * dy);
}

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// The neighbours a node of each direction offers its segment to: directions
// c - 1, c and c + 1 (modulo 8) in ascending order of code.
constexpr int kFan[8][3] = {{0, 1, 7}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}, {0, 6, 7}};
// For the edges of a cell that cross the contour (bits top, bottom, left,
// right; two or four of them), the first and the second in that order.
constexpr int kFirstEdge[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
constexpr int kSecondEdge[16] = {1, 1, 1, 1, 2, 2, 2, 1, 3, 3, 3, 1, 3, 2, 2, 1};

// The distances NearestPoint gives for several pixels at once, with the same
// operations in the same order on each lane (SSE2, part of every x86-64), so
// the values agree with it to the last bit.

/// Lane-wise `mask ? a : b`.
inline __m128d Select(__m128d mask, __m128d a, __m128d b)
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

/// NearestPoint's distance for the pixels (fx, fy) of the lanes.
inline __m128d SegmentDistances(const Segment<double>& g, __m128d fx, __m128d fy)
{
    const __m128d ax = _mm_set1_pd(g.ax), ay = _mm_set1_pd(g.ay);
    const __m128d bx = _mm_set1_pd(g.bx), by = _mm_set1_pd(g.by);
    const __m128d ux = _mm_set1_pd(g.ux), uy = _mm_set1_pd(g.uy);
    const __m128d zero = _mm_setzero_pd();
    const __m128d s = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(fx, bx), ux), _mm_mul_pd(_mm_sub_pd(fy, by), uy));
    const __m128d t = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(fx, ax), ux), _mm_mul_pd(_mm_sub_pd(fy, ay), uy));
    const __m128d atB = _mm_cmple_pd(s, zero);
    const __m128d atA = _mm_cmpge_pd(t, zero);
    const __m128d nx = Select(atB, bx, Select(atA, ax, _mm_add_pd(bx, _mm_mul_pd(s, ux))));
    const __m128d ny = Select(atB, by, Select(atA, ay, _mm_add_pd(by, _mm_mul_pd(s, uy))));
    const __m128d dx = _mm_sub_pd(fx, nx);
    const __m128d dy = _mm_sub_pd(fy, ny);
    return _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
}
inline __m128 SegmentDistances(const Segment<float>& g, __m128 fx, __m128 fy)
{
    const __m128 ax = _mm_set1_ps(g.ax), ay = _mm_set1_ps(g.ay);
    const __m128 bx = _mm_set1_ps(g.bx), by = _mm_set1_ps(g.by);
    const __m128 ux = _mm_set1_ps(g.ux), uy = _mm_set1_ps(g.uy);
    const __m128 zero = _mm_setzero_ps();
    const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(fx, bx), ux), _mm_mul_ps(_mm_sub_ps(fy, by), uy));
    const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(fx, ax), ux), _mm_mul_ps(_mm_sub_ps(fy, ay), uy));
    const __m128 atB = _mm_cmple_ps(s, zero);
    const __m128 atA = _mm_cmpge_ps(t, zero);
    const __m128 nx = Select(atB, bx, Select(atA, ax, _mm_add_ps(bx, _mm_mul_ps(s, ux))));
    const __m128 ny = Select(atB, by, Select(atA, ay, _mm_add_ps(by, _mm_mul_ps(s, uy))));
    const __m128 dx = _mm_sub_ps(fx, nx);
    const __m128 dy = _mm_sub_ps(fy, ny);
    return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
}

/// The distances from `segment` of the pixels (x, y), (x + 1, y), (x, y + 1)
/// and (x + 1, y + 1), into d[0..3].
inline void CornerDistances(const Segment<double>& segment, int32_t x, int32_t y, double* d)
{
    const __m128d fx = _mm_set_pd(static_cast<double>(x + 1), static_cast<double>(x));
    _mm_storeu_pd(d, SegmentDistances(segment, fx, _mm_set1_pd(static_cast<double>(y))));
    _mm_storeu_pd(d + 2, SegmentDistances(segment, fx, _mm_set1_pd(static_cast<double>(y + 1))));
}
inline void CornerDistances(const Segment<float>& segment, int32_t x, int32_t y, float* d)
{
    // Converted as integers, as in FanDistances below.
    const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_set_epi32(1, 0, 1, 0)));
    const __m128 fy = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_set_epi32(1, 1, 0, 0)));
    _mm_storeu_ps(d, SegmentDistances(segment, fx, fy));
}

/// The offsets of the fan of each direction in four lanes (0, 1, 2, 2), as
/// doubles (x + kDx[k] is exact in double, so a neighbour's coordinate is the
/// pixel's plus its offset) or as integers.
template <typename T>
struct alignas(32) FanLanes {
    T x[4], y[4];
};
template <typename T>
constexpr FanLanes<T> MakeFanLanes(int c)
{
    const int* fan = kFan[c];
    return {{T(kDx[fan[0]]), T(kDx[fan[1]]), T(kDx[fan[2]]), T(kDx[fan[2]])},
            {T(kDy[fan[0]]), T(kDy[fan[1]]), T(kDy[fan[2]]), T(kDy[fan[2]])}};
}
template <typename T>
alignas(32) constexpr FanLanes<T> kFanLanes[8] = {MakeFanLanes<T>(0), MakeFanLanes<T>(1), MakeFanLanes<T>(2),
                                                  MakeFanLanes<T>(3), MakeFanLanes<T>(4), MakeFanLanes<T>(5),
                                                  MakeFanLanes<T>(6), MakeFanLanes<T>(7)};

/// The distances from `segment` of the three neighbours of (x, y) in the fan
/// of `direction` (kFan), into d[0..2] (d[3] is scratch).
inline void FanDistances(const Segment<double>& segment, int32_t x, int32_t y, int direction, double* d)
{
    const FanLanes<double>& o = kFanLanes<double>[direction];
    const __m128d px = _mm_set1_pd(static_cast<double>(x));
    const __m128d py = _mm_set1_pd(static_cast<double>(y));
    _mm_storeu_pd(d, SegmentDistances(segment, _mm_add_pd(px, _mm_load_pd(o.x)), _mm_add_pd(py, _mm_load_pd(o.y))));
    _mm_storeu_pd(
        d + 2, SegmentDistances(segment, _mm_add_pd(px, _mm_load_pd(o.x + 2)), _mm_add_pd(py, _mm_load_pd(o.y + 2))));
}
inline void FanDistances(const Segment<float>& segment, int32_t x, int32_t y, int direction, float* d)
{
    // The neighbours' coordinates are converted as integers (above 2^24 a
    // float cannot hold every integer, so x + kDx[k] is not float(x) + kDx[k]).
    const FanLanes<int32_t>& o = kFanLanes<int32_t>[direction];
    const __m128 fx =
        _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_load_si128(reinterpret_cast<const __m128i*>(o.x))));
    const __m128 fy =
        _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_load_si128(reinterpret_cast<const __m128i*>(o.y))));
    _mm_storeu_ps(d, SegmentDistances(segment, fx, fy));
}

// Where the processor has 256-bit vectors (AVX), the seeding and the rounds
// run as copies compiled for them. In double precision a node's three fan
// distances, and a crossing cell's four corner distances, come from one vector
// instead of two; in single precision the fan distances of two nodes share
// one vector. Every lane goes through the same
// operations in the same order as with SSE2 (no fused multiply-add), so the
// results are the same to the last bit.

/// Whether the processor and the system support AVX.
inline bool WideVectors()
{
    static const bool wide = __builtin_cpu_supports("avx");
    return wide;
}

/// Lane-wise `mask ? a : b` (as Select; a blend instruction would let the
/// compiler take the lanes apart).
__attribute__((target("avx"), always_inline)) inline __m256d WideSelect(__m256d mask, __m256d a, __m256d b)
{
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}

__attribute__((target("avx"), always_inline)) inline __m256 WideSelect(__m256 mask, __m256 a, __m256 b)
{
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// The lane operations of SegmentDistances on 256-bit vectors of doubles or
// of floats, so that one body below serves both.
#define DIDORA_WIDE_OPS(V, suffix)                                                                                     \
    __attribute__((target("avx"), always_inline)) inline V WideAdd(V a, V b)                                           \
    {                                                                                                                  \
        return _mm256_add_##suffix(a, b);                                                                              \
    }                                                                                                                  \
    __attribute__((target("avx"), always_inline)) inline V WideSub(V a, V b)                                           \
    {                                                                                                                  \
        return _mm256_sub_##suffix(a, b);                                                                              \
    }                                                                                                                  \
    __attribute__((target("avx"), always_inline)) inline V WideMul(V a, V b)                                           \
    {                                                                                                                  \
        return _mm256_mul_##suffix(a, b);                                                                              \
    }                                                                                                                  \
    __attribute__((target("avx"), always_inline)) inline V WideSqrt(V a)                                               \
    {                                                                                                                  \
        return _mm256_sqrt_##suffix(a);                                                                                \
    }                                                                                                                  \
    __attribute__((target("avx"), always_inline)) inline V WideAtMost0(V a)                                            \
    {                                                                                                                  \
        return _mm256_cmp_##suffix(a, _mm256_setzero_##suffix(), _CMP_LE_OQ);                                          \
    }                                                                                                                  \
    __attribute__((target("avx"), always_inline)) inline V WideAtLeast0(V a)                                           \
    {                                                                                                                  \
        return _mm256_cmp_##suffix(a, _mm256_setzero_##suffix(), _CMP_GE_OQ);                                          \
    }
DIDORA_WIDE_OPS(__m256d, pd)
DIDORA_WIDE_OPS(__m256, ps)
#undef DIDORA_WIDE_OPS

/// SegmentDistances on every lane, the segment's values given per lane.
template <class V>
__attribute__((target("avx"), always_inline)) inline V WideLaneDistances(V ax, V ay, V bx, V by, V ux, V uy, V fx, V fy)
{
    const V s = WideAdd(WideMul(WideSub(fx, bx), ux), WideMul(WideSub(fy, by), uy));
    const V t = WideAdd(WideMul(WideSub(fx, ax), ux), WideMul(WideSub(fy, ay), uy));
    const V atB = WideAtMost0(s);
    const V atA = WideAtLeast0(t);
    const V nx = WideSelect(atB, bx, WideSelect(atA, ax, WideAdd(bx, WideMul(s, ux))));
    const V ny = WideSelect(atB, by, WideSelect(atA, ay, WideAdd(by, WideMul(s, uy))));
    const V dx = WideSub(fx, nx);
    const V dy = WideSub(fy, ny);
    return WideSqrt(WideAdd(WideMul(dx, dx), WideMul(dy, dy)));
}

/// SegmentDistances in four lanes.
__attribute__((target("avx"), always_inline)) inline __m256d WideSegmentDistances(const Segment<double>& g, __m256d fx,
                                                                                  __m256d fy)
{
    return WideLaneDistances(_mm256_set1_pd(g.ax), _mm256_set1_pd(g.ay), _mm256_set1_pd(g.bx), _mm256_set1_pd(g.by),
                             _mm256_set1_pd(g.ux), _mm256_set1_pd(g.uy), fx, fy);
}

/// FanDistances in one 256-bit vector.
__attribute__((target("avx"))) inline void WideFanDistances(const Segment<double>& g, int32_t x, int32_t y,
                                                            int direction, double* d)
{
    const FanLanes<double>& o = kFanLanes<double>[direction];
    const __m256d fx = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(x)), _mm256_load_pd(o.x));
    const __m256d fy = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(y)), _mm256_load_pd(o.y));
    _mm256_storeu_pd(d, WideSegmentDistances(g, fx, fy));
}

/// CornerDistances in one 256-bit vector.
__attribute__((target("avx"))) inline void WideCornerDistances(const Segment<double>& g, int32_t x, int32_t y,
                                                               double* d)
{
    const double fx = static_cast<double>(x), fy = static_cast<double>(y);
    const double gx = static_cast<double>(x + 1), gy = static_cast<double>(y + 1);
    _mm256_storeu_pd(d, WideSegmentDistances(g, _mm256_set_pd(gx, fx, gx, fx), _mm256_set_pd(gy, gy, fy, fy)));
}

/// One value of segment `g` in the low four lanes and of `h` in the high four.
__attribute__((target("avx"), always_inline)) inline __m256 PairLanes(const float& g, const float& h)
{
    return _mm256_blend_ps(_mm256_broadcast_ss(&g), _mm256_broadcast_ss(&h), 0xf0);
}

/// FanDistances of two nodes in one 256-bit vector: node (x0, y0) of
/// segment g0 into d0[0..3], node (x1, y1) of segment g1 into d1[0..3]. Each
/// lane goes through the operations of SegmentDistances<float>.
__attribute__((target("avx"))) inline void WideFanDistancePair(const Segment<float>& g0, int32_t x0, int32_t y0,
                                                               int direction0, const Segment<float>& g1, int32_t x1,
                                                               int32_t y1, int direction1, float* d0, float* d1)
{
    const FanLanes<int32_t>& o0 = kFanLanes<int32_t>[direction0];
    const FanLanes<int32_t>& o1 = kFanLanes<int32_t>[direction1];
    const __m128i ix0 = _mm_add_epi32(_mm_set1_epi32(x0), _mm_load_si128(reinterpret_cast<const __m128i*>(o0.x)));
    const __m128i iy0 = _mm_add_epi32(_mm_set1_epi32(y0), _mm_load_si128(reinterpret_cast<const __m128i*>(o0.y)));
    const __m128i ix1 = _mm_add_epi32(_mm_set1_epi32(x1), _mm_load_si128(reinterpret_cast<const __m128i*>(o1.x)));
    const __m128i iy1 = _mm_add_epi32(_mm_set1_epi32(y1), _mm_load_si128(reinterpret_cast<const __m128i*>(o1.y)));
    const __m256 fx = _mm256_cvtepi32_ps(_mm256_set_m128i(ix1, ix0));
    const __m256 fy = _mm256_cvtepi32_ps(_mm256_set_m128i(iy1, iy0));
    const __m256 d =
        WideLaneDistances(PairLanes(g0.ax, g1.ax), PairLanes(g0.ay, g1.ay), PairLanes(g0.bx, g1.bx),
                          PairLanes(g0.by, g1.by), PairLanes(g0.ux, g1.ux), PairLanes(g0.uy, g1.uy), fx, fy);
    _mm_storeu_ps(d0, _mm256_castps256_ps128(d));
    _mm_storeu_ps(d1, _mm256_extractf128_ps(d, 1));
}

// Per-pixel state: bits 0-2 direction, bit 3 inside, bits 4-5 status,
// bits 6-7 the round (by parity) in which an offer last changed the node.
constexpr uint8_t kDirectionMask = 0x07;
constexpr uint8_t kInsideBit = 0x08;
constexpr uint8_t kStatusMask = 0x30;
constexpr uint8_t kActive = 0x10;
constexpr uint8_t kDone = 0x20;
constexpr uint8_t kStampMask = 0xc0;

/// What a node holds of its pixel. In double precision the flags fill the
/// cell's padding, so a look at a neighbour touches one array; in single
/// precision they are a byte array of their own, which keeps the cell at 8
/// bytes.
template <typename TDist>
struct Cell {
    TDist distance;  ///< to the nearest point on the segment (active and done)
    int32_t segment; ///< index of the contour segment the pixel uses
};
template <>
struct Cell<double> {
    double distance;
    int32_t segment;
    uint8_t flags;
};
template <typename TDist>
constexpr bool kFlagsInCell = sizeof(Cell<TDist>) == 16;
/// Offers per finalised node that pass the batches' test above which a
/// round makes its offers without it (see Band::m_directOffers): of the three
/// a node makes, a front that sweeps straight ahead lets about 2.6 pass, a
/// front broken by many small shapes fewer than 2.
constexpr double kDirectOffersAbove = 2.25;
/// Rounds without the test run the test again every this many rounds, to
/// see whether it still only adds work.
constexpr int64_t kOfferTestEvery = 16;

/// Bytes of work arrays per pixel.
template <typename TDist>
constexpr size_t kBytesPerPixel = sizeof(Cell<TDist>) + (kFlagsInCell<TDist> ? 0 : 1);

inline uint8_t StampOf(int64_t round)
{
    return static_cast<uint8_t>((round & 1) ? 0x40 : 0x80);
}

/// The transform over the rows [top, bottom) of the node area: seeding from
/// the contour cells that touch those rows, propagation in unit rounds and the
/// per-pixel results, all in arrays over those rows.
///
/// The active list is kept as two arrays: `m_fresh`, the nodes created in the
/// last round in creation order, and `m_older`, every other active node in
/// list order newest first. A round takes the list newest first (m_fresh
/// backwards, then m_older): the nodes below its limit when it starts are
/// finalised and offer their segments to their fans, in that order; a node an
/// offer changes during the round (stamped) waits for the next one, whatever
/// its new distance.
/// Whether a visitor takes the nearest contour point (VisitPixel with five
/// arguments) rather than the distance alone (three arguments).
template <class V, typename TDist, class = void>
struct WantsNearestPoint : std::true_type {};
template <class V, typename TDist>
struct WantsNearestPoint<V, TDist,
                         decltype(std::declval<V&>().VisitPixel(int32_t(0), int32_t(0), TDist(0)), void())>
    : std::false_type {};

template <typename TIn, typename TDist>
class Band {
public:
    /// `wide`: seeding and rounds may use 256-bit vectors (see WideVectors).
    Band(const Geometry<TIn, TDist>& geometry, const MaskSamples<TIn>& mask, bool wide = WideVectors())
    {
        Bind(geometry, mask, wide);
    }

    /// Turns the band to another transform, keeping its storage.
    void Bind(const Geometry<TIn, TDist>& geometry, const MaskSamples<TIn>& mask, bool wide)
    {
        m_g = geometry;
        m_mask = mask;
        m_wide = wide;
    }

    /// The bytes of storage the band holds.
    size_t StorageBytes() const
    {
        return static_cast<size_t>(m_capacity) * kBytesPerPixel<TDist> +
               m_segments.capacity() * sizeof(Segment<TDist>) +
               (m_fresh.Capacity() + m_older.Capacity() + m_nextFresh.Capacity() + m_nextOlder.Capacity()) *
                   sizeof(Node) +
               m_seedCells.capacity() * sizeof(SeedCell) + m_final.capacity() * sizeof(FinalNode) +
               m_pending.capacity() * sizeof(PendingOffer);
    }

    /// Storage for a region of `region`'s size (its cells and their border),
    /// kept from earlier regions when large enough. The storage is only
    /// mapped: a region faults in the pages it touches, so sizing a band for
    /// the largest region it may be given costs nothing until it is given it,
    /// and spares it faulting in a smaller region's pages again on growing.
    void Reserve(const Rect& region)
    {
        if (region.IsEmpty())
            return;
        const int64_t area = (static_cast<int64_t>(region.Width()) + 2) * (static_cast<int64_t>(region.Height()) + 2);
        if (area > std::numeric_limits<int32_t>::max())
            throw std::bad_alloc();
        if (area > m_capacity) {
            m_cells.reset();
            m_flags.reset();
            // Sized for the whole region; a band may touch far less of it.
            m_cells = MakeLargeArray<Cell<TDist>>(static_cast<size_t>(area), LargeBlockUse::Sparse);
            if constexpr (!kFlagsInCell<TDist>)
                m_flags = MakeLargeArray<uint8_t>(static_cast<size_t>(area), LargeBlockUse::Sparse);
            m_capacity = area;
        }
    }

    /// Starts over on `region` (a part of the node area), keeping the storage
    /// of earlier regions for reuse.
    void Reset(const Rect& region)
    {
        m_left = region.left;
        m_right = region.right;
        m_top = region.top;
        m_bottom = region.bottom;
        m_stride = static_cast<int64_t>(region.Width()) + 2;
        // One border cell all round, marked done: offers beyond the region
        // fall on it and are refused like offers to finalised pixels.
        const int64_t rows = static_cast<int64_t>(region.Height()) + 2;
        if (region.IsEmpty())
            throw std::bad_alloc();
        Reserve(region);
        // The flags are cleared row by row as seeding reaches them (see
        // ClearRows).
        m_rows = rows;
        m_clearedRows = 0;
        // Entry(x, y) = (y - top + 1) * stride + (x - left + 1).
        m_origin = m_stride * (1 - static_cast<int64_t>(m_top)) + 1 - static_cast<int64_t>(m_left);
        ClearLists();
    }

    /// Starts over on no pixel at all: every pixel reads as never reached.
    void ResetEmpty()
    {
        m_left = m_right = m_top = m_bottom = 0;
        m_rows = 0;
        m_clearedRows = 0;
        ClearLists();
    }

    /// Forgets the segments, the nodes and the rounds of the last region.
    void ClearLists()
    {
        m_segments.clear();
        m_fresh.clear();
        m_older.clear();
        m_nextFresh.clear();
        m_nextOlder.clear();
        m_round = 0;
        m_own = Rect();
        m_ownDone = 0;
        m_focus = Rect();
        m_focusRounds = -1;
        m_directOffers = false;
        m_directRounds = 0;
    }

    /// Clears the flags of the rows of cells before `end` (0 being the
    /// border row above the region) not cleared since the last Reset. Seeding
    /// clears each row just before its first offer to it, so that the clearing
    /// and the offers find the row in cache together, and then the rest.
    void ClearRows(int64_t end)
    {
        end = std::min(end, m_rows);
        for (int64_t y = m_clearedRows; y < end; ++y) {
            const uint8_t inner = (y == 0 || y + 1 == m_rows) ? kDone : uint8_t(0);
            if constexpr (kFlagsInCell<TDist>) {
                Cell<TDist>* row = m_cells.get() + y * m_stride;
                row[0].flags = kDone;
                for (int64_t x = 1; x + 1 < m_stride; ++x)
                    row[x].flags = inner;
                row[m_stride - 1].flags = kDone;
            } else {
                uint8_t* row = m_flags.get() + y * m_stride;
                row[0] = kDone;
                std::fill(row + 1, row + m_stride - 1, inner);
                row[m_stride - 1] = kDone;
            }
        }
        m_clearedRows = std::max(m_clearedRows, end);
    }

    int32_t Top() const { return m_top; }
    int32_t Bottom() const { return m_bottom; }
    /// Rounds run so far, and the most nodes active at once.
    int64_t Rounds() const { return m_round; }
    size_t PeakActive() const { return m_peakActive; }
    /// Rounds since the last Reset that made their offers without testing
    /// them first (see m_directOffers).
    int64_t DirectRounds() const { return m_directRounds; }
    bool Finished() const { return m_fresh.empty() && m_older.empty(); }

    /// Offers every crossing cell's segment to the cell's corner pixels, the
    /// cells in row order (as the contour walk visits them). Reports the share
    /// of cell rows done after each row when `sink` is given, and asks
    /// `abort` (when given) before each row.
    void Seed(ProgressUpdateSink* sink = nullptr, AbortTester* abort = nullptr)
    {
        Dispatch([&](auto wide) { SeedWith<decltype(wide)::value>(sink, abort); });
        ClearRows(m_rows);
    }

private:
    /// Calls body(std::true_type()) compiled for AVX, everything it calls
    /// inlined into it, where the band may use 256-bit vectors; else
    /// body(std::false_type()).
    template <class Body>
    void Dispatch(Body&& body)
    {
        if (m_wide) {
            Wide(body);
            return;
        }
        body(std::false_type());
    }
    template <class Body>
    __attribute__((target("avx"), flatten)) static void Wide(Body& body)
    {
        body(std::true_type());
    }

    template <bool kWide>
    void SeedWith(ProgressUpdateSink* sink, AbortTester* abort)
    {
        const Rect& samples = m_g.sampleRect;
        if (m_capacity == 0)
            return; // never given a region
        const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(samples.top) - 1, static_cast<int64_t>(m_top) - 1);
        const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(samples.bottom) - 1, static_cast<int64_t>(m_bottom) - 1);
        const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(samples.left) - 1, static_cast<int64_t>(m_left) - 1);
        const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(samples.right) - 1, static_cast<int64_t>(m_right) - 1);
        if (samples.IsEmpty() || y0 > y1 || x0 > x1)
            return;
        const TIn walk = m_g.walkThreshold;
        const TDist level = m_g.threshold;
        auto crossing = [level](TIn a, TIn b) {
            return (level - static_cast<TDist>(a)) / (static_cast<TDist>(b) - static_cast<TDist>(a));
        };
        // Samples x0 .. x1 + 1 of two rows, whether each lies above the walk
        // threshold, and per cell whether its corners disagree; 8 spare bytes
        // let the search for crossing cells read whole words.
        const size_t n = static_cast<size_t>(x1 - x0 + 2);
        std::vector<TIn> upper(n), lower(n);
        std::vector<uint8_t> upperAbove(n + 8, 0), lowerAbove(n + 8, 0), mixed(n + 8, 0);
        auto load = [&](std::vector<TIn>& row, std::vector<uint8_t>& above, int64_t y) {
            m_mask.LoadRow(row.data(), x0, x1 + 2, y);
            MarkAbove(row.data(), above.data(), n, walk);
        };
        load(lower, lowerAbove, y0);
        const size_t cells = n - 1;
        if (m_seedCells.size() < cells)
            m_seedCells.resize(cells);
        for (int64_t cy = y0; cy <= y1; ++cy) {
            if (abort)
                abort->ThrowIfAborted();
            if (sink && cy > y0)
                sink->SetProgress(static_cast<double>(cy - y0) / static_cast<double>(y1 - y0 + 1));
            std::swap(upper, lower);
            std::swap(upperAbove, lowerAbove);
            load(lower, lowerAbove, cy + 1);
            // The row's offers reach rows cy and cy + 1.
            ClearRows(cy - m_top + 3);
            {
                const uint8_t* u = upperAbove.data();
                const uint8_t* l = lowerAbove.data();
                uint8_t* m = mixed.data();
                // Eight cells at a time (the spare bytes cover the reads and
                // writes past the row, and the bytes past it are cleared).
                for (size_t i = 0; i < cells; i += 8) {
                    uint64_t u0, u1, l0, l1;
                    std::memcpy(&u0, u + i, 8);
                    std::memcpy(&u1, u + i + 1, 8);
                    std::memcpy(&l0, l + i, 8);
                    std::memcpy(&l1, l + i + 1, 8);
                    const uint64_t word = (u0 ^ u1) | (u0 ^ l0) | (u0 ^ l1);
                    std::memcpy(m + i, &word, 8);
                }
                std::fill(m + cells, m + cells + 8, uint8_t(0));
            }
            size_t found = 0;
            const TDist y = static_cast<TDist>(cy);
            for (size_t word = 0; word < cells; word += 8) {
                // One byte per cell, 1 where its corners disagree (0 past the
                // row's cells).
                uint64_t bits;
                std::memcpy(&bits, mixed.data() + word, 8);
                for (; bits != 0; bits &= bits - 1) {
                    const size_t i = word + static_cast<size_t>(__builtin_ctzll(bits) >> 3);
                    const int64_t cx = x0 + static_cast<int64_t>(i);
                    const bool fTL = upperAbove[i] != 0;
                    const bool fTR = upperAbove[i + 1] != 0;
                    const bool fBL = lowerAbove[i] != 0;
                    const bool fBR = lowerAbove[i + 1] != 0;
                    const TIn tl = upper[i], tr = upper[i + 1], bl = lower[i], br = lower[i + 1];
                    const TDist x = static_cast<TDist>(cx);
                    // The crossing points of the edges top, bottom, left and
                    // right, all computed (those of edges without a crossing
                    // go unused); the segment joins the first two of the
                    // edges that cross, in that order: a saddle cell keeps
                    // only its top-to-bottom segment.
                    const TDist px[4] = {x + crossing(tl, tr), x + crossing(bl, br), x, x + TDist(1)};
                    const TDist py[4] = {y, y + TDist(1), y + crossing(tl, bl), y + crossing(tr, br)};
                    const unsigned edges = static_cast<unsigned>((fTL != fTR) | ((fBL != fBR) << 1) |
                                                                 ((fTL != fBL) << 2) | ((fTR != fBR) << 3));
                    const int first = kFirstEdge[edges];
                    const int second = kSecondEdge[edges];
                    if (m_segments.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                        throw std::bad_alloc();
                    const int32_t index = static_cast<int32_t>(m_segments.size());
                    m_segments.push_back(MakeSegment(px[second], py[second], px[first], py[first]));
                    SeedCell& c = m_seedCells[found++];
                    c.x = static_cast<int32_t>(cx);
                    c.segment = index;
                    c.corners = static_cast<uint8_t>(fTL | (fTR << 1) | (fBL << 2) | (fBR << 3));
                }
            }
            // The corners' distances, once the row's segments are made (each
            // segment's divisions and square root then overlap the next's).
            for (size_t i = 0; i < found; ++i) {
                SeedCell& c = m_seedCells[i];
                if constexpr (kWide && sizeof(TDist) == 8)
                    WideCornerDistances(m_segments[static_cast<size_t>(c.segment)], c.x, static_cast<int32_t>(cy), c.d);
                else
                    CornerDistances(m_segments[static_cast<size_t>(c.segment)], c.x, static_cast<int32_t>(cy), c.d);
            }
            // The row's offers, after all its distances (see Round).
            const int32_t iy = static_cast<int32_t>(cy);
            Offers offers = BeginOffers(4 * found);
            const int64_t stride = m_stride;
            const int64_t rowEntry = static_cast<int64_t>(Entry(0, iy));
            for (size_t i = 0; i < found; ++i) {
                const SeedCell& c = m_seedCells[i];
                const int32_t ix = c.x;
                const int64_t e = rowEntry + ix;
                offers.Offer(ix, iy, e, c.segment, c.d[0], Bits(7, c.corners & 1), 0);
                offers.Offer(ix + 1, iy, e + 1, c.segment, c.d[1], Bits(1, c.corners & 2), 0);
                offers.Offer(ix, iy + 1, e + stride, c.segment, c.d[2], Bits(5, c.corners & 4), 0);
                offers.Offer(ix + 1, iy + 1, e + stride + 1, c.segment, c.d[3], Bits(3, c.corners & 8), 0);
            }
            EndOffers(offers);
        }
        m_peakActive = std::max(m_peakActive, m_nextFresh.size());
        if (sink)
            sink->SetProgress(1.0);
    }

public:
    /// Seeding creates its nodes straight into the list.
    void BeginRounds() { m_fresh.swap(m_nextFresh); }

    /// Runs one round (band limit round + 1 after the previous one).
    /// visit(x, y, entry) is called for every pixel the round finalises, in
    /// list order.
    ///
    /// The round first splits the list, in order, into the nodes it
    /// finalises (marked done, so offers to them are refused) and the ones it
    /// keeps, and then lets the finalised ones offer their segments in that
    /// order, without a branch on every node's state.
    template <class Visit>
    void Round(Visit&& visit)
    {
        Dispatch([&](auto wide) {
            if (m_directOffers && m_round % kOfferTestEvery != 0)
                RoundWith<decltype(wide)::value, true>(visit);
            else
                RoundWith<decltype(wide)::value, false>(visit);
        });
    }

private:
    template <bool kWide, bool kDirect, class Visit>
    void RoundWith(Visit& visit)
    {
        ++m_round;
        const TDist limit = static_cast<TDist>(m_round);
        const uint8_t stamp = StampOf(m_round);
        m_nextFresh.clear();
        m_nextOlder.clear();
        Cell<TDist>* cells = m_cells.get();
        const Segment<TDist>* segments = m_segments.data();
        const int64_t stride = m_stride;
        // Where the neighbour in each direction lies relative to a pixel.
        int64_t offset[8];
        for (int k = 0; k < 8; ++k)
            offset[k] = kDx[k] + kDy[k] * stride;
        // The same for the fan of each direction, in fan order.
        int64_t fanOffset[8][3];
        for (int c = 0; c < 8; ++c)
            for (int j = 0; j < 3; ++j)
                fanOffset[c][j] = offset[kFan[c][j]];
        constexpr size_t kAhead = 12;
        // The split. No node carries this round's stamp yet (stamps of the
        // round before last were cleared when the last round scanned them).
        if (m_final.size() < m_fresh.size() + m_older.size() + 1)
            m_final.resize(std::max(m_fresh.size() + m_older.size() + 1, 2 * m_final.size()));
        m_nextOlder.MakeRoom(m_fresh.size() + m_older.size() + 1);
        FinalNode* const firstFinal = m_final.data();
        FinalNode* finalised = firstFinal;
        Node* keep = m_nextOlder.End();
        uint8_t* const flags = m_flags.get();
        // Finalised pixels of the owned rectangle, counted as they go.
        const int32_t ownLeft = m_own.left, ownTop = m_own.top;
        const uint32_t ownWidth = static_cast<uint32_t>(m_own.Width());
        const uint32_t ownHeight = static_cast<uint32_t>(m_own.Height());
        int64_t ownDone = 0;
        // Nodes too far from the focus for anything they do in the rounds
        // left to reach it are dropped (see PropagateFor).
        const int32_t focusLeft = m_focus.left, focusTop = m_focus.top;
        const int32_t focusRight = m_focus.right - 1, focusBottom = m_focus.bottom - 1;
        const int64_t near = m_focusRounds - m_round + 2;
        auto split = [&](const Node* list, size_t count, ptrdiff_t step, auto counting, auto focusing) {
            for (size_t i = 0; i < count; ++i, list += step) {
                if (i + kAhead < count) {
                    // Signed: a list walked backwards has a negative step.
                    const int64_t a = list[static_cast<ptrdiff_t>(kAhead) * step].e;
                    __builtin_prefetch(cells + a, 1);
                    if constexpr (!kFlagsInCell<TDist>)
                        __builtin_prefetch(flags + a, 1);
                }
                const Node node = *list;
                const int64_t ne = node.e;
                uint8_t& flag = FlagOf(cells, flags, ne);
                const uint8_t f = static_cast<uint8_t>(flag & ~kStampMask);
                bool kept = true;
                if constexpr (decltype(focusing)::value)
                    kept = std::max(std::max<int64_t>(static_cast<int64_t>(focusLeft) - node.x,
                                                      static_cast<int64_t>(node.x) - focusRight),
                                    std::max<int64_t>(static_cast<int64_t>(focusTop) - node.y,
                                                      static_cast<int64_t>(node.y) - focusBottom)) <= near;
                const bool below = (cells[ne].distance < limit) & kept;
                flag = below ? static_cast<uint8_t>((f & ~kStatusMask) | kDone) : f;
                *finalised = FinalNode{node.x, node.y, node.e, cells[ne].segment, f};
                finalised += below;
                if constexpr (decltype(counting)::value)
                    ownDone += below & (static_cast<uint32_t>(node.x - ownLeft) < ownWidth) &
                               (static_cast<uint32_t>(node.y - ownTop) < ownHeight);
                *keep = node;
                keep += !below & kept;
            }
        };
        auto splitAll = [&](auto counting, auto focusing) {
            if (!m_fresh.empty())
                split(&m_fresh[m_fresh.size() - 1], m_fresh.size(), -1, counting, focusing);
            if (!m_older.empty())
                split(&m_older[0], m_older.size(), 1, counting, focusing);
        };
        auto splitFocusing = [&](auto counting) {
            if (m_focusRounds < 0)
                splitAll(counting, std::false_type());
            else
                splitAll(counting, std::true_type());
        };
        if (m_own.IsEmpty())
            splitFocusing(std::false_type());
        else
            splitFocusing(std::true_type());
        m_nextOlder.SetEnd(keep);
        m_ownDone += ownDone;
        // The finalised nodes go in batches. What a node offers depends only
        // on its own segment and direction, which no offer changes any more,
        // so a batch first computes all its distances (the square roots of
        // many nodes under way at once instead of each waiting on the offers
        // before it). Then, where few offers pass (see m_directOffers), it
        // drops the offers that would be refused whatever other offers come
        // first: to a finalised pixel, to a node at least as close, to a new
        // one beyond the maximum distance (distances only fall, and
        // finalised pixels stay so), and makes the others in list order;
        // where most pass, it makes them all in list order at once (Offer
        // refuses the same ones). Visits read only the node's own state.
        const size_t count = static_cast<size_t>(finalised - firstFinal);
        const FinalNode* list = firstFinal;
        constexpr size_t kBatch = 256;
        if (m_pending.size() < 3 * kBatch + 1)
            m_pending.resize(3 * kBatch + 1);
        const TDist maximum = m_g.maximumDistance;
        size_t opened = 0; ///< offers not refused beforehand
        for (size_t start = 0; start < count; start += kBatch) {
            const size_t end = std::min(count, start + kBatch);
            // The batch's fan distances first: nothing in them waits on a
            // cell, so the square roots of many nodes are under way at once.
            alignas(32) TDist distances[kBatch][4];
            {
                size_t i = start;
                if constexpr (kWide && sizeof(TDist) == 4) {
                    for (; i + 1 < end; i += 2) {
                        if (i + kAhead + 1 < count) {
                            __builtin_prefetch(segments + list[i + kAhead].segment);
                            __builtin_prefetch(segments + list[i + kAhead + 1].segment);
                        }
                        const FinalNode& a = list[i];
                        const FinalNode& b = list[i + 1];
                        WideFanDistancePair(segments[a.segment], a.x, a.y, a.flags & kDirectionMask,
                                            segments[b.segment], b.x, b.y, b.flags & kDirectionMask,
                                            distances[i - start], distances[i + 1 - start]);
                    }
                }
                for (; i < end; ++i) {
                    if (i + kAhead < count)
                        __builtin_prefetch(segments + list[i + kAhead].segment);
                    const FinalNode& node = list[i];
                    if constexpr (kWide && sizeof(TDist) == 8)
                        WideFanDistances(segments[node.segment], node.x, node.y, node.flags & kDirectionMask,
                                         distances[i - start]);
                    else
                        FanDistances(segments[node.segment], node.x, node.y, node.flags & kDirectionMask,
                                     distances[i - start]);
                }
            }
            // A round without the test makes each offer as it comes; one with
            // it gathers those that pass, and makes them once the batch is
            // tested.
            PendingOffer* pending = m_pending.data();
            Offers offers = BeginOffers(kDirect ? 3 * (end - start) : 0);
            for (size_t i = start; i < end; ++i) {
                if (i + 2 * kAhead < count)
                    PrefetchAround(cells, flags, list[i + 2 * kAhead].e, stride);
                const FinalNode node = list[i];
                visit(node.x, node.y, static_cast<size_t>(node.e));
                const uint8_t f = node.flags;
                const uint8_t inside = f & kInsideBit;
                const int direction = f & kDirectionMask;
                const TDist* d = distances[i - start];
                const int* fan = kFan[direction];
                const int64_t* steps = fanOffset[direction];
#pragma GCC unroll 3
                for (int j = 0; j < 3; ++j) {
                    const int k = fan[j];
                    const int64_t e = static_cast<int64_t>(node.e) + steps[j];
                    if constexpr (kDirect) {
                        offers.Offer(node.x + kDx[k], node.y + kDy[k], e, node.segment, d[j],
                                     static_cast<uint8_t>(k | inside), stamp);
                    } else {
                        const uint8_t status = FlagOf(cells, flags, e) & kStatusMask;
                        const bool open =
                            ((status == 0) & (d[j] <= maximum)) | ((status == kActive) & (d[j] < cells[e].distance));
                        *pending = PendingOffer{d[j], static_cast<uint32_t>(i), static_cast<uint8_t>(k | inside)};
                        pending += open;
                    }
                }
            }
            if constexpr (!kDirect) {
                // The batch's offers, in list order.
                const PendingOffer* const last = pending;
                opened += static_cast<size_t>(last - m_pending.data());
                offers = BeginOffers(static_cast<size_t>(last - m_pending.data()));
                for (const PendingOffer* o = m_pending.data(); o != last; ++o) {
                    const FinalNode& node = list[o->node];
                    const int k = o->bits & kDirectionMask;
                    offers.Offer(node.x + kDx[k], node.y + kDy[k], static_cast<int64_t>(node.e) + offset[k],
                                 node.segment, o->d, o->bits, stamp);
                }
            }
            EndOffers(offers);
        }
        if constexpr (kDirect)
            ++m_directRounds;
        else
            m_directOffers = static_cast<double>(opened) > kDirectOffersAbove * static_cast<double>(count);
        m_fresh.swap(m_nextFresh);
        m_older.swap(m_nextOlder);
        m_peakActive = std::max(m_peakActive, m_fresh.size() + m_older.size());
    }

    /// Prefetches the rows around entry `a` (a node's fan reaches one pixel
    /// to either side, which may lie in the neighbouring line).
    static inline __attribute__((always_inline)) void PrefetchAround(const Cell<TDist>* cells, const uint8_t* flags,
                                                                     int64_t a, int64_t stride)
    {
        const Cell<TDist>* c = cells + a;
        __builtin_prefetch(c - stride - 1);
        __builtin_prefetch(c - stride + 1);
        __builtin_prefetch(c - 1);
        __builtin_prefetch(c + 1);
        __builtin_prefetch(c + stride - 1);
        __builtin_prefetch(c + stride + 1);
        if constexpr (!kFlagsInCell<TDist>) {
            __builtin_prefetch(flags + a - stride);
            __builtin_prefetch(flags + a);
            __builtin_prefetch(flags + a + stride);
        }
    }

public:
    /// The whole transform over `region`: seeding and every round, asking
    /// `abort` before each. False (stopped) when it would need more than
    /// `maxRounds` rounds (< 0: no bound).
    bool Propagate(const Rect& region, int64_t maxRounds, AbortTester& abort)
    {
        return PropagateFor(region, Rect(), maxRounds, abort) != Settled::kCut;
    }

    /// How PropagateFor ended.
    enum class Settled {
        kOwn,      ///< every pixel of the owned rectangle is finalised
        kFinished, ///< no node is left, some owned pixel is not finalised
        kCut,      ///< `maxRounds` rounds ran, neither of the above
    };

    /// The transform over `region` until every pixel of `own` (a part of the
    /// region, may be empty) is finalised, or no node is left, or
    /// `maxRounds` rounds have run (< 0: no bound).
    ///
    /// `reachable`, when given, holds every pixel of the region that can get
    /// a node (see ReachableFrom): the arrays then cover only the region's
    /// part within it, with the same nodes, rounds and results; the pixels
    /// beyond it are reported as never reached.
    ///
    /// `focus`, when given with `maxRounds` >= 0, is the part of the region
    /// whose results are wanted: nodes whose offers could not reach it within
    /// the rounds left are dropped. The pixels of `focus` end in the states
    /// they would have had without the drop, but kFinished then no longer
    /// says that the transform of the region stopped (nodes of it may have
    /// been dropped): only with a bound that the whole transform ends within
    /// (more rounds than the maximum distance + 1) does it still say that
    /// the pixels of `focus` are final.
    Settled PropagateFor(const Rect& region, const Rect& own, int64_t maxRounds, AbortTester& abort,
                         const Rect* reachable = nullptr, const Rect* focus = nullptr)
    {
        const Rect worked = reachable ? Rect::Intersection(region, *reachable) : region;
        const Rect counted = Rect::Intersection(own, region);
        const int64_t ownArea = counted.IsEmpty() ? -1 : counted.Area();
        if (worked.IsEmpty()) {
            // No crossing near: no node, nothing to seed.
            ResetEmpty();
            return ownArea == 0 ? Settled::kOwn : Settled::kFinished;
        }
        Reset(worked);
        m_own = Rect::Intersection(own, worked);
        if (focus && maxRounds >= 0 && !focus->IsEmpty()) {
            m_focus = *focus;
            m_focusRounds = maxRounds;
        }
        Seed(nullptr, &abort);
        BeginRounds();
        for (;;) {
            if (m_ownDone == ownArea)
                return Settled::kOwn;
            if (Finished())
                return Settled::kFinished;
            if (maxRounds >= 0 && Rounds() >= maxRounds)
                return Settled::kCut;
            abort.ThrowIfAborted();
            Round([](int32_t, int32_t, size_t) {});
        }
    }

    size_t Entry(int32_t x, int32_t y) const
    {
        return static_cast<size_t>(static_cast<int64_t>(y) * m_stride + x + m_origin);
    }
    bool Reached(size_t e) const
    {
        return (Flag(static_cast<int64_t>(e)) & kStatusMask) == kDone;
    }
    /// The nearest point and signed distance of a finalised pixel.
    void Result(int32_t x, int32_t y, size_t e, TDist& nx, TDist& ny, TDist& signedDistance) const
    {
        const Cell<TDist>& cell = m_cells[e];
        TDist d;
        NearestPoint(m_segments[static_cast<size_t>(cell.segment)], x, y, nx, ny, d);
        signedDistance = (Flag(static_cast<int64_t>(e)) & kInsideBit) ? -cell.distance : cell.distance;
    }
    /// Whether an unreached pixel counts as inside.
    bool InsideAt(int32_t x, int32_t y) const { return static_cast<TDist>(m_mask.Get(x, y)) >= m_g.threshold; }

    /// Calls the visitor for the pixels of `rect` inside `owned`, row by row,
    /// asking `abort` before each row.
    template <class Visitor>
    void Report(const Rect& owned, Visitor& visitor, AbortTester& abort) const
    {
        const Rect r = Rect::Intersection(m_g.rect, owned);
        if (r.IsEmpty())
            return;
        std::vector<TIn> samples(static_cast<size_t>(r.Width()));
        const TDist threshold = m_g.threshold;
        // Pixels beyond the arrays were never reached.
        auto unreached = [&](int32_t x0, int32_t x1, int32_t y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (static_cast<TDist>(samples[static_cast<size_t>(x - r.left)]) >= threshold)
                    visitor.InsidePixel(x, y);
                else
                    visitor.OutsidePixel(x, y);
            }
        };
        for (int32_t y = r.top; y < r.bottom; ++y) {
            abort.ThrowIfAborted();
            m_mask.LoadRow(samples.data(), r.left, r.right, y);
            if (y < m_top || y >= m_bottom || r.right <= m_left || r.left >= m_right) {
                unreached(r.left, r.right, y);
                continue;
            }
            const int32_t left = std::max(r.left, m_left);
            const int32_t right = std::min(r.right, m_right);
            unreached(r.left, left, y);
            const int64_t rowEntry = static_cast<int64_t>(Entry(left, y));
            const Cell<TDist>* row = m_cells.get() + rowEntry;
            for (int32_t x = left; x < right; ++x) {
                const Cell<TDist>& cell = row[x - left];
                const uint8_t f = Flag(rowEntry + (x - left));
                if ((f & kStatusMask) == kDone) {
                    const TDist d = (f & kInsideBit) ? -cell.distance : cell.distance;
                    if constexpr (WantsNearestPoint<Visitor, TDist>::value) {
                        TDist nx, ny, unused;
                        NearestPoint(m_segments[static_cast<size_t>(cell.segment)], x, y, nx, ny, unused);
                        visitor.VisitPixel(x, y, nx, ny, d);
                    } else {
                        visitor.VisitPixel(x, y, d);
                    }
                } else if (static_cast<TDist>(samples[static_cast<size_t>(x - r.left)]) >= threshold) {
                    visitor.InsidePixel(x, y);
                } else {
                    visitor.OutsidePixel(x, y);
                }
            }
            unreached(right, r.right, y);
        }
    }

private:
    struct Node {
        int32_t x;
        int32_t y;
        uint32_t e; ///< Entry(x, y)
    };

    /// A growable array of nodes (no element construction on growth).
    class NodeList {
    public:
        size_t size() const { return m_size; }
        size_t Capacity() const { return m_capacity; }
        bool empty() const { return m_size == 0; }
        void clear() { m_size = 0; }
        const Node& operator[](size_t i) const { return m_data[i]; }
        /// Where the next node goes; SetEnd keeps the nodes written up to
        /// `end` (within the room made).
        Node* End() { return m_data.get() + m_size; }
        void SetEnd(const Node* end) { m_size = static_cast<size_t>(end - m_data.get()); }
        void MakeRoom(size_t extra)
        {
            if (m_capacity - m_size >= extra)
                return;
            const size_t wanted = std::max(2 * m_capacity, m_size + extra + 1024);
            std::unique_ptr<Node[]> grown(new Node[wanted]);
            std::copy(m_data.get(), m_data.get() + m_size, grown.get());
            m_data.swap(grown);
            m_capacity = wanted;
        }
        void swap(NodeList& o)
        {
            m_data.swap(o.m_data);
            std::swap(m_size, o.m_size);
            std::swap(m_capacity, o.m_capacity);
        }

    private:
        std::unique_ptr<Node[]> m_data;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    /// A direction and the inside bit as Offers::Offer takes them.
    static uint8_t Bits(int direction, bool inside)
    {
        return static_cast<uint8_t>(direction | (inside ? kInsideBit : 0));
    }

    /// The flags of entry e, in the cell or in `flags`.
    static uint8_t& FlagOf(Cell<TDist>* cells, uint8_t* flags, int64_t e)
    {
        if constexpr (kFlagsInCell<TDist>)
            return cells[e].flags;
        else
            return flags[e];
    }

    /// Offers segments to pixels: what an offer reads and writes, held in
    /// locals while a loop of offers runs (through members, every store of a
    /// flag byte would make the compiler reload them all).
    struct Offers {
        Cell<TDist>* cells;
        uint8_t* flags; ///< null where the flags are in the cells
        Node* fresh;    ///< where the next node created goes
        TDist maximumDistance;

        uint8_t& Flag(int64_t e) const { return FlagOf(cells, flags, e); }

        /// Offers a segment at distance `d` (its SegmentDistances value) to
        /// one pixel (entry e); creates or improves its node. A finalised
        /// node refuses (during a round that includes every node the round
        /// finalises), and so does a node offered the segment it has, or a
        /// distance not below its own. A NaN distance (from NaN mask samples)
        /// is refused: such a node could never be finalised. `bits` holds
        /// the direction and the inside bit (the inside bit stays the one of
        /// the offer that created the node). Decided without branches on the
        /// pixel's state (the selections are written as masks, which the
        /// compiler keeps as such). Seeding offers with stamp 0.
        inline __attribute__((always_inline)) void Offer(int32_t px, int32_t py, int64_t e, int32_t index, TDist d,
                                                         uint8_t bits, uint8_t stamp)
        {
            using Word = std::conditional_t<sizeof(TDist) == 8, uint64_t, uint32_t>;
            uint8_t* flag = &Flag(e);
            Cell<TDist>* cell = cells + e;
            const uint8_t f = *flag;
            const uint8_t status = f & kStatusMask;
            // A cell that holds no node has never been written: its values
            // are read but only used for active nodes.
            const TDist old = cell->distance;
            const int32_t oldSegment = cell->segment;
            const bool active = status == kActive;
            const bool isNew = status == 0;
            const bool refusedActive = (oldSegment == index) | !(d < old);
            const bool take = (isNew | (active & !refusedActive)) & (d <= maximumDistance);
            const uint8_t created = static_cast<uint8_t>(kActive | stamp | bits);
            const uint8_t improved =
                static_cast<uint8_t>((f & ~(kDirectionMask | kStampMask)) | (bits & kDirectionMask) | stamp);
            Word oldBits, newBits;
            std::memcpy(&oldBits, &old, sizeof old);
            std::memcpy(&newBits, &d, sizeof d);
            const Word takeBits = Word(0) - static_cast<Word>(take);
            const Word distanceBits = (newBits & takeBits) | (oldBits & ~takeBits);
            std::memcpy(&cell->distance, &distanceBits, sizeof distanceBits);
            const uint32_t take32 = 0u - static_cast<uint32_t>(take);
            cell->segment = static_cast<int32_t>((static_cast<uint32_t>(index) & take32) |
                                                 (static_cast<uint32_t>(oldSegment) & ~take32));
            const uint8_t new8 = static_cast<uint8_t>(0u - static_cast<unsigned>(isNew));
            const uint8_t take8 = static_cast<uint8_t>(take32);
            const uint8_t changed = static_cast<uint8_t>((created & new8) | (improved & ~new8));
            *flag = static_cast<uint8_t>((changed & take8) | (f & ~take8));
            *fresh = Node{px, py, static_cast<uint32_t>(e)};
            fresh += take & isNew;
        }
    };

    /// Offers into the fresh list, with room made for `room` more nodes;
    /// EndOffers keeps the nodes created.
    Offers BeginOffers(size_t room)
    {
        m_nextFresh.MakeRoom(room + 1);
        Offers o;
        o.cells = m_cells.get();
        if constexpr (kFlagsInCell<TDist>)
            o.flags = nullptr;
        else
            o.flags = m_flags.get();
        o.fresh = m_nextFresh.End();
        o.maximumDistance = m_g.maximumDistance;
        return o;
    }
    void EndOffers(const Offers& o)
    {
        m_nextFresh.SetEnd(o.fresh);
    }

    uint8_t& Flag(int64_t e) const
    {
        if constexpr (kFlagsInCell<TDist>)
            return m_cells[static_cast<size_t>(e)].flags;
        else
            return m_flags[static_cast<size_t>(e)];
    }

    Geometry<TIn, TDist> m_g;
    MaskSamples<TIn> m_mask;
    int32_t m_left = 0;
    int32_t m_right = 0;
    int32_t m_top = 0;
    int32_t m_bottom = 0;
    int64_t m_stride = 2;
    int64_t m_rows = 0;        ///< of cells, with the border rows
    int64_t m_clearedRows = 0; ///< rows whose flags are cleared
    int64_t m_origin = 0;
    int64_t m_capacity = 0;
    LargeArray<Cell<TDist>> m_cells;
    LargeArray<uint8_t> m_flags;
    std::vector<Segment<TDist>> m_segments;
    NodeList m_fresh;
    NodeList m_older;
    NodeList m_nextFresh;
    NodeList m_nextOlder;
    /// A crossing cell of the row being seeded: its first corner's column,
    /// its segment, which corners lie above the walk threshold (bits TL, TR,
    /// BL, BR) and the distances of the four corners in that order.
    struct SeedCell {
        TDist d[4];
        int32_t x;
        int32_t segment;
        uint8_t corners;
    };
    std::vector<SeedCell> m_seedCells;
    /// A node a round finalises: where it is, its segment and its flags.
    struct FinalNode {
        int32_t x;
        int32_t y;
        uint32_t e;
        int32_t segment;
        uint8_t flags;
    };
    std::vector<FinalNode> m_final; ///< the nodes the running round finalises, in list order
    /// An offer of a batch that may be taken: its distance, the node that
    /// makes it (its place in the round's list) and the direction and inside
    /// bit it offers.
    struct PendingOffer {
        TDist d;
        uint32_t node;
        uint8_t bits;
    };
    std::vector<PendingOffer> m_pending; ///< a batch's offers, in order
    int64_t m_round = 0;
    Rect m_own;            ///< whose finalised pixels are counted
    int64_t m_ownDone = 0; ///< finalised pixels of m_own
    /// A node at Chebyshev distance d from m_focus at the start of round r
    /// can change a pixel of it only through offers that travel one pixel per
    /// round: with m_focusRounds - r rounds left it stays within that many
    /// pixels plus one. Nodes farther than that plus one more are dropped;
    /// m_focusRounds < 0: none.
    Rect m_focus;
    int64_t m_focusRounds = -1;
    /// Whether the next round makes its offers without testing them first:
    /// so when the last round's offers mostly passed the test (more than
    /// kDirectOffersAbove per finalised node), where the test only adds work.
    bool m_directOffers = false;
    int64_t m_directRounds = 0; ///< rounds run without the test
    size_t m_peakActive = 0;
    bool m_wide = false;
};

/// Bands kept from one call to the next, so that a call's tiles start on
/// storage that is mapped and grown already, instead of every thread faulting
/// in and growing megabytes of new storage at once. At most one band per
/// hardware thread is kept, each of at most kKeptBandBytes.
constexpr size_t kKeptBandBytes = size_t(16) << 20;

template <typename TIn, typename TDist>
class KeptBands {
public:
    /// A kept band bound to the transform, or a new one.
    static std::unique_ptr<Band<TIn, TDist>> Take(const Geometry<TIn, TDist>& geometry, const MaskSamples<TIn>& mask,
                                                  bool wide)
    {
        std::unique_ptr<Band<TIn, TDist>> band;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            if (!Kept().empty()) {
                band = std::move(Kept().back());
                Kept().pop_back();
            }
        }
        if (band)
            band->Bind(geometry, mask, wide);
        else
            band = std::make_unique<Band<TIn, TDist>>(geometry, mask, wide);
        return band;
    }

    /// Keeps `band` for a later call, or frees it.
    static void Give(std::unique_ptr<Band<TIn, TDist>>& band)
    {
        if (band->StorageBytes() <= kKeptBandBytes) {
            static const size_t most = std::max(1u, std::thread::hardware_concurrency());
            std::lock_guard<std::mutex> lock(Mutex());
            if (Kept().size() < most)
                Kept().push_back(std::move(band));
        }
        band.reset();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::unique_ptr<Band<TIn, TDist>>>& Kept()
    {
        static std::vector<std::unique_ptr<Band<TIn, TDist>>> kept;
        return kept;
    }
};

template <class V, class = void>
struct HasMerge : std::false_type {};
template <class V>
struct HasMerge<V, decltype(std::declval<V&>().Merge(std::declval<V&>()), void())> : std::true_type {};

/// BlockSides bits: a sample of the block lies above the walk threshold, one
/// does not.
constexpr uint8_t kBlockAbove = 1;
constexpr uint8_t kBlockBelow = 2;

/// A coarse look at the mask: for each of `across` x `down` blocks of `block`
/// x `block` sample cells whose first corner is (x0, y0), which sides of the
/// walk threshold its corner samples lie on (samples x0 + block bx .. + block
/// and rows y0 + block by .. + block, inclusive; rows from `rowEnd` on are
/// not read). With a `rowStep` above 1 only every rowStep-th of those rows
/// and the last are read. Rows of blocks run on up to `threads` threads.
template <typename TIn>
std::vector<uint8_t> BlockSides(const MaskSamples<TIn>& mask, TIn walk, int64_t x0, int64_t y0, int64_t across,
                                int64_t down, int32_t block, int64_t rowEnd, int threads, int32_t rowStep = 1)
{
    std::vector<uint8_t> sides(static_cast<size_t>(across * down), 0);
    ParallelFor(static_cast<int>(down), threads, [&](int by) {
        const int64_t top = y0 + static_cast<int64_t>(by) * block;
        const int64_t last = std::min<int64_t>(top + block, rowEnd);
        const int64_t n = across * block + 1;
        std::vector<TIn> row(static_cast<size_t>(n));
        std::vector<uint8_t> up(static_cast<size_t>(n));
        uint8_t* out = sides.data() + static_cast<size_t>(by) * static_cast<size_t>(across);
        for (int64_t y = top; y <= last; y = y < last ? std::min<int64_t>(y + rowStep, last) : last + 1) {
            mask.LoadRow(row.data(), x0, x0 + n, y);
            MarkAbove(row.data(), up.data(), static_cast<size_t>(n), walk);
            for (int64_t bx = 0; bx < across; ++bx) {
                const uint8_t* q = up.data() + bx * block;
                bool a = false, b = false;
                if (block == 8) {
                    uint64_t w;
                    std::memcpy(&w, q, 8);
                    a = (w != 0) | (q[8] != 0);
                    b = (w != 0x0101010101010101u) | (q[8] == 0);
                } else {
                    for (int32_t i = 0; i <= block; ++i) {
                        a |= q[i] != 0;
                        b |= q[i] == 0;
                    }
                }
                out[bx] |= static_cast<uint8_t>((a ? kBlockAbove : 0) | (b ? kBlockBelow : 0));
            }
        }
    });
    return sides;
}

/// A coarse look at how far the pixels of the node area lie from the
/// contour: blocks of kBlock x kBlock sample cells that hold a crossing are
/// the seeds of a chamfer distance over the blocks.
struct BlockDistances {
    static constexpr int32_t kBlock = 8;
    /// The least `deepest` a look gives: margins that small are never
    /// narrowed by one.
    static constexpr int64_t kShallowest = 2 * kBlock;
    /// An upper bound of any pixel's distance from the contour, pixels;
    /// infinite (the largest int) without any crossing or without a look.
    int64_t deepest = std::numeric_limits<int32_t>::max();
    int64_t x0 = 0; ///< sample cell of the first block's first corner
    int64_t y0 = 0;
    int64_t across = 0; ///< blocks; 0 without a look
    int64_t down = 0;
    std::vector<int32_t> chamfer; ///< 2 along, 3 across: at least twice the block distance
    /// The look only found which blocks hold a crossing: chamfer 0 there, 1
    /// elsewhere.
    bool crossingsOnly = false;

    /// About how many pixels of `r` lie within `reach` of the contour: the
    /// area of the blocks it touches whose chamfer distance says so (of those
    /// that hold a crossing, after a look for crossings alone). A measure of
    /// the work of a tile over `r`; 0 without a look.
    int64_t NearArea(const Rect& r, int64_t reach) const
    {
        if (across == 0)
            return 0;
        const int64_t limit = crossingsOnly ? 0 : 2 * (reach / kBlock + 1);
        const int64_t bx0 = std::max<int64_t>(0, (r.left - x0) / kBlock);
        const int64_t bx1 = std::min<int64_t>(across, (r.right - x0 + kBlock - 1) / kBlock);
        const int64_t by0 = std::max<int64_t>(0, (r.top - y0) / kBlock);
        const int64_t by1 = std::min<int64_t>(down, (r.bottom - y0 + kBlock - 1) / kBlock);
        int64_t near = 0;
        for (int64_t by = by0; by < by1; ++by) {
            const int32_t* row = chamfer.data() + by * across;
            for (int64_t bx = bx0; bx < bx1; ++bx)
                near += row[bx] <= limit;
        }
        return near * kBlock * kBlock;
    }

    /// A rectangle that holds every pixel of `region` that can get a node in
    /// a transform over it whose maximum distance is at most `reach`, when
    /// every contour segment lies within its sample cell: the pixels within
    /// reach (and a little more) of the crossing cells that seed the region
    /// (cells region.left - 1 .. region.right - 1, and the same rows). Empty
    /// when none of those cells holds a crossing; the region itself without
    /// a look at every row.
    Rect Reachable(const Rect& region, int64_t reach) const
    {
        if (across == 0 || crossingsOnly || region.IsEmpty())
            return region;
        const int64_t cx0 = static_cast<int64_t>(region.left) - 1, cx1 = static_cast<int64_t>(region.right) - 1;
        const int64_t cy0 = static_cast<int64_t>(region.top) - 1, cy1 = static_cast<int64_t>(region.bottom) - 1;
        auto blockOf = [](int64_t cell, int64_t origin) {
            return cell < origin ? int64_t(-1) : (cell - origin) / kBlock;
        };
        const int64_t bx0 = std::max<int64_t>(0, blockOf(cx0, x0));
        const int64_t bx1 = std::min<int64_t>(across - 1, blockOf(cx1, x0));
        const int64_t by0 = std::max<int64_t>(0, blockOf(cy0, y0));
        const int64_t by1 = std::min<int64_t>(down - 1, blockOf(cy1, y0));
        int64_t left = std::numeric_limits<int64_t>::max(), right = std::numeric_limits<int64_t>::min();
        int64_t top = left, bottom = right;
        for (int64_t by = by0; by <= by1; ++by) {
            const int32_t* row = chamfer.data() + by * across;
            for (int64_t bx = bx0; bx <= bx1; ++bx) {
                if (row[bx] != 0)
                    continue;
                left = std::min(left, bx);
                right = std::max(right, bx);
                top = std::min(top, by);
                bottom = std::max(bottom, by);
            }
        }
        if (left > right)
            return Rect();
        // The crossing cells' extent, then the pixels within reach of their
        // boxes (a few pixels more for the rounding of coordinates and
        // distances, which grows with the coordinates in single precision).
        const int64_t magnitude = std::max({std::abs(cx0), std::abs(cx1), std::abs(cy0), std::abs(cy1)});
        const int64_t grow = std::min<int64_t>(reach, kMaxReach) + 2 + (magnitude >> 20);
        const int64_t l = std::max(cx0, x0 + left * kBlock) - grow;
        const int64_t r = std::min(cx1, x0 + right * kBlock + kBlock - 1) + 2 + grow;
        const int64_t t = std::max(cy0, y0 + top * kBlock) - grow;
        const int64_t b = std::min(cy1, y0 + bottom * kBlock + kBlock - 1) + 2 + grow;
        return Rect(static_cast<int32_t>(std::max<int64_t>(l, region.left)),
                    static_cast<int32_t>(std::max<int64_t>(t, region.top)),
                    static_cast<int32_t>(std::min<int64_t>(r, region.right)),
                    static_cast<int32_t>(std::min<int64_t>(b, region.bottom)));
    }

    /// About how far the pixels of `r` lie from the contour at most, in
    /// pixels: the block distance of the farthest block it touches. An
    /// estimate, not a bound (a pixel may lie up to two blocks farther);
    /// infinite without a look or after a look for crossings alone.
    int64_t Deepest(const Rect& r) const
    {
        if (across == 0 || crossingsOnly)
            return std::numeric_limits<int32_t>::max();
        // The sample cells r's pixels are corners of: r.left - 1 .. r.right - 1.
        const int64_t bx0 = std::max<int64_t>(0, (static_cast<int64_t>(r.left) - 1 - x0) / kBlock);
        const int64_t bx1 = std::min<int64_t>(across, (static_cast<int64_t>(r.right) - 1 - x0) / kBlock + 1);
        const int64_t by0 = std::max<int64_t>(0, (static_cast<int64_t>(r.top) - 1 - y0) / kBlock);
        const int64_t by1 = std::min<int64_t>(down, (static_cast<int64_t>(r.bottom) - 1 - y0) / kBlock + 1);
        int32_t farthest = 0;
        for (int64_t by = by0; by < by1; ++by) {
            const int32_t* row = chamfer.data() + by * across;
            for (int64_t bx = bx0; bx < bx1; ++bx)
                farthest = std::max(farthest, row[bx]);
        }
        // The chamfer counts 2 per block along a row or column.
        return static_cast<int64_t>(farthest) * kBlock / 2;
    }
};

/// BlockDistances::NearArea at one reach for many rectangles: running
/// counts of the near blocks, so that a rectangle costs four look-ups
/// instead of a walk over its blocks. Gives NearArea's values exactly.
class NearAreaTable {
public:
    NearAreaTable() = default;
    NearAreaTable(const BlockDistances& blocks, int64_t reach)
        : m_x0(blocks.x0), m_y0(blocks.y0), m_across(blocks.across), m_down(blocks.down)
    {
        if (m_across == 0)
            return;
        const int64_t limit = blocks.crossingsOnly ? 0 : 2 * (reach / BlockDistances::kBlock + 1);
        const size_t w = static_cast<size_t>(m_across) + 1;
        m_counts.assign(w * (static_cast<size_t>(m_down) + 1), 0);
        // m_counts[by * w + bx]: near blocks above row by and left of column bx.
        for (int64_t by = 0; by < m_down; ++by) {
            const int32_t* row = blocks.chamfer.data() + by * m_across;
            const int64_t* above = m_counts.data() + static_cast<size_t>(by) * w;
            int64_t* out = m_counts.data() + static_cast<size_t>(by + 1) * w;
            int64_t run = 0;
            for (int64_t bx = 0; bx < m_across; ++bx) {
                run += row[bx] <= limit;
                out[bx + 1] = above[bx + 1] + run;
            }
        }
    }

    /// Whether a look stands behind the table (else every area is 0).
    bool Known() const { return m_across > 0; }

    /// BlockDistances::NearArea(r, reach).
    int64_t NearArea(const Rect& r) const
    {
        constexpr int64_t kBlock = BlockDistances::kBlock;
        if (m_across == 0)
            return 0;
        const int64_t bx0 = std::max<int64_t>(0, (r.left - m_x0) / kBlock);
        const int64_t bx1 = std::min<int64_t>(m_across, (r.right - m_x0 + kBlock - 1) / kBlock);
        const int64_t by0 = std::max<int64_t>(0, (r.top - m_y0) / kBlock);
        const int64_t by1 = std::min<int64_t>(m_down, (r.bottom - m_y0 + kBlock - 1) / kBlock);
        if (bx1 <= bx0 || by1 <= by0)
            return 0;
        const size_t w = static_cast<size_t>(m_across) + 1;
        auto at = [&](int64_t bx, int64_t by) {
            return m_counts[static_cast<size_t>(by) * w + static_cast<size_t>(bx)];
        };
        return (at(bx1, by1) - at(bx0, by1) - at(bx1, by0) + at(bx0, by0)) * kBlock * kBlock;
    }

    /// About how long a tile that owns `own` and works on `region` takes, in
    /// units of one node: the pixels near the contour of its own rectangle,
    /// half of those of its margins (the nodes there that cannot reach its
    /// own pixels in time are dropped as the rounds go), and the reporting
    /// of its own pixels (a sixteenth of a node each, reached or not).
    /// Pixels beyond the blocks (where the caller's rectangle reaches past
    /// the mask: all within reach of its edge) count as near.
    double TileWork(const Rect& own, const Rect& region) const
    {
        const double near = static_cast<double>(NearArea(own) + BeyondBlocks(own));
        const double all = static_cast<double>(NearArea(region) + BeyondBlocks(region));
        return near + 0.5 * (all - near) + static_cast<double>(own.Area()) / 16.0;
    }

    /// The pixels of `r` beyond the blocks' rectangle.
    int64_t BeyondBlocks(const Rect& r) const
    {
        constexpr int64_t kBlock = BlockDistances::kBlock;
        if (m_across == 0)
            return 0;
        const int64_t left = std::max<int64_t>(r.left, m_x0),
                      right = std::min<int64_t>(r.right, m_x0 + m_across * kBlock);
        const int64_t top = std::max<int64_t>(r.top, m_y0),
                      bottom = std::min<int64_t>(r.bottom, m_y0 + m_down * kBlock);
        const int64_t inside = (right > left && bottom > top) ? (right - left) * (bottom - top) : 0;
        return r.Area() - inside;
    }

private:
    int64_t m_x0 = 0;
    int64_t m_y0 = 0;
    int64_t m_across = 0;
    int64_t m_down = 0;
    std::vector<int64_t> m_counts;
};

/// The block distances of the node area of `g` (see BlockDistances). The
/// transform needs about as many rounds as the deepest pixel's distance, so
/// `deepest` sizes the tiles' margins (the tiles check that it was enough),
/// and the area near the contour orders the tiles.
///
/// With `crossingsOnly` the look only finds which blocks hold a crossing, in
/// every fourth row of samples (and each block's last): enough to order the
/// tiles, in a fraction of the time, and `deepest` stays infinite.
template <typename TIn, typename TDist>
BlockDistances MeasureBlockDistances(const Geometry<TIn, TDist>& g, const MaskSamples<TIn>& mask, int threads,
                                     bool crossingsOnly = false)
{
    constexpr int32_t kBlock = BlockDistances::kBlock;
    BlockDistances out;
    const Rect& s = g.sampleRect;
    if (s.IsEmpty())
        return out;
    // Cells (x, y) with corners (x..x+1, y..y+1), x in [s.left - 1, s.right - 1].
    const int64_t cellsX = static_cast<int64_t>(s.Width()) + 1;
    const int64_t cellsY = static_cast<int64_t>(s.Height()) + 1;
    const int64_t bw = (cellsX + kBlock - 1) / kBlock;
    const int64_t bh = (cellsY + kBlock - 1) / kBlock;
    if (bw * bh > (int64_t(1) << 26))
        return out;
    std::vector<uint8_t> seed =
        BlockSides(mask, g.walkThreshold, static_cast<int64_t>(s.left) - 1, static_cast<int64_t>(s.top) - 1, bw, bh,
                   kBlock, static_cast<int64_t>(s.bottom), threads, crossingsOnly ? 4 : 1);
    const size_t w = static_cast<size_t>(bw);
    constexpr uint8_t kCrossing = kBlockAbove | kBlockBelow;
    out.x0 = static_cast<int64_t>(s.left) - 1;
    out.y0 = static_cast<int64_t>(s.top) - 1;
    out.across = bw;
    out.down = bh;
    if (crossingsOnly) {
        std::vector<int32_t> d(seed.size());
        for (size_t i = 0; i < seed.size(); ++i)
            d[i] = seed[i] == kCrossing ? 0 : 1;
        out.chamfer = std::move(d);
        out.crossingsOnly = true;
        return out;
    }
    // Two-pass chamfer distance (2 along, 3 across: never below twice the
    // Euclidean block distance). Each row first takes what the row before it
    // offers (independent per block), then what its own blocks pass along
    // (one chain): the same minima as block by block, row by row.
    constexpr int32_t kFar = std::numeric_limits<int32_t>::max() / 4;
    std::vector<int32_t> d(seed.size());
    bool any = false;
    for (size_t i = 0; i < seed.size(); ++i) {
        const bool crossing = seed[i] == kCrossing;
        d[i] = crossing ? 0 : kFar;
        any |= crossing;
    }
    if (!any)
        return BlockDistances();
    // What the row `other` (the one above, or below) offers to `row`.
    auto takeFrom = [w](int32_t* row, const int32_t* other) {
        row[0] = std::min(row[0], other[0] + 2);
        if (w > 1)
            row[0] = std::min(row[0], other[1] + 3);
        for (size_t x = 1; x + 1 < w; ++x)
            row[x] = std::min(std::min(row[x], other[x] + 2), std::min(other[x - 1], other[x + 1]) + 3);
        if (w > 1)
            row[w - 1] = std::min(std::min(row[w - 1], other[w - 1] + 2), other[w - 2] + 3);
    };
    for (int64_t y = 0; y < bh; ++y) {
        int32_t* row = d.data() + static_cast<size_t>(y) * w;
        if (y > 0)
            takeFrom(row, row - w);
        for (size_t x = 1; x < w; ++x)
            row[x] = std::min(row[x], row[x - 1] + 2);
    }
    int32_t deepest = 0;
    for (int64_t y = bh; y-- > 0;) {
        int32_t* row = d.data() + static_cast<size_t>(y) * w;
        if (y + 1 < bh)
            takeFrom(row, row + w);
        for (size_t x = w - 1; x-- > 0;)
            row[x] = std::min(row[x], row[x + 1] + 2);
        for (size_t x = 0; x < w; ++x)
            deepest = std::max(deepest, row[x]);
    }
    // Half the chamfer bounds the distance between block centres; a pixel and
    // its crossing lie within sqrt(2) / 2 blocks of their blocks' centres.
    out.deepest = (static_cast<int64_t>(deepest) / 2 + 2) * kBlock;
    out.chamfer = std::move(d);
    return out;
}

/// Whether every contour segment of a transform with geometry `g` lies within
/// its sample cell: on integer masks whose contour level lies between the
/// walk threshold and the next integer (the crossings then lie on the
/// cell's edges).
template <typename TIn, typename TDist>
bool SegmentsInCells(const Geometry<TIn, TDist>& g)
{
    if constexpr (!std::is_integral<TIn>::value) {
        return false;
    } else {
        const TDist walk = static_cast<TDist>(g.walkThreshold);
        return walk <= g.threshold && g.threshold <= walk + TDist(1);
    }
}

/// How a transform is cut up; 0 chooses.
struct Tiling {
    int32_t tileWidth = 0;  ///< owned pixels across a tile
    int32_t tileHeight = 0; ///< owned rows of a tile
    int64_t margin = -1;    ///< of the first attempt; < 0 chooses
    bool portable = false;  ///< SSE2 alone, even where 256-bit vectors are at hand
    int64_t slack = -1;     ///< of the tiles' first margins (see kTileMarginSlack); < 0 chooses
    /// Tiles whose margin is wider drop the nodes that cannot reach their own
    /// pixels in time (see Band::PropagateFor); < 0: kSmallTileMargin.
    int64_t focusAbove = -1;
    /// Bytes the tiles' work arrays may hold at once; 0: kTileMemoryBudget.
    int64_t memoryBudget = 0;
    /// > 0: at most this many tiles are worked on at once (the threads),
    /// and a grid of large tiles is chosen for that many (see ChooseTiles).
    int lanes = 0;
};

/// Memory the tiles of one call may hold at once (their work arrays).
constexpr int64_t kTileMemoryBudget = int64_t(400) << 20;

/// Tiles across and down, and how many may be worked on at once.
struct TileGrid {
    int64_t across = 1;
    int64_t down = 1;
    int parts = 1;
};

/// Margins up to kSmallTileMargin are cut into small tiles, and so are
/// margins up to kDenseTileMargin where the contour is dense (see
/// ChooseTiles).
constexpr int64_t kSmallTileMargin = 48;
constexpr int64_t kDenseTileMargin = 80;

/// Grids weighed by the work of their tiles have at most this many tiles
/// across and down.
constexpr int64_t kMostTilesAcross = 16;

/// Rounds a tile's margin allows beyond how deep the coarse look puts its
/// own pixels (a tile that needs more tries again with the call's margin).
constexpr int64_t kTileMarginSlack = 8;

/// Tile (i, j) of a grid of `across` x `down` tiles over `nodes`.
inline Rect TileRect(const Rect& nodes, int64_t across, int64_t down, int64_t i, int64_t j)
{
    return Rect(static_cast<int32_t>(nodes.left + nodes.Width() * i / across),
                static_cast<int32_t>(nodes.top + nodes.Height() * j / down),
                static_cast<int32_t>(nodes.left + nodes.Width() * (i + 1) / across),
                static_cast<int32_t>(nodes.top + nodes.Height() * (j + 1) / down));
}

/// How a node area is cut. The cut depends on the area, the margin, the
/// memory, how much of the area lies near the contour (`nearShare`, 0 to 1;
/// 0 when not known; or where, in `near`) and, for wide margins, on the
/// lanes that run tiles at once (the tiling's, else `threads`). Every cut
/// gives the same values.
///
/// Small margins, and margins up to kDenseTileMargin where at least half the
/// area lies near the contour: tiles of about 512 x 384 pixels (at least six
/// margins), small enough that the tiles of all threads stay in the shared
/// cache while their rounds run. Larger margins, or a sparse contour (the
/// rounds of a large tile then touch only the cells near it, and small tiles
/// would only add margins): the grid whose tiles, as many at once as fit the
/// memory budget together, finish soonest (see the loops). The budget is the
/// tiling's, else kTileMemoryBudget.
inline TileGrid ChooseTiles(const Rect& nodes, int64_t margin, size_t cellBytes, const Tiling& tiling,
                            double nearShare = 0.0, const NearAreaTable* near = nullptr, int threads = 1)
{
    const int64_t width = std::max<int64_t>(1, nodes.Width());
    const int64_t height = std::max<int64_t>(1, nodes.Height());
    const int64_t budget = tiling.memoryBudget > 0 ? tiling.memoryBudget : kTileMemoryBudget;
    auto regionBytes = [&](int64_t across, int64_t down) {
        const int64_t w = std::min(width, (width + across - 1) / across + 2 * margin) + 2;
        const int64_t h = std::min(height, (height + down - 1) / down + 2 * margin) + 2;
        return w * h * static_cast<int64_t>(cellBytes);
    };
    TileGrid grid;
    if (tiling.tileWidth > 0 || tiling.tileHeight > 0 || margin <= kSmallTileMargin ||
        (margin <= kDenseTileMargin && nearShare >= 0.5)) {
        const int64_t tileW = tiling.tileWidth > 0 ? tiling.tileWidth : std::max<int64_t>(512, 6 * margin);
        const int64_t tileH = tiling.tileHeight > 0 ? tiling.tileHeight : std::max<int64_t>(384, 6 * margin);
        grid.across = std::max<int64_t>(1, (width + tileW - 1) / tileW);
        grid.down = std::max<int64_t>(1, (height + tileH - 1) / tileH);
    } else if (near && near->Known()) {
        // Where the look says where the contour lies, each tile's work is
        // estimated from it (NearAreaTable::TileWork), and the grid of up to
        // kMostTilesAcross tiles each way that fits the budget is weighed by
        // when its last tile ends: the tiles run longest first, each on the
        // lane that frees first (as RunTiled hands them out), as many lanes
        // at once as the budget allows. Among grids that end within 3 % of
        // the soonest, the one that holds the least memory at once.
        const int64_t lanes = tiling.lanes > 0 ? tiling.lanes : std::max(1, threads);
        struct Choice {
            double end;
            int64_t bytes;
            int64_t across, down;
        };
        std::vector<Choice> choices;
        std::vector<double> works, loads;
        for (int64_t across = 1; across <= kMostTilesAcross; ++across) {
            for (int64_t down = 1; down <= kMostTilesAcross; ++down) {
                const int64_t bytes = regionBytes(across, down);
                if (bytes > budget)
                    continue;
                const int64_t tiles = across * down;
                const int64_t atOnce = std::min({tiles, budget / bytes, lanes});
                works.clear();
                for (int64_t j = 0; j < down; ++j) {
                    for (int64_t i = 0; i < across; ++i) {
                        const Rect own = TileRect(nodes, across, down, i, j);
                        works.push_back(near->TileWork(own, Rect::Intersection(InflatedSaturated(own, margin), nodes)));
                    }
                }
                std::sort(works.begin(), works.end(), std::greater<double>());
                loads.assign(static_cast<size_t>(atOnce), 0.0);
                for (const double w : works)
                    *std::min_element(loads.begin(), loads.end()) += w;
                choices.push_back({*std::max_element(loads.begin(), loads.end()), bytes * atOnce, across, down});
            }
        }
        if (!choices.empty()) {
            double soonest = choices.front().end;
            for (const Choice& c : choices)
                soonest = std::min(soonest, c.end);
            const Choice* best = nullptr;
            for (const Choice& c : choices)
                if (c.end <= soonest * 1.03 && (!best || c.bytes < best->bytes))
                    best = &c;
            grid.across = best->across;
            grid.down = best->down;
        } else {
            grid = ChooseTiles(nodes, margin, cellBytes, tiling, nearShare);
        }
    } else {
        // Among grids of up to 4 x 4 tiles whose work arrays fit the budget
        // one at a time, the one that ends soonest when as many tiles run at
        // once as fit the budget: the waves of tiles times the work of one
        // (its margins counted); finer grids when none fits.
        //
        // With lanes given, no more tiles than lanes run at once, and grids up
        // to 8 x 8 are weighed too: where only a few large tiles fit the
        // budget at once, smaller ones let more lanes work, each wave the
        // shorter.
        double best = -1.0;
        const double area = static_cast<double>(width) * static_cast<double>(height);
        const int64_t lanes = tiling.lanes > 0 ? tiling.lanes : std::numeric_limits<int64_t>::max();
        for (int64_t scale = 1; (best < 0.0 || (tiling.lanes > 0 && scale <= 2)) && scale <= (int64_t(1) << 10);
             scale *= 2) {
            for (int64_t across = scale; across <= 4 * scale; ++across) {
                for (int64_t down = scale; down <= 4 * scale; ++down) {
                    const int64_t bytes = regionBytes(across, down);
                    if (bytes > budget)
                        continue;
                    const double cells = static_cast<double>(bytes) / static_cast<double>(cellBytes);
                    const int64_t tiles = across * down;
                    const int64_t atOnce = std::min({tiles, budget / bytes, lanes});
                    const int64_t waves = (tiles + atOnce - 1) / atOnce;
                    const double score = static_cast<double>(waves) * cells / area;
                    if (best < 0.0 || score < best) {
                        best = score;
                        grid.across = across;
                        grid.down = down;
                    }
                }
            }
        }
    }
    if (grid.across * grid.down > (int64_t(1) << 20))
        throw std::bad_alloc();
    grid.parts = static_cast<int>(std::max<int64_t>(
        1, std::min<int64_t>(1 << 16, budget / std::max<int64_t>(1, regionBytes(grid.across, grid.down)))));
    return grid;
}

/// Rows [top + h p / n, top + h (p + 1) / n) of `r`.
inline Rect RowPiece(const Rect& r, int p, int n)
{
    const int64_t h = r.Height();
    return Rect(r.left, static_cast<int32_t>(r.top + h * p / n), r.right,
                static_cast<int32_t>(r.top + h * (p + 1) / n));
}

/// The samples of `mask` within `within`.
template <typename TIn>
MaskSamples<TIn> SamplesOf(const SingleChannelImage<TIn>& mask, const Rect& within)
{
    MaskSamples<TIn> samples;
    samples.valid = Rect::Intersection(within, mask.Bounds());
    if (!samples.valid.IsEmpty()) {
        samples.origin = mask.SampleAddress(samples.valid.left, samples.valid.top);
        samples.rowStep = mask.rowStep;
        samples.pixelStep = mask.pixelStep;
    }
    return samples;
}

/// The samples a transform with geometry `g` reads from `mask`.
template <typename TIn, typename TDist>
MaskSamples<TIn> SamplesOf(const SingleChannelImage<TIn>& mask, const Geometry<TIn, TDist>& g)
{
    return SamplesOf(mask, g.sampleRect);
}

/// The transform of `mask` (see ComputeDistanceTransform) cut into tiles as
/// `tiling` says. Exposed for tests, which force small tiles.
template <typename TIn, typename TDist, class Visitor>
void RunTiled(const MaskSamples<TIn>& mask, TDist maximumDistance, const Rect& rect, TDist threshold,
              AbortTester& abort, ProgressUpdateSink* progress, int threads, Visitor& visitor, Tiling tiling)
{
    const Geometry<TIn, TDist> g = MakeGeometry<TIn>(mask.valid, maximumDistance, rect, threshold);
    const MaskSamples<TIn> samples = mask.Within(g.sampleRect);
    const Rect& nodes = g.nodeRect;
    if (nodes.IsEmpty() || rect.IsEmpty())
        return;
    threads = std::max(1, threads);
    if (progress)
        progress->SetProgress(0.0);

    // The full margin (the maximum distance) always suffices. A mask whose
    // pixels all lie near the contour stops propagating much earlier, and its
    // tiles get a margin that fits its deepest distance.
    const int64_t fullMargin = static_cast<int64_t>(g.reach) + 3;
    int64_t margin = tiling.margin >= 0 ? std::min(tiling.margin, fullMargin) : fullMargin;
    // A coarse look at the mask, for large areas: the whole chamfer where it
    // may narrow the margin; else, only when the tiles run on several
    // threads, the blocks that hold a crossing, which order them.
    bool look = tiling.margin < 0 && nodes.Area() >= (int64_t(1) << 18);
    BlockDistances blocks;
    double nearShare = 0.0; ///< of the node area, near the contour (0: not known)
    if (look && fullMargin > BlockDistances::kShallowest + 8) {
        blocks = MeasureBlockDistances(g, samples, threads);
        margin = std::min(fullMargin, blocks.deepest + 8);
        nearShare = static_cast<double>(blocks.NearArea(nodes, g.reach)) / static_cast<double>(nodes.Area());
        look = false;
    }

    NearAreaTable near(blocks, g.reach);
    for (;;) {
        const TileGrid grid = ChooseTiles(nodes, margin, kBytesPerPixel<TDist>, tiling, nearShare, &near, threads);
        std::vector<Rect> owned;
        for (int64_t j = 0; j < grid.down; ++j)
            for (int64_t i = 0; i < grid.across; ++i)
                owned.push_back(TileRect(nodes, grid.across, grid.down, i, j));
        const int tiles = static_cast<int>(owned.size());
        const int parts = std::max(1, std::min({threads, tiles, grid.parts}));
        // The tiles with the most work (see NearAreaTable::TileWork) first,
        // so that fewer long tiles start last; which tile runs when changes
        // no value.
        std::vector<int> order(static_cast<size_t>(tiles));
        for (int t = 0; t < tiles; ++t)
            order[static_cast<size_t>(t)] = t;
        if (look && parts > 1 && parts < tiles) {
            blocks = MeasureBlockDistances(g, samples, threads, true);
            near = NearAreaTable(blocks, g.reach);
            look = false;
        }
        if (parts > 1 && parts < tiles && near.Known()) {
            std::vector<double> work(static_cast<size_t>(tiles));
            for (int t = 0; t < tiles; ++t) {
                const Rect& own = owned[static_cast<size_t>(t)];
                work[static_cast<size_t>(t)] =
                    near.TileWork(own, Rect::Intersection(InflatedSaturated(own, margin), nodes));
            }
            std::stable_sort(order.begin(), order.end(), [&work](int a, int b) {
                return work[static_cast<size_t>(a)] > work[static_cast<size_t>(b)];
            });
        }

        // Accumulating visitors work on a copy per tile, merged in tile order;
        // writing visitors are shared.
        std::vector<std::remove_const_t<Visitor>> copies;
        if constexpr (HasMerge<Visitor>::value) {
            if (tiles > 1)
                copies.assign(static_cast<size_t>(tiles), visitor);
        }
        // Each tile first tries a margin fitted to how deep the coarse look
        // puts its own pixels, and the call's margin when that falls short:
        // most tiles of a busy mask need far fewer rounds than its deepest
        // pixel, and the tile's work grows with its margin.
        std::vector<int64_t> tileMargin(static_cast<size_t>(tiles), margin);
        const int64_t slack = tiling.slack >= 0 ? tiling.slack : kTileMarginSlack;
        for (int t = 0; t < tiles; ++t) {
            const int64_t deepest = blocks.Deepest(owned[static_cast<size_t>(t)]);
            if (deepest < margin)
                tileMargin[static_cast<size_t>(t)] = std::min(margin, deepest + slack);
        }
        const bool shrink = SegmentsInCells(g);
        // The part of each tile's region at its first margin that can hold
        // nodes; every band is sized for the largest of them at once, so
        // that it does not fault in new storage as it meets larger ones.
        std::vector<Rect> firstWorked(static_cast<size_t>(tiles));
        Rect largest;
        for (int t = 0; t < tiles; ++t) {
            const Rect region = Rect::Intersection(
                InflatedSaturated(owned[static_cast<size_t>(t)], tileMargin[static_cast<size_t>(t)]), nodes);
            firstWorked[static_cast<size_t>(t)] = shrink ? blocks.Reachable(region, g.reach) : region;
            if (Rect::Intersection(region, firstWorked[static_cast<size_t>(t)]).Area() > largest.Area())
                largest = Rect::Intersection(region, firstWorked[static_cast<size_t>(t)]);
        }
        const int64_t focusAbove = tiling.focusAbove >= 0 ? tiling.focusAbove : kSmallTileMargin;
        std::atomic<int> next{0};
        std::atomic<int> finished{0};
        std::atomic<bool> tooDeep{false};
        const std::thread::id caller = std::this_thread::get_id();
        ParallelFor(parts, parts, [&](int) {
            std::unique_ptr<Band<TIn, TDist>> kept =
                KeptBands<TIn, TDist>::Take(g, samples, !tiling.portable && WideVectors());
            Band<TIn, TDist>& band = *kept;
            band.Reserve(largest);
            for (int k = next.fetch_add(1); k < tiles && !tooDeep.load(std::memory_order_relaxed);
                 k = next.fetch_add(1)) {
                const int t = order[static_cast<size_t>(k)];
                const Rect& own = owned[static_cast<size_t>(t)];
                bool settled = false;
                for (int64_t m = tileMargin[static_cast<size_t>(t)];; m = margin) {
                    const Rect region = Rect::Intersection(InflatedSaturated(own, m), nodes);
                    const bool exact = region == nodes;
                    // Only the part of the region near its crossings can
                    // hold nodes; the arrays cover that part alone.
                    const Rect reachable = m == tileMargin[static_cast<size_t>(t)] ? firstWorked[static_cast<size_t>(t)]
                                           : shrink                                ? blocks.Reachable(region, g.reach)
                                                                                   : region;
                    // (At the call's margin the tile runs to the end, as
                    // the rule for it asks, without counting.)
                    // Nodes that cannot reach the tile's own pixels within the
                    // margin's rounds are dropped where the answer still tells
                    // whether those pixels are exact: when it counts them
                    // (below the call's margin), or when the margin outlasts
                    // every node of the transform. Narrow margins leave too
                    // few such nodes to pay for the test.
                    const bool focused =
                        !exact && m > focusAbove && (m < margin || m >= static_cast<int64_t>(g.reach) + 2);
                    const auto end = band.PropagateFor(region, m < margin ? own : Rect(), exact ? -1 : m, abort,
                                                       &reachable, focused ? &own : nullptr);
                    // Exact when every owned pixel is finalised within the
                    // margin's rounds; or, at the call's margin, when the
                    // tile stops propagating within them (every other tile's
                    // pixels are final by then too, so the full transform
                    // stops there).
                    using Settled = typename Band<TIn, TDist>::Settled;
                    settled = exact || end == Settled::kOwn || (end == Settled::kFinished && m == margin);
                    if (settled || m == margin)
                        break;
                }
                if (!settled) {
                    tooDeep.store(true);
                    break;
                }
                // Threads no tile is using report this tile's rows with it.
                auto& target = copies.empty() ? visitor : copies[static_cast<size_t>(t)];
                const int reporters = std::max(1, threads / parts);
                const Rect rows = Rect::Intersection(own, g.rect);
                const int pieces = std::max(1, std::min(reporters * 2, rows.Height()));
                if (pieces == 1) {
                    band.Report(own, target, abort);
                } else if constexpr (HasMerge<Visitor>::value) {
                    std::vector<std::remove_const_t<Visitor>> pieceCopies(static_cast<size_t>(pieces), visitor);
                    ParallelFor(pieces, reporters, [&](int p) {
                        band.Report(RowPiece(rows, p, pieces), pieceCopies[static_cast<size_t>(p)], abort);
                    });
                    for (auto& piece : pieceCopies)
                        target.Merge(piece);
                } else {
                    ParallelFor(pieces, reporters,
                                [&](int p) { band.Report(RowPiece(rows, p, pieces), target, abort); });
                }
                const int done = finished.fetch_add(1) + 1;
                if (progress && std::this_thread::get_id() == caller)
                    progress->SetProgress(static_cast<double>(done) / tiles);
            }
            KeptBands<TIn, TDist>::Give(kept);
        });
        if (tooDeep.load()) {
            margin = fullMargin;
            continue;
        }
        if constexpr (HasMerge<Visitor>::value) {
            for (auto& part : copies)
                visitor.Merge(part);
        }
        return;
    }
}

/// RunTiled over the samples of `mask` (0 beyond its rectangle).
template <typename TIn, typename TDist, class Visitor>
void RunTiled(const SingleChannelImage<TIn>& mask, TDist maximumDistance, const Rect& rect, TDist threshold,
              AbortTester& abort, ProgressUpdateSink* progress, int threads, Visitor& visitor, Tiling tiling)
{
    RunTiled(SamplesOf(mask, mask.Bounds()), maximumDistance, rect, threshold, abort, progress, threads, visitor,
             tiling);
}

} // namespace distance_bands

/// The visitor calls of ComputeDistanceTransform(mask, maximumDistance, rect,
/// threshold, ...) for the pixels of `part` alone (those that also lie in
/// `rect`), with the same values: one tile around `part` with the margin of
/// the maximum distance, on the calling thread. Much less work than the whole
/// call when `part` is small beside `rect`.
template <typename TIn, typename TDist, class Visitor>
void ComputeDistanceTransformPart(const distance_bands::MaskSamples<TIn>& mask, TDist maximumDistance, const Rect& rect,
                                  TDist threshold, const Rect& part, AbortTester& abort, Visitor& visitor)
{
    using namespace distance_bands;
    const Geometry<TIn, TDist> g = MakeGeometry<TIn>(mask.valid, maximumDistance, rect, threshold);
    const Rect own = Rect::Intersection(Rect::Intersection(part, g.nodeRect), rect);
    if (own.IsEmpty())
        return;
    Band<TIn, TDist> band(g, mask.Within(g.sampleRect));
    // The full margin: the propagation ends within it, so the values are the
    // whole call's. Its rounds outlast every node of the transform, so the
    // nodes that cannot reach `part` in the rounds left may be dropped, and
    // the rounds stop once every pixel of `part` is final: a small part deep
    // inside a wide margin then follows a narrowing cone of the front rather
    // than the whole region.
    const int64_t margin = static_cast<int64_t>(g.reach) + 3;
    band.PropagateFor(Rect::Intersection(InflatedSaturated(own, margin), g.nodeRect), own, margin, abort, nullptr,
                      margin > kSmallTileMargin ? &own : nullptr);
    band.Report(own, visitor, abort);
}

/// The visitor calls of ComputeDistanceTransform(mask, maximumDistance, rect,
/// threshold, ...) for one small part after another, with the same values:
/// for callers that want a few scattered pixels of a transform whose whole
/// call would cost far more. A part runs as a tile of the whole call would:
/// over the region that only the pixels near the crossings of the contour
/// can hold nodes in (so a part far from every crossing costs almost
/// nothing), first with a margin fitted to how deep the coarse look puts
/// its pixels, which is exact once they are final within the margin's
/// rounds, then with twice the margin where they are not, up to the margin
/// of the maximum distance (then as ComputeDistanceTransformPart).
///
/// Threads: the coarse look (Look) is made once, on up to `threads`
/// threads, and shared read-only by any number of objects; one object
/// belongs to one thread, and its work arrays stay with it from part to
/// part. The mask is only read and must not change while they live.
template <typename TIn, typename TDist>
class DistanceTransformParts {
public:
    using Look = distance_bands::BlockDistances;

    /// The coarse look at the mask for the transform (empty for a call
    /// without pixels).
    static std::shared_ptr<const Look> LookAt(const distance_bands::MaskSamples<TIn>& mask, TDist maximumDistance,
                                              const Rect& rect, TDist threshold, int threads)
    {
        using namespace distance_bands;
        const Geometry<TIn, TDist> g = MakeGeometry<TIn>(mask.valid, maximumDistance, rect, threshold);
        if (g.nodeRect.IsEmpty() || rect.IsEmpty())
            return std::make_shared<const Look>();
        return std::make_shared<const Look>(MeasureBlockDistances(g, mask.Within(g.sampleRect), threads));
    }

    DistanceTransformParts(const distance_bands::MaskSamples<TIn>& mask, TDist maximumDistance, const Rect& rect,
                           TDist threshold, std::shared_ptr<const Look> look)
        : m_g(distance_bands::MakeGeometry<TIn>(mask.valid, maximumDistance, rect, threshold)),
          m_samples(mask.Within(m_g.sampleRect)), m_look(std::move(look)),
          m_shrink(distance_bands::SegmentsInCells(m_g))
    {
    }
    DistanceTransformParts(const DistanceTransformParts&) = delete;
    DistanceTransformParts& operator=(const DistanceTransformParts&) = delete;
    ~DistanceTransformParts()
    {
        if (m_band)
            distance_bands::KeptBands<TIn, TDist>::Give(m_band);
    }

    /// About what share of the pixels the whole call works on lie within the
    /// maximum distance of the contour: its work grows with it.
    double NearShare() const
    {
        if (m_g.nodeRect.IsEmpty())
            return 0.0;
        return static_cast<double>(m_look->NearArea(m_g.nodeRect, m_g.reach)) /
               static_cast<double>(m_g.nodeRect.Area());
    }

    /// About the work Visit(part) takes, for running the longest of many
    /// calls first: the area of the first region it runs (0 when it runs
    /// none). A region may grow from there.
    int64_t VisitEstimate(const Rect& part) const
    {
        const Rect own = Own(part);
        if (own.IsEmpty())
            return 0;
        return Rect::Intersection(InflatedSaturated(own, FirstMargin(own)), m_g.nodeRect).Area();
    }

    /// The visitor calls of the whole call for the pixels of `part` that lie
    /// in its rectangle. Returns the area of the widest region whose arrays
    /// it ran (0 for none): a measure of the work it took.
    template <class Visitor>
    int64_t Visit(const Rect& part, AbortTester& abort, Visitor& visitor)
    {
        using namespace distance_bands;
        const Rect own = Own(part);
        if (own.IsEmpty())
            return 0;
        if (!m_band)
            m_band = KeptBands<TIn, TDist>::Take(m_g, m_samples, WideVectors());
        using Settled = typename Band<TIn, TDist>::Settled;
        const int64_t full = FullMargin();
        int64_t worked = 0;
        for (int64_t m = FirstMargin(own);; m = std::min(full, 2 * m)) {
            const Rect region = Rect::Intersection(InflatedSaturated(own, m), m_g.nodeRect);
            // A region holding every node is the whole transform, run to its
            // end.
            const bool whole = region == m_g.nodeRect;
            const Rect reachable = m_shrink ? m_look->Reachable(region, m_g.reach) : region;
            worked = std::max(worked, Rect::Intersection(region, reachable).Area());
            const auto end = m_band->PropagateFor(region, own, whole ? -1 : m, abort, &reachable,
                                                  !whole && m > kSmallTileMargin ? &own : nullptr);
            if (whole || end == Settled::kOwn || m == full)
                break;
        }
        m_band->Report(own, visitor, abort);
        return worked;
    }

private:
    /// The pixels of `part` a call reports.
    Rect Own(const Rect& part) const { return Rect::Intersection(Rect::Intersection(part, m_g.nodeRect), m_g.rect); }
    /// The margin that holds every node a pixel's value can come from.
    int64_t FullMargin() const { return static_cast<int64_t>(m_g.reach) + 3; }
    /// The margin a call over `own` starts from: what the look says its
    /// pixels' distances are, and a little more.
    int64_t FirstMargin(const Rect& own) const
    {
        const int64_t full = FullMargin();
        const int64_t deepest = m_look->Deepest(own);
        return std::min(full, deepest < full ? deepest + distance_bands::kTileMarginSlack : full);
    }

    distance_bands::Geometry<TIn, TDist> m_g;
    distance_bands::MaskSamples<TIn> m_samples;
    std::shared_ptr<const Look> m_look;
    bool m_shrink = false;
    std::unique_ptr<distance_bands::Band<TIn, TDist>> m_band;
};

template <typename TIn, typename TDist, class Visitor>
void ComputeDistanceTransform(const SingleChannelImage<TIn>& mask, TDist maximumDistance, const Rect& rect,
                              TDist threshold, AbortTester& abort, ProgressUpdateSink* progress, int threads,
                              Visitor& visitor)
{
    distance_bands::RunTiled(mask, maximumDistance, rect, threshold, abort, progress, threads, visitor,
                             distance_bands::Tiling());
}

/// ComputeDistanceTransform whose tiles hold at most about `tileMemory` bytes
/// of work arrays at once (a caller that already holds large images passes
/// what it can spare): fewer or smaller tiles run at once, with the same
/// visitor calls. With `fitThreads`, a margin that makes large tiles is cut
/// into tiles small enough that `threads` of them fit that memory where that
/// ends sooner (the cut then depends on `threads`; the values do not).
template <typename TIn, typename TDist, class Visitor>
void ComputeDistanceTransform(const SingleChannelImage<TIn>& mask, TDist maximumDistance, const Rect& rect,
                              TDist threshold, AbortTester& abort, ProgressUpdateSink* progress, int threads,
                              Visitor& visitor, int64_t tileMemory, bool fitThreads = false)
{
    distance_bands::Tiling tiling;
    tiling.memoryBudget = std::max<int64_t>(1, tileMemory);
    if (fitThreads)
        tiling.lanes = std::max(1, threads);
    distance_bands::RunTiled(mask, maximumDistance, rect, threshold, abort, progress, threads, visitor, tiling);
}

} // namespace didora
