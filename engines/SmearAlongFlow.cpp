#include "engines/SmearAlongFlow.h"

#include "engines/RecursiveGaussianLine.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <limits>
#include <new>

// GCC 12 takes the undefined pass-through operand inside several AVX-512
// intrinsics for a read of an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace didora {

namespace {

/// The sampling threshold of the mask: a walk point counts from here on.
inline bool CountsAt(unsigned char m)
{
    return m >= 128;
}
inline bool CountsAt(unsigned short m)
{
    return m > 16384;
}

/// trunc toward zero of a float known to be finite and within int range;
/// false for anything else (NaN included).
inline bool TruncatedInRange(float v, int32_t& out)
{
    // 2147483520 is the largest float below 2^31.
    if (!(v > -2147483648.0f && v < 2147483520.0f))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

/// What one walk reads, fixed for a call.
template <typename T>
struct Walk {
    const Image<T>& color;
    const SingleChannelImage<T>* mask;              ///< null: everything selected
    const SingleChannelImage<Vector2<float>>* flow; ///< null: the constant vector
    Vector2<float> constant;
    Rect bounds;
    Rect wrapRect;
    Rect colorBounds;
    Rect maskBounds;
    int32_t steps;
};

/// The mask at an integer position: its sample inside its rectangle, its
/// outside value beyond.
template <typename T>
inline T MaskAt(const Walk<T>& w, int32_t x, int32_t y)
{
    if (!w.mask)
        return static_cast<T>(SampleTraits<T>::kMax);
    if (x < w.maskBounds.left || x >= w.maskBounds.right || y < w.maskBounds.top || y >= w.maskBounds.bottom)
        return w.mask->outsideValue;
    return *w.mask->PixelAddress(x, y);
}

/// The four neighbours of a point and its fractions.
template <typename T>
struct Bilinear {
    const T* p00;
    const T* p01;
    const T* p10;
    const T* p11;
    float fx, fy;
};

template <typename T>
inline void SetWeights(Bilinear<T>& b, float fx, float fy)
{
    b.fx = fx;
    b.fy = fy;
}

template <typename T>
inline Bilinear<T> ClampedNeighbours(const Image<T>& image, const Rect& r, float x, float y)
{
    const float right = static_cast<float>(r.right) - 0.01f;
    const float bottom = static_cast<float>(r.bottom) - 0.01f;
    x = std::min(std::max(x, static_cast<float>(r.left)), right);
    y = std::min(std::max(y, static_cast<float>(r.top)), bottom);
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int32_t x0 = static_cast<int32_t>(fx0);
    const int32_t y0 = static_cast<int32_t>(fy0);
    const int32_t x1 = x0 + 1 < r.right ? x0 + 1 : x0;
    const int32_t y1 = y0 + 1 < r.bottom ? y0 + 1 : y0;
    Bilinear<T> b;
    b.p00 = image.PixelAddress(x0, y0);
    b.p01 = image.PixelAddress(x0, y1);
    b.p10 = image.PixelAddress(x1, y0);
    b.p11 = image.PixelAddress(x1, y1);
    SetWeights(b, x - fx0, y - fy0);
    return b;
}

/// low + PositiveModulo(next - low, period): the column (row) after a
/// position of the wrap rectangle, which is the next one or, after the last,
/// the first. Those take no division.
inline int32_t NextWrapped(int32_t next, int32_t low, int32_t period)
{
    const int32_t d = next - low;
    if (d >= 0 && d < period)
        return next;
    if (d == period)
        return low;
    return low + PositiveModulo(d, period);
}

template <typename T>
inline Bilinear<T> WrappedNeighbours(const Image<T>& image, const Rect& wrapRect, const Rect& r, float x, float y)
{
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    int32_t x0 = static_cast<int32_t>(fx0);
    int32_t y0 = static_cast<int32_t>(fy0);
    int32_t x1 = NextWrapped(x0 + 1, wrapRect.left, wrapRect.Width());
    int32_t y1 = NextWrapped(y0 + 1, wrapRect.top, wrapRect.Height());
    // The colour image covers the wrap rectangle; these only guard a caller
    // that breaks that contract.
    x0 = std::min(std::max(x0, r.left), r.right - 1);
    y0 = std::min(std::max(y0, r.top), r.bottom - 1);
    x1 = std::min(std::max(x1, r.left), r.right - 1);
    y1 = std::min(std::max(y1, r.top), r.bottom - 1);
    Bilinear<T> b;
    b.p00 = image.PixelAddress(x0, y0);
    b.p01 = image.PixelAddress(x0, y1);
    b.p10 = image.PixelAddress(x1, y0);
    b.p11 = image.PixelAddress(x1, y1);
    SetWeights(b, x - fx0, y - fy0);
    return b;
}

/// Adds the samples of one bilinear point to the sums. The weighted sum is
/// formed as two interpolations along x and one along y, which is the same
/// value and keeps a uniform neighbourhood exactly at its value (four float
/// weights need not add up to exactly 1, and the sum is truncated).
template <typename T, int N>
inline void AddSamples(const Bilinear<T>& b, int32_t samples, int32_t* sums)
{
    const int32_t n = N > 0 ? N : samples;
    for (int32_t c = 0; c < n; ++c) {
        const float p00 = static_cast<float>(b.p00[c]);
        const float p01 = static_cast<float>(b.p01[c]);
        const float top = p00 + (static_cast<float>(b.p10[c]) - p00) * b.fx;
        const float bottom = p01 + (static_cast<float>(b.p11[c]) - p01) * b.fx;
        sums[c] += static_cast<int32_t>(top + (bottom - top) * b.fy);
    }
}

template <typename T, bool Wrap>
inline Bilinear<T> Neighbours(const Walk<T>& w, float x, float y)
{
    if (Wrap)
        return WrappedNeighbours(w.color, w.wrapRect, w.colorBounds, x, y);
    return ClampedNeighbours(w.color, w.colorBounds, x, y);
}

/// One step of a walk, the flow source fixed at compile time.
template <bool Constant, bool Wrap, typename T>
inline bool Step(const Walk<T>& w, float& px, float& py, int32_t& ix, int32_t& iy, float sign)
{
    Vector2<float> v = w.constant;
    if (!Constant)
        v = *w.flow->PixelAddress(ix, iy);
    px += sign * v.x;
    py += sign * v.y;
    if (Wrap) {
        px = WrapIntoRange(px, w.wrapRect.left, w.wrapRect.Width());
        py = WrapIntoRange(py, w.wrapRect.top, w.wrapRect.Height());
    }
    if (!TruncatedInRange(px, ix) || !TruncatedInRange(py, iy))
        return false;
    return ix >= w.bounds.left && ix < w.bounds.right && iy >= w.bounds.top && iy < w.bounds.bottom;
}

/// One walk in one direction from (x, y): adds its counted points.
template <bool Constant, bool Wrap, int N, typename T>
inline void WalkOneWay(const Walk<T>& w, int32_t x, int32_t y, float sign, int32_t samples, int32_t* sums,
                       int32_t& count)
{
    float px = static_cast<float>(x);
    float py = static_cast<float>(y);
    int32_t ix = x;
    int32_t iy = y;
    if (!Step<Constant, Wrap>(w, px, py, ix, iy, sign))
        return;
    for (int32_t k = 0;;) {
        if (CountsAt(MaskAt(w, ix, iy))) {
            AddSamples<T, N>(Neighbours<T, Wrap>(w, px, py), samples, sums);
            ++count;
        }
        if (++k >= w.steps)
            return;
        if (!Step<Constant, Wrap>(w, px, py, ix, iy, sign))
            return;
    }
}

template <typename T>
inline T RoundedSample(double v)
{
    const double m = SampleTraits<T>::kMax;
    const double r = v + 0.5;
    return static_cast<T>(r < 0.0 ? 0.0 : (r > m ? m : r));
}

// The vector loop (AVX2 or AVX-512, chosen at run time) walks eight or
// sixteen pixels of a row at once: the same float operations in the same order as the plain walk, so its
// output is the same to the bit. Reads stay inside the images: sample
// points are clamped into the colour image before their offsets are formed,
// lanes whose walk has ended read offset 0 of the mask and nothing of the flow
// (eight lanes: the flow's first vector).

/// What the vector walk reads, in bytes and element offsets from the images'
/// first pixels. Offsets fit 32 bits (VectorWalkFits).
struct VectorWalk {
    const uint8_t* color = nullptr;
    int32_t colorRow = 0; ///< bytes
    int32_t colorPixel = 0;
    int32_t cl = 0, ct = 0, cr = 0, cb = 0; ///< colour bounds
    /// The last byte offset from which four bytes lie inside the colour
    /// image's pixels (its last pixel ends four bytes later or more).
    int32_t colorLastWord = 0;
    /// Whether a pixel's samples fill its step (no bytes between pixels), so
    /// that eight bytes from a pixel hold it and the start of the next.
    bool colorPacked = false;
    const float* flow = nullptr; ///< null: the constant vector
    int32_t flowRow = 0;         ///< floats
    int32_t fl = 0, ft = 0;
    const uint8_t* mask = nullptr; ///< null: everything counts
    int32_t maskRow = 0;           ///< bytes
    int32_t ml = 0, mt = 0, mr = 0, mb = 0;
    int32_t outside = 0;
};

/// Whether the vector loop can serve this call: no wrapping, four or three
/// samples a pixel, walks that start inside the walk bounds, offsets within
/// 32 bits and images large enough for its four-byte reads.
template <typename T>
bool VectorWalkFits(const Walk<T>& w, bool constant, bool wrap, const Rect& rect)
{
    const int32_t samples = w.color.format.samplesPerPixel;
    if (wrap || (samples != 3 && samples != 4))
        return false;
    if (recursive_gaussian::ChosenVectorWidth() == recursive_gaussian::VectorWidth::Baseline)
        return false;
    const Rect& c = w.colorBounds;
    const int64_t colorBytes = static_cast<int64_t>(c.Height()) * w.color.rowStep * static_cast<int64_t>(sizeof(T));
    if (static_cast<int64_t>(c.Width()) * c.Height() < 2 || colorBytes >= (int64_t{1} << 31) - 16)
        return false;
    if (!constant) {
        if (!(Rect::Intersection(w.bounds, rect) == rect))
            return false;
        const int64_t flowFloats = static_cast<int64_t>(w.flow->Height()) * w.flow->rowStep * 2;
        if (flowFloats >= (int64_t{1} << 31) - 16)
            return false;
    }
    if (w.mask) {
        const Rect& m = w.maskBounds;
        const int64_t maskBytes = static_cast<int64_t>(m.Height()) * w.mask->rowStep * static_cast<int64_t>(sizeof(T));
        if (static_cast<int64_t>(m.Width()) * m.Height() * static_cast<int64_t>(sizeof(T)) < 4 ||
            maskBytes >= (int64_t{1} << 31) - 16)
            return false;
    }
    return true;
}

template <typename T>
VectorWalk VectorWalkOf(const Walk<T>& w)
{
    VectorWalk v;
    const Rect& c = w.colorBounds;
    v.color = reinterpret_cast<const uint8_t*>(w.color.PixelAddress(c.left, c.top));
    v.colorRow = w.color.rowStep * static_cast<int32_t>(sizeof(T));
    v.colorPixel = w.color.pixelStep * static_cast<int32_t>(sizeof(T));
    v.cl = c.left;
    v.ct = c.top;
    v.cr = c.right;
    v.cb = c.bottom;
    v.colorLastWord = (c.Height() - 1) * v.colorRow + c.Width() * v.colorPixel - 4;
    v.colorPacked = w.color.pixelStep == w.color.format.samplesPerPixel;
    if (w.flow) {
        const Rect& f = w.flow->Bounds();
        v.flow = reinterpret_cast<const float*>(w.flow->PixelAddress(f.left, f.top));
        v.flowRow = w.flow->rowStep * 2;
        v.fl = f.left;
        v.ft = f.top;
    }
    if (w.mask) {
        const Rect& m = w.maskBounds;
        v.mask = reinterpret_cast<const uint8_t*>(w.mask->PixelAddress(m.left, m.top));
        v.maskRow = w.mask->rowStep * static_cast<int32_t>(sizeof(T));
        v.ml = m.left;
        v.mt = m.top;
        v.mr = m.right;
        v.mb = m.bottom;
        v.outside = w.mask->outsideValue;
    }
    return v;
}

/// Lanes with a < v < b (signed).
__attribute__((target("avx2"))) inline __m256i Within(__m256i v, int32_t low, int32_t high)
{
    return _mm256_and_si256(_mm256_cmpgt_epi32(v, _mm256_set1_epi32(low - 1)),
                            _mm256_cmpgt_epi32(_mm256_set1_epi32(high), v));
}

/// Four bytes (or two 16-bit samples) ending at byte `end` of every lane's
/// offset, shifted down so the wanted sample is in the low bits: reads start
/// at max(offset, 0) and never before the first byte.
__attribute__((target("avx2"))) inline __m256i GatherEnding(const uint8_t* base, __m256i offset, int32_t back)
{
    const __m256i start = _mm256_max_epi32(_mm256_sub_epi32(offset, _mm256_set1_epi32(back)), _mm256_setzero_si256());
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(offset, start), 3);
    return _mm256_srlv_epi32(_mm256_i32gather_epi32(reinterpret_cast<const int*>(base), start, 1), shift);
}

/// The mask's counting lanes among `alive` at integer positions (ix, iy).
template <typename T>
__attribute__((target("avx2"))) inline __m256i Counting(const VectorWalk& v, __m256i alive, __m256i ix, __m256i iy)
{
    if (!v.mask)
        return alive;
    const __m256i in = _mm256_and_si256(Within(ix, v.ml, v.mr), Within(iy, v.mt, v.mb));
    const __m256i offset = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_sub_epi32(iy, _mm256_set1_epi32(v.mt)), _mm256_set1_epi32(v.maskRow)),
        _mm256_slli_epi32(_mm256_sub_epi32(ix, _mm256_set1_epi32(v.ml)), sizeof(T) == 1 ? 0 : 1));
    // Lanes outside the mask read offset 0 (valid) and take the outside value.
    const __m256i safe = _mm256_and_si256(offset, in);
    const int32_t back = sizeof(T) == 1 ? 3 : 2;
    __m256i m = _mm256_and_si256(GatherEnding(v.mask, safe, back), _mm256_set1_epi32(sizeof(T) == 1 ? 0xFF : 0xFFFF));
    m = _mm256_blendv_epi8(_mm256_set1_epi32(v.outside), m, in);
    const __m256i counts = sizeof(T) == 1 ? _mm256_cmpgt_epi32(m, _mm256_set1_epi32(127))
                                          : _mm256_cmpgt_epi32(m, _mm256_set1_epi32(16384));
    return _mm256_and_si256(alive, counts);
}

/// The eight bytes at `first` in the low half, those at `second` in the high.
__attribute__((target("avx2"), always_inline)) inline __m128i LoadTwoPairs(const uint8_t* first, const uint8_t* second)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second)));
}

/// LoadPairs8 with the lanes' offsets in `o`.
template <int Scale>
__attribute__((target("avx2"), always_inline)) inline void LoadPairsAt8(const uint8_t* base, const int32_t* o,
                                                                        __m256i& first, __m256i& second)
{
    // Offsets are never negative: read as unsigned they need no sign
    // extension before they address.
    const auto at = [base, o](int lane) { return base + static_cast<size_t>(static_cast<uint32_t>(o[lane])) * Scale; };
    // Lanes 0, 1, 4, 5 in one vector and 2, 3, 6, 7 in the other: one shuffle
    // within each half then puts the lanes in order.
    const __m256 a = _mm256_castsi256_ps(
        _mm256_inserti128_si256(_mm256_castsi128_si256(LoadTwoPairs(at(0), at(1))), LoadTwoPairs(at(4), at(5)), 1));
    const __m256 b = _mm256_castsi256_ps(
        _mm256_inserti128_si256(_mm256_castsi128_si256(LoadTwoPairs(at(2), at(3))), LoadTwoPairs(at(6), at(7)), 1));
    first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

/// The eight bytes at base + Scale x offset of each of eight lanes, as two
/// halves: the four bytes at the offset in `first`, the four after them in
/// `second`. Plain loads in place of gathers (gathers are slow on many
/// processors), and neighbouring values (a vector's x and y, a pixel and the
/// next) come in one load. Every lane's eight bytes must lie inside the image.
template <int Scale>
__attribute__((target("avx2"), always_inline)) inline void LoadPairs8(const uint8_t* base, __m256i offset,
                                                                      __m256i& first, __m256i& second)
{
    alignas(32) int32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), offset);
    LoadPairsAt8<Scale>(base, o, first, second);
}

/// Whether no lane of v is above the same lane of `limit` (signed).
__attribute__((target("avx2"), always_inline)) inline bool NoneAbove(__m256i v, __m256i limit)
{
    const __m256i above = _mm256_cmpgt_epi32(v, limit);
    return _mm256_testz_si256(above, above) != 0;
}

/// What every step of the eight-lane walk compares with or adds, in lanes,
/// made once for a group of walks.
struct Lanes8 {
    __m256 clampLeft, clampRight, clampTop, clampBottom; ///< the clamp of sample points
    __m256i colorLeft, colorTop, lastColumn, lastRow;    ///< the colour image's
    __m256i pixel, row;                                  ///< its steps in bytes
    __m256i lastPair;                                    ///< the last offset from which eight bytes lie inside it
    __m256i walkLeft, walkRight, walkTop, walkBottom;    ///< left - 1, right, top - 1, bottom
    __m256i flowLeft, flowTop, flowRow;
    __m256 constantX, constantY;
};

template <typename T>
__attribute__((target("avx2"))) Lanes8 LanesOf(const Walk<T>& w, const VectorWalk& v)
{
    Lanes8 k;
    k.clampLeft = _mm256_set1_ps(static_cast<float>(v.cl));
    k.clampRight = _mm256_set1_ps(static_cast<float>(v.cr) - 0.01f);
    k.clampTop = _mm256_set1_ps(static_cast<float>(v.ct));
    k.clampBottom = _mm256_set1_ps(static_cast<float>(v.cb) - 0.01f);
    k.colorLeft = _mm256_set1_epi32(v.cl);
    k.colorTop = _mm256_set1_epi32(v.ct);
    k.lastColumn = _mm256_set1_epi32(v.cr - v.cl - 1);
    k.lastRow = _mm256_set1_epi32(v.cb - v.ct - 1);
    k.pixel = _mm256_set1_epi32(v.colorPixel);
    k.row = _mm256_set1_epi32(v.colorRow);
    k.lastPair = _mm256_set1_epi32(v.colorLastWord - 4);
    const Rect& b = w.bounds;
    k.walkLeft = _mm256_set1_epi32(b.left - 1);
    k.walkRight = _mm256_set1_epi32(b.right);
    k.walkTop = _mm256_set1_epi32(b.top - 1);
    k.walkBottom = _mm256_set1_epi32(b.bottom);
    k.flowLeft = _mm256_set1_epi32(v.fl);
    k.flowTop = _mm256_set1_epi32(v.ft);
    k.flowRow = _mm256_set1_epi32(v.flowRow);
    k.constantX = _mm256_set1_ps(w.constant.x);
    k.constantY = _mm256_set1_ps(w.constant.y);
    return k;
}

/// Byte `b` (0 to 3) of every 32-bit lane, in its low bits.
__attribute__((target("avx2"), always_inline)) inline __m256i ByteOfLanes(__m256i v, int b)
{
    if (b == 0)
        return _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
    if (b == 3)
        return _mm256_srli_epi32(v, 24);
    const char k = static_cast<char>(b);
    const char z = -1;
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(k, z, z, z, k + 4, z, z, z, k + 8, z, z, z, k + 12, z, z, z, k, z, z,
                                                   z, k + 4, z, z, z, k + 8, z, z, z, k + 12, z, z, z));
}

/// Adds the bilinear samples at (px, py) of the counting lanes to the sums.
/// The corners' offsets come from the upper left one by adding a row or a
/// pixel where the next one exists. Every lane's point is clamped into the
/// colour image, so every lane may read its corners; a corner and its right
/// neighbour (8 bits, no bytes between pixels) or one 16-bit pixel come in
/// one eight-byte load wherever those eight bytes lie inside the image.
template <typename T, int S>
__attribute__((target("avx2"), always_inline)) inline void
AddSamplesAvx2(const VectorWalk& v, const Lanes8& k, __m256 px, __m256 py, __m256i counting, __m256i* sums)
{
    const __m256 x = _mm256_min_ps(_mm256_max_ps(px, k.clampLeft), k.clampRight);
    const __m256 y = _mm256_min_ps(_mm256_max_ps(py, k.clampTop), k.clampBottom);
    const __m256 fx0 = _mm256_floor_ps(x);
    const __m256 fy0 = _mm256_floor_ps(y);
    const __m256 fx = _mm256_sub_ps(x, fx0);
    const __m256 fy = _mm256_sub_ps(y, fy0);
    const __m256i x0 = _mm256_sub_epi32(_mm256_cvttps_epi32(fx0), k.colorLeft);
    const __m256i y0 = _mm256_sub_epi32(_mm256_cvttps_epi32(fy0), k.colorTop);
    // The right and lower neighbours, or the corner itself at the last
    // column and row.
    const __m256i right = _mm256_cmpgt_epi32(k.lastColumn, x0);
    const __m256i below = _mm256_cmpgt_epi32(k.lastRow, y0);
    const __m256i pixel = k.pixel;
    const __m256i row = k.row;
    // Pixels of S samples and nothing between them are the common case.
    __m256i column;
    if (v.colorPixel == S)
        column = S == 3 ? _mm256_add_epi32(x0, _mm256_add_epi32(x0, x0)) : _mm256_slli_epi32(x0, 2);
    else
        column = _mm256_mullo_epi32(x0, pixel);
    const __m256i o00 = _mm256_add_epi32(_mm256_mullo_epi32(y0, row), column);
    const __m256i o10 = _mm256_add_epi32(o00, _mm256_and_si256(pixel, right));
    const __m256i o01 = _mm256_add_epi32(o00, _mm256_and_si256(row, below));
    const __m256i o11 = _mm256_add_epi32(o01, _mm256_and_si256(pixel, right));
    const __m256i offsets[4] = {o00, o10, o01, o11};
    const __m256i bytes = _mm256_set1_epi32(0xFF);
    const __m256i word = _mm256_set1_epi32(0xFFFF);
    const __m256i lastPair = k.lastPair;
    __m256 values[4][S];
    if (sizeof(T) == 1 && v.colorPacked && NoneAbove(o01, lastPair)) {
        // A corner and its right neighbour in one load from the corner (the
        // neighbour's bytes follow the corner's); at the last column the
        // corner stands for its neighbour.
        // The upper and lower left corners, and the four bytes after each.
        __m256i upper, lower, after0, after1;
        alignas(32) int32_t o[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(o), o00);
        LoadPairsAt8<1>(v.color, o, upper, after0);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(below)) == 0xFF) {
            // Every lane has a row below: the same offsets a row further on.
            LoadPairsAt8<1>(v.color + v.colorRow, o, lower, after1);
        } else {
            LoadPairs8<1>(v.color, o01, lower, after1);
        }
        // Where every lane has a right neighbour (nearly always), no lane
        // takes the corner's samples in its place.
        const bool everyRight = _mm256_movemask_ps(_mm256_castsi256_ps(right)) == 0xFF;
#pragma GCC unroll 2
        for (int n = 0; n < 4; n += 2) {
            const __m256i left = n == 0 ? upper : lower;
            const __m256i after = n == 0 ? after0 : after1;
#pragma GCC unroll 4
            for (int c = 0; c < S; ++c) {
                const __m256i corner = ByteOfLanes(left, c);
                // Four samples: the next pixel is the four bytes after; three:
                // its first sample is the corner's fourth byte, the others
                // the first two after.
                __m256i next =
                    S == 4 ? ByteOfLanes(after, c) : (c == 0 ? ByteOfLanes(left, 3) : ByteOfLanes(after, c - 1));
                if (!everyRight)
                    next = _mm256_blendv_epi8(corner, next, right);
                values[n][c] = _mm256_cvtepi32_ps(corner);
                values[n + 1][c] = _mm256_cvtepi32_ps(next);
            }
        }
    } else if (sizeof(T) == 2 && (S == 4 || NoneAbove(o11, lastPair))) {
        // The samples of a 16-bit pixel in one load (three samples: where the
        // two bytes beyond the pixel lie inside the image).
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n) {
            __m256i low, high;
            LoadPairs8<1>(v.color, offsets[n], low, high);
            values[n][0] = _mm256_cvtepi32_ps(_mm256_and_si256(low, word));
            values[n][1] = _mm256_cvtepi32_ps(_mm256_srli_epi32(low, 16));
            values[n][2] = _mm256_cvtepi32_ps(_mm256_and_si256(high, word));
            if (S == 4)
                values[n][S - 1] = _mm256_cvtepi32_ps(_mm256_srli_epi32(high, 16));
        }
    } else {
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n) {
            if (sizeof(T) == 1) {
                // Three samples: the four bytes ending with the pixel's last one.
                const __m256i p = S == 4 ? _mm256_i32gather_epi32(reinterpret_cast<const int*>(v.color), offsets[n], 1)
                                         : GatherEnding(v.color, offsets[n], 1);
#pragma GCC unroll 4
                for (int c = 0; c < S; ++c)
                    values[n][c] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8 * c), bytes));
            } else {
                const __m256i low = _mm256_i32gather_epi32(reinterpret_cast<const int*>(v.color), offsets[n], 1);
                const __m256i high =
                    _mm256_i32gather_epi32(reinterpret_cast<const int*>(v.color),
                                           _mm256_add_epi32(offsets[n], _mm256_set1_epi32(S == 4 ? 4 : 2)), 1);
                values[n][0] = _mm256_cvtepi32_ps(_mm256_and_si256(low, word));
                values[n][1] = _mm256_cvtepi32_ps(_mm256_srli_epi32(low, 16));
                if (S == 4) {
                    values[n][2] = _mm256_cvtepi32_ps(_mm256_and_si256(high, word));
                    values[n][S - 1] = _mm256_cvtepi32_ps(_mm256_srli_epi32(high, 16));
                } else {
                    values[n][2] = _mm256_cvtepi32_ps(_mm256_srli_epi32(high, 16));
                }
            }
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < S; ++c) {
        const __m256 top = _mm256_add_ps(values[0][c], _mm256_mul_ps(_mm256_sub_ps(values[1][c], values[0][c]), fx));
        const __m256 bottom = _mm256_add_ps(values[2][c], _mm256_mul_ps(_mm256_sub_ps(values[3][c], values[2][c]), fx));
        const __m256 value = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy));
        sums[c] = _mm256_add_epi32(sums[c], _mm256_and_si256(_mm256_cvttps_epi32(value), counting));
    }
}

/// Where one walk direction of eight lanes stands.
struct Walker8 {
    __m256 px, py;
    __m256i ix, iy;
    __m256i alive;
};

/// One step of a walk direction of eight lanes (see StepAlongFlow).
__attribute__((target("avx2"), always_inline)) inline void Step8(const VectorWalk& v, const Lanes8& k, Walker8& s,
                                                                 bool forward)
{
    // The step to the next point: the vector at the current integer position.
    __m256 vx = k.constantX;
    __m256 vy = k.constantY;
    if (v.flow) {
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s.iy, k.flowTop), k.flowRow),
                                               _mm256_slli_epi32(_mm256_sub_epi32(s.ix, k.flowLeft), 1));
        // A vector's x and y in one load; lanes whose walk has ended read
        // the first vector and leave it unused.
        __m256i x, y;
        LoadPairs8<4>(reinterpret_cast<const uint8_t*>(v.flow), _mm256_and_si256(index, s.alive), x, y);
        vx = _mm256_castsi256_ps(x);
        vy = _mm256_castsi256_ps(y);
    }
    s.px = forward ? _mm256_add_ps(s.px, vx) : _mm256_sub_ps(s.px, vx);
    s.py = forward ? _mm256_add_ps(s.py, vy) : _mm256_sub_ps(s.py, vy);
    // Out of the int range and NaN convert to INT_MIN: outside every bound.
    s.ix = _mm256_cvttps_epi32(s.px);
    s.iy = _mm256_cvttps_epi32(s.py);
    const __m256i inX = _mm256_and_si256(_mm256_cmpgt_epi32(s.ix, k.walkLeft), _mm256_cmpgt_epi32(k.walkRight, s.ix));
    const __m256i inY = _mm256_and_si256(_mm256_cmpgt_epi32(s.iy, k.walkTop), _mm256_cmpgt_epi32(k.walkBottom, s.iy));
    s.alive = _mm256_and_si256(s.alive, _mm256_and_si256(inX, inY));
}

/// Adds the points of a walk direction's counting lanes to the sums.
template <typename T, int S>
__attribute__((target("avx2"), always_inline)) inline void AddPoints8(const VectorWalk& v, const Lanes8& k,
                                                                      const Walker8& s, __m256i* sums, __m256i& count)
{
    const __m256i counting = Counting<T>(v, s.alive, s.ix, s.iy);
    if (!_mm256_testz_si256(counting, counting)) {
        AddSamplesAvx2<T, S>(v, k, s.px, s.py, counting, sums);
        count = _mm256_sub_epi32(count, counting); // counting lanes are -1
    }
}

/// Both walk directions of G groups of eight pixels (group g: lanes
/// alive[g], pixels (x + 8 g + lane, y)), a step of each walk in turn: a
/// step's reads depend on the step before, so independent walks keep more
/// reads in flight. The sums are of integers, so the order in which the walks
/// add their points does not change them.
template <typename T, int S, int G>
__attribute__((target("avx2"))) void WalkGroupAvx2(const Walk<T>& w, const VectorWalk& v, int32_t x, int32_t y,
                                                   const __m256i* alive, __m256i (*sums)[S], __m256i* count)
{
    const Lanes8 fixed = LanesOf(w, v);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Walker 2 g walks group g forwards, walker 2 g + 1 backwards.
    Walker8 walkers[2 * G];
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
        Walker8& forward = walkers[2 * g];
        forward.ix = _mm256_add_epi32(_mm256_set1_epi32(x + 8 * g), lanes);
        forward.iy = _mm256_set1_epi32(y);
        forward.px = _mm256_cvtepi32_ps(forward.ix);
        forward.py = _mm256_cvtepi32_ps(forward.iy);
        forward.alive = alive[g];
        walkers[2 * g + 1] = forward;
    }
    for (int32_t k = 0;; ++k) {
        __m256i any = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (int i = 0; i < 2 * G; ++i) {
            if (!_mm256_testz_si256(walkers[i].alive, walkers[i].alive))
                Step8(v, fixed, walkers[i], (i & 1) == 0);
            any = _mm256_or_si256(any, walkers[i].alive);
        }
        if (_mm256_testz_si256(any, any) || k >= w.steps)
            return;
#pragma GCC unroll 4
        for (int i = 0; i < 2 * G; ++i)
            AddPoints8<T, S>(v, fixed, walkers[i], sums[i / 2], count[i / 2]);
        if (k + 1 >= w.steps)
            return;
    }
}

/// Sums and counts of 8 G pixels (x + lane, y); lanes with `selected` 0
/// are left out.
template <typename T, int S, int G>
__attribute__((target("avx2"))) void SmearGroupAvx2(const Walk<T>& w, const VectorWalk& v, int32_t x, int32_t y,
                                                    const int32_t* selected, int32_t (*sums)[8 * G], int32_t* counts)
{
    __m256i s[G][S];
    __m256i count[G];
    __m256i alive[G];
    for (int g = 0; g < G; ++g) {
        for (int c = 0; c < S; ++c)
            s[g][c] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums[c] + 8 * g));
        count[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + 8 * g));
        alive[g] = _mm256_sub_epi32(_mm256_setzero_si256(),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(selected + 8 * g)));
    }
    WalkGroupAvx2<T, S, G>(w, v, x, y, alive, s, count);
    for (int g = 0; g < G; ++g) {
        for (int c = 0; c < S; ++c)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums[c] + 8 * g), s[g][c]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + 8 * g), count[g]);
    }
}

// The same walk with sixteen pixels of a row in the lanes of AVX-512
// vectors: every lane does the float operations of the eight-lane form in
// the same order. Lanes are chosen by masks, and gathers read only the lanes
// that need a value.

/// Lanes with low <= v < high (signed).
__attribute__((target("avx512f"))) inline __mmask16 Within16(__m512i v, int32_t low, int32_t high)
{
    return static_cast<__mmask16>(_mm512_cmpge_epi32_mask(v, _mm512_set1_epi32(low)) &
                                  _mm512_cmplt_epi32_mask(v, _mm512_set1_epi32(high)));
}

/// GatherEnding for the lanes of `read` (0 elsewhere).
__attribute__((target("avx512f"))) inline __m512i GatherEnding16(const uint8_t* base, __mmask16 read, __m512i offset,
                                                                 int32_t back)
{
    const __m512i start = _mm512_max_epi32(_mm512_sub_epi32(offset, _mm512_set1_epi32(back)), _mm512_setzero_si512());
    const __m512i shift = _mm512_slli_epi32(_mm512_sub_epi32(offset, start), 3);
    return _mm512_srlv_epi32(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), read, start, base, 1), shift);
}

/// The eight bytes at base + Scale x offset of the lanes of `read` (0 in the
/// others) as two halves: the four bytes at the offset in `first`, the four
/// after them in `second`. Two gathers of eight lanes read what four of
/// sixteen would (pairs of neighbouring values in one read).
template <int Scale>
__attribute__((target("avx512f"), always_inline)) inline void
GatherPairs16(const void* base, __mmask16 read, __m512i offset, __m512i& first, __m512i& second)
{
    const __m512i none = _mm512_setzero_si512();
    const __m512i low =
        _mm512_mask_i32gather_epi64(none, static_cast<__mmask8>(read), _mm512_castsi512_si256(offset), base, Scale);
    const __m512i high = _mm512_mask_i32gather_epi64(none, static_cast<__mmask8>(read >> 8),
                                                     _mm512_extracti64x4_epi64(offset, 1), base, Scale);
    first = _mm512_permutex2var_epi32(low, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
                                      high);
    second = _mm512_permutex2var_epi32(
        low, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), high);
}

/// Counting for sixteen lanes.
template <typename T>
__attribute__((target("avx512f"), always_inline)) inline __mmask16 Counting16(const VectorWalk& v, __mmask16 alive,
                                                                              __m512i ix, __m512i iy)
{
    if (!v.mask)
        return alive;
    const __mmask16 in = static_cast<__mmask16>(Within16(ix, v.ml, v.mr) & Within16(iy, v.mt, v.mb));
    const __m512i offset = _mm512_add_epi32(
        _mm512_mullo_epi32(_mm512_sub_epi32(iy, _mm512_set1_epi32(v.mt)), _mm512_set1_epi32(v.maskRow)),
        _mm512_slli_epi32(_mm512_sub_epi32(ix, _mm512_set1_epi32(v.ml)), sizeof(T) == 1 ? 0 : 1));
    const int32_t back = sizeof(T) == 1 ? 3 : 2;
    __m512i m = _mm512_and_si512(GatherEnding16(v.mask, static_cast<__mmask16>(in & alive), offset, back),
                                 _mm512_set1_epi32(sizeof(T) == 1 ? 0xFF : 0xFFFF));
    // Lanes outside the mask take its outside value.
    m = _mm512_mask_blend_epi32(in, _mm512_set1_epi32(v.outside), m);
    const __mmask16 counts = _mm512_cmpgt_epi32_mask(m, _mm512_set1_epi32(sizeof(T) == 1 ? 127 : 16384));
    return static_cast<__mmask16>(alive & counts);
}

/// AddSamplesAvx2 for sixteen lanes. The corners' offsets come from the
/// upper left one by adding a row or a pixel where the next one exists, and
/// three-sample 8-bit pixels are read as the four bytes starting at the pixel
/// wherever those lie inside the image (only a point by its last pixel needs
/// the read that ends at the pixel).
template <typename T, int S>
__attribute__((target("avx512f"), always_inline)) inline void AddSamples16(const VectorWalk& v, __m512 px, __m512 py,
                                                                           __mmask16 counting, __m512i* sums)
{
    constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    const __m512 x = _mm512_min_ps(_mm512_max_ps(px, _mm512_set1_ps(static_cast<float>(v.cl))),
                                   _mm512_set1_ps(static_cast<float>(v.cr) - 0.01f));
    const __m512 y = _mm512_min_ps(_mm512_max_ps(py, _mm512_set1_ps(static_cast<float>(v.ct))),
                                   _mm512_set1_ps(static_cast<float>(v.cb) - 0.01f));
    const __m512 fx0 = _mm512_roundscale_ps(x, kFloor);
    const __m512 fy0 = _mm512_roundscale_ps(y, kFloor);
    const __m512 fx = _mm512_sub_ps(x, fx0);
    const __m512 fy = _mm512_sub_ps(y, fy0);
    const __m512i x0 = _mm512_sub_epi32(_mm512_cvttps_epi32(fx0), _mm512_set1_epi32(v.cl));
    const __m512i y0 = _mm512_sub_epi32(_mm512_cvttps_epi32(fy0), _mm512_set1_epi32(v.ct));
    // The right and lower neighbours, or the corner itself at the last
    // column and row.
    const __mmask16 right = _mm512_cmplt_epi32_mask(x0, _mm512_set1_epi32(v.cr - v.cl - 1));
    const __mmask16 below = _mm512_cmplt_epi32_mask(y0, _mm512_set1_epi32(v.cb - v.ct - 1));
    const __m512i pixel = _mm512_set1_epi32(v.colorPixel);
    const __m512i row = _mm512_set1_epi32(v.colorRow);
    __m512i column;
    if (v.colorPixel == 3)
        column = _mm512_add_epi32(x0, _mm512_add_epi32(x0, x0));
    else if (v.colorPixel == 4)
        column = _mm512_slli_epi32(x0, 2);
    else
        column = _mm512_mullo_epi32(x0, pixel);
    const __m512i o00 = _mm512_add_epi32(_mm512_mullo_epi32(y0, row), column);
    const __m512i o10 = _mm512_mask_add_epi32(o00, right, o00, pixel);
    const __m512i o01 = _mm512_mask_add_epi32(o00, below, o00, row);
    const __m512i o11 = _mm512_mask_add_epi32(o01, right, o01, pixel);
    const __m512i offsets[4] = {o00, o10, o01, o11};
    const __m512i none = _mm512_setzero_si512();
    const __m512i bytes = _mm512_set1_epi32(0xFF);
    const __m512i word = _mm512_set1_epi32(0xFFFF);
    // The last offset from which eight bytes lie inside the image.
    const __m512i lastPair = _mm512_set1_epi32(v.colorLastWord - 4);
    __m512 values[4][S];
    if (sizeof(T) == 1 && v.colorPacked && _mm512_mask_cmpgt_epi32_mask(counting, o01, lastPair) == 0) {
        // A corner and its right neighbour in one eight-byte read from the
        // corner (the neighbour's bytes follow the corner's); at the last
        // column the corner stands for its neighbour.
        __m512i p[4]; // 00, 10, 01, 11
        __m512i after0, after1;
        GatherPairs16<1>(v.color, counting, o00, p[0], after0);
        GatherPairs16<1>(v.color, counting, o01, p[2], after1);
        if (S == 4) {
            p[1] = after0;
            p[3] = after1;
        } else {
            p[1] = _mm512_or_si512(_mm512_srli_epi32(p[0], 24), _mm512_slli_epi32(after0, 8));
            p[3] = _mm512_or_si512(_mm512_srli_epi32(p[2], 24), _mm512_slli_epi32(after1, 8));
        }
        p[1] = _mm512_mask_blend_epi32(right, p[0], p[1]);
        p[3] = _mm512_mask_blend_epi32(right, p[2], p[3]);
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n)
#pragma GCC unroll 4
            for (int c = 0; c < S; ++c)
                values[n][c] = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p[n], 8 * c), bytes));
    } else if (sizeof(T) == 2 && (S == 4 || _mm512_mask_cmpgt_epi32_mask(counting, o11, lastPair) == 0)) {
        // The samples of a 16-bit pixel in one eight-byte read (three
        // samples: where the two bytes beyond the pixel lie inside the image).
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n) {
            __m512i low, high;
            GatherPairs16<1>(v.color, counting, offsets[n], low, high);
            values[n][0] = _mm512_cvtepi32_ps(_mm512_and_si512(low, word));
            values[n][1] = _mm512_cvtepi32_ps(_mm512_srli_epi32(low, 16));
            values[n][2] = _mm512_cvtepi32_ps(_mm512_and_si512(high, word));
            if (S == 4)
                values[n][S - 1] = _mm512_cvtepi32_ps(_mm512_srli_epi32(high, 16));
        }
    } else {
        // Whether every four-byte read of three 8-bit samples starting at a
        // corner stays inside the image (the lower right corner is the farthest).
        const bool direct = sizeof(T) == 1 && S == 3 &&
                            _mm512_mask_cmpgt_epi32_mask(counting, o11, _mm512_set1_epi32(v.colorLastWord)) == 0;
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n) {
            if (sizeof(T) == 1) {
                // Three samples: the four bytes from the pixel's first one, or
                // ending with its last one.
                const __m512i p = S == 4 || direct ? _mm512_mask_i32gather_epi32(none, counting, offsets[n], v.color, 1)
                                                   : GatherEnding16(v.color, counting, offsets[n], 1);
#pragma GCC unroll 4
                for (int c = 0; c < S; ++c)
                    values[n][c] = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, 8 * c), bytes));
            } else {
                const __m512i low = _mm512_mask_i32gather_epi32(none, counting, offsets[n], v.color, 1);
                const __m512i high = _mm512_mask_i32gather_epi32(
                    none, counting, _mm512_add_epi32(offsets[n], _mm512_set1_epi32(S == 4 ? 4 : 2)), v.color, 1);
                values[n][0] = _mm512_cvtepi32_ps(_mm512_and_si512(low, word));
                values[n][1] = _mm512_cvtepi32_ps(_mm512_srli_epi32(low, 16));
                if (S == 4) {
                    values[n][2] = _mm512_cvtepi32_ps(_mm512_and_si512(high, word));
                    values[n][S - 1] = _mm512_cvtepi32_ps(_mm512_srli_epi32(high, 16));
                } else {
                    values[n][2] = _mm512_cvtepi32_ps(_mm512_srli_epi32(high, 16));
                }
            }
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < S; ++c) {
        const __m512 top = _mm512_add_ps(values[0][c], _mm512_mul_ps(_mm512_sub_ps(values[1][c], values[0][c]), fx));
        const __m512 bottom = _mm512_add_ps(values[2][c], _mm512_mul_ps(_mm512_sub_ps(values[3][c], values[2][c]), fx));
        const __m512 value = _mm512_add_ps(top, _mm512_mul_ps(_mm512_sub_ps(bottom, top), fy));
        sums[c] = _mm512_mask_add_epi32(sums[c], counting, sums[c], _mm512_cvttps_epi32(value));
    }
}

/// Where one walk direction of sixteen lanes stands.
struct Walker16 {
    __m512 px, py;
    __m512i ix, iy;
    __mmask16 alive;
};

/// One step of a walk direction of sixteen lanes (see StepAlongFlow).
template <typename T>
__attribute__((target("avx512f"), always_inline)) inline void Step16(const Walk<T>& w, const VectorWalk& v, Walker16& s,
                                                                     bool forward)
{
    // The step to the next point: the vector at the current integer position.
    __m512 vx = _mm512_set1_ps(w.constant.x);
    __m512 vy = _mm512_set1_ps(w.constant.y);
    if (v.flow) {
        const __m512i index = _mm512_add_epi32(
            _mm512_mullo_epi32(_mm512_sub_epi32(s.iy, _mm512_set1_epi32(v.ft)), _mm512_set1_epi32(v.flowRow)),
            _mm512_slli_epi32(_mm512_sub_epi32(s.ix, _mm512_set1_epi32(v.fl)), 1));
        // A vector's x and y in one eight-byte read.
        __m512i x, y;
        GatherPairs16<4>(v.flow, s.alive, index, x, y);
        vx = _mm512_castsi512_ps(x);
        vy = _mm512_castsi512_ps(y);
    }
    s.px = forward ? _mm512_add_ps(s.px, vx) : _mm512_sub_ps(s.px, vx);
    s.py = forward ? _mm512_add_ps(s.py, vy) : _mm512_sub_ps(s.py, vy);
    // Out of the int range and NaN convert to INT_MIN: outside every bound.
    s.ix = _mm512_cvttps_epi32(s.px);
    s.iy = _mm512_cvttps_epi32(s.py);
    const Rect& b = w.bounds;
    s.alive = static_cast<__mmask16>(s.alive & Within16(s.ix, b.left, b.right) & Within16(s.iy, b.top, b.bottom));
}

/// Adds the points of a walk direction's counting lanes to the sums.
template <typename T, int S>
__attribute__((target("avx512f"), always_inline)) inline void AddPoints16(const VectorWalk& v, const Walker16& s,
                                                                          __m512i* sums, __m512i& count)
{
    const __mmask16 counting = Counting16<T>(v, s.alive, s.ix, s.iy);
    if (counting != 0) {
        AddSamples16<T, S>(v, s.px, s.py, counting, sums);
        count = _mm512_mask_add_epi32(count, counting, count, _mm512_set1_epi32(1));
    }
}

/// WalkGroupAvx2 for sixteen pixels (lanes `alive`) from (x + lane, y), both
/// directions at once: a step's reads depend on the step before, so two
/// independent walks keep more reads in flight. The sums are of integers,
/// so the order in which the two directions add their points does not
/// change them.
template <typename T, int S>
__attribute__((target("avx512f"))) void WalkGroup16(const Walk<T>& w, const VectorWalk& v, int32_t x, int32_t y,
                                                    __mmask16 alive, __m512i* sums, __m512i& count)
{
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Walker16 forward;
    forward.ix = _mm512_add_epi32(_mm512_set1_epi32(x), lanes);
    forward.iy = _mm512_set1_epi32(y);
    forward.px = _mm512_cvtepi32_ps(forward.ix);
    forward.py = _mm512_cvtepi32_ps(forward.iy);
    forward.alive = alive;
    Walker16 backward = forward;
    for (int32_t k = 0;; ++k) {
        if (forward.alive != 0)
            Step16(w, v, forward, true);
        if (backward.alive != 0)
            Step16(w, v, backward, false);
        if ((forward.alive | backward.alive) == 0 || k >= w.steps)
            return;
        AddPoints16<T, S>(v, forward, sums, count);
        AddPoints16<T, S>(v, backward, sums, count);
        if (k + 1 >= w.steps)
            return;
    }
}

/// SmearGroupAvx2 for sixteen pixels.
template <typename T, int S>
__attribute__((target("avx512f"))) void SmearGroup16(const Walk<T>& w, const VectorWalk& v, int32_t x, int32_t y,
                                                     const int32_t* selected, int32_t (*sums)[16], int32_t* counts)
{
    __m512i s[S];
    for (int c = 0; c < S; ++c)
        s[c] = _mm512_loadu_si512(sums[c]);
    __m512i count = _mm512_loadu_si512(counts);
    const __mmask16 alive = _mm512_test_epi32_mask(_mm512_loadu_si512(selected), _mm512_loadu_si512(selected));
    WalkGroup16<T, S>(w, v, x, y, alive, s, count);
    for (int c = 0; c < S; ++c)
        _mm512_storeu_si512(sums[c], s[c]);
    _mm512_storeu_si512(counts, count);
}

/// Writes one pixel's mean (see the top of the header).
template <typename T>
inline void WriteMean(T* out, const T* centre, const PixelFormat& format, const int32_t* sums, int32_t count)
{
    const int32_t samples = format.samplesPerPixel;
    if (!format.hasAlpha) {
        for (int32_t c = 0; c < samples; ++c)
            out[c] = RoundedSample<T>(static_cast<double>(sums[c]) / count);
        return;
    }
    const int32_t alphaIndex = format.AlphaIndex();
    out[alphaIndex] = centre[alphaIndex];
    const int32_t alphaSum = sums[alphaIndex];
    if (alphaSum <= 0)
        return;
    const double maximum = SampleTraits<T>::kMax;
    for (int32_t c = 0; c < samples; ++c) {
        if (c != alphaIndex)
            out[c] = RoundedSample<T>(static_cast<double>(sums[c]) * maximum / alphaSum);
    }
}

/// One row of the vector loop: L pixels at a time (AVX-512: 16; AVX2: 8 G).
template <typename T, int S, int L, bool Avx512>
void SmearRowVector(const Walk<T>& w, const VectorWalk& v, Image<T>& output, int32_t y, int32_t left, int32_t right)
{
    int32_t sums[S][L];
    int32_t counts[L];
    int32_t selected[L];
    int32_t lane[S];
    for (int32_t x = left; x < right; x += L) {
        const int n = right - x < L ? right - x : L;
        for (int j = 0; j < L; ++j) {
            selected[j] = j < n && MaskAt(w, x + j, y) != 0 ? 1 : 0;
            counts[j] = 1;
            const T* centre = w.color.PixelAddress(j < n ? x + j : x, y);
            for (int c = 0; c < S; ++c)
                sums[c][j] = centre[c];
        }
        if constexpr (Avx512)
            SmearGroup16<T, S>(w, v, x, y, selected, sums, counts);
        else
            SmearGroupAvx2<T, S, L / 8>(w, v, x, y, selected, sums, counts);
        for (int j = 0; j < n; ++j) {
            if (!selected[j])
                continue;
            for (int c = 0; c < S; ++c)
                lane[c] = sums[c][j];
            WriteMean(output.PixelAddress(x + j, y), w.color.PixelAddress(x + j, y), output.format, lane, counts[j]);
        }
    }
}

/// The groups of eight pixels the AVX2 loop walks at once: four walks of
/// eight lanes keep more reads in flight than two.
constexpr int kAvx2Groups = 2;

/// The blocks the vector loop smears one after another.
constexpr int32_t kSmearBlockRows = 16;
constexpr int32_t kSmearBlockColumns = 64;

/// The rows of `rect`, every pixel smeared.
template <bool Constant, bool Wrap, int N, typename T>
KWResult SmearRows(const Walk<T>& w, Image<T>& output, const Rect& rect, AbortTester* abortTester,
                   ProgressUpdateSink* progress, double from, double to)
{
    const PixelFormat& format = output.format;
    const int32_t samples = format.samplesPerPixel;
    const int32_t rows = rect.Height();
    const bool vector = (N == 3 || N == 4) && VectorWalkFits(w, Constant, Wrap, rect);
    const bool sixteen = vector && recursive_gaussian::ChosenVectorWidth() == recursive_gaussian::VectorWidth::Avx512;
    const VectorWalk v = vector ? VectorWalkOf(w) : VectorWalk();
    int32_t sums[16];
    if (vector) {
        // Blocks of the rectangle one after another: the walks of a block
        // stay near one another, so the flow and colour they read stay in
        // the caches (row after row, walks of 100 steps and more reach rows
        // the caches no longer hold). Each pixel is smeared on its own.
        for (int32_t y0 = rect.top; y0 < rect.bottom; y0 += kSmearBlockRows) {
            const int32_t y1 = std::min(rect.bottom, y0 + kSmearBlockRows);
            if (abortTester && abortTester->IsAborted())
                return KWResult(KWResult::Cancelled);
            for (int32_t x0 = rect.left; x0 < rect.right; x0 += kSmearBlockColumns) {
                const int32_t x1 = std::min(rect.right, x0 + kSmearBlockColumns);
                for (int32_t y = y0; y < y1; ++y) {
                    if (sixteen)
                        SmearRowVector<T, N == 3 ? 3 : 4, 16, true>(w, v, output, y, x0, x1);
                    else
                        SmearRowVector<T, N == 3 ? 3 : 4, 8 * kAvx2Groups, false>(w, v, output, y, x0, x1);
                }
            }
            if (progress)
                progress->SetProgress(from + (to - from) * (y1 - rect.top) / rows);
        }
        return KWResult(KWResult::Done);
    }
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (abortTester && abortTester->IsAborted())
            return KWResult(KWResult::Cancelled);
        for (int32_t x = rect.left; x < rect.right; ++x) {
            if (MaskAt(w, x, y) == 0)
                continue;
            const T* centre = w.color.PixelAddress(x, y);
            for (int32_t c = 0; c < samples; ++c)
                sums[c] = centre[c];
            int32_t count = 1;
            // The first step reads the flow at the pixel itself: a pixel
            // outside the flow field has no walk.
            const bool walks =
                Constant || (x >= w.bounds.left && x < w.bounds.right && y >= w.bounds.top && y < w.bounds.bottom);
            if (walks) {
                WalkOneWay<Constant, Wrap, N>(w, x, y, 1.0f, samples, sums, count);
                WalkOneWay<Constant, Wrap, N>(w, x, y, -1.0f, samples, sums, count);
            }
            WriteMean(output.PixelAddress(x, y), centre, format, sums, count);
        }
        if (progress)
            progress->SetProgress(from + (to - from) * (y - rect.top + 1) / rows);
    }
    return KWResult(KWResult::Done);
}

template <bool Constant, bool Wrap, typename T>
KWResult SmearBySamples(const Walk<T>& w, Image<T>& output, const Rect& rect, AbortTester* abortTester,
                        ProgressUpdateSink* progress, double from, double to)
{
    switch (output.format.samplesPerPixel) {
    case 1:
        return SmearRows<Constant, Wrap, 1>(w, output, rect, abortTester, progress, from, to);
    case 2:
        return SmearRows<Constant, Wrap, 2>(w, output, rect, abortTester, progress, from, to);
    case 3:
        return SmearRows<Constant, Wrap, 3>(w, output, rect, abortTester, progress, from, to);
    case 4:
        return SmearRows<Constant, Wrap, 4>(w, output, rect, abortTester, progress, from, to);
    default:
        return SmearRows<Constant, Wrap, 0>(w, output, rect, abortTester, progress, from, to);
    }
}

template <typename T>
KWResult Smear(const SingleChannelImage<Vector2<float>>* flow, const Vector2<float>& constant, const Rect& walkBounds,
               const Image<T>& color, const SingleChannelImage<T>* mask, Image<T>& output, const Rect& rect,
               int32_t length, bool wrap, const Rect& wrapRect, AbortTester* abortTester, ProgressUpdateSink* progress,
               double from, double to)
{
    const PixelFormat& cf = color.format;
    const PixelFormat& of = output.format;
    if (cf.samplesPerPixel != of.samplesPerPixel || cf.hasAlpha != of.hasAlpha ||
        (of.hasAlpha && cf.AlphaIndex() != of.AlphaIndex()) || of.samplesPerPixel < 1 || of.samplesPerPixel > 16)
        return KWResult(KWResult::Failed);
    const Rect area = Rect::Intersection(Rect::Intersection(rect, output.Bounds()), color.Bounds());
    if (area.IsEmpty())
        return KWResult(KWResult::Done);
    const bool wraps = wrap && !wrapRect.IsEmpty();
    const int32_t kept = std::min(std::max(length, 0), kSmearMaxLength);
    const Walk<T> w{color,
                    mask,
                    flow,
                    constant,
                    walkBounds,
                    wrapRect,
                    color.Bounds(),
                    mask ? mask->Bounds() : Rect(),
                    std::max(1, kept / 2)};
    try {
        const bool constantSource = flow == nullptr;
        if (constantSource)
            return wraps ? SmearBySamples<true, true>(w, output, area, abortTester, progress, from, to)
                         : SmearBySamples<true, false>(w, output, area, abortTester, progress, from, to);
        return wraps ? SmearBySamples<false, true>(w, output, area, abortTester, progress, from, to)
                     : SmearBySamples<false, false>(w, output, area, abortTester, progress, from, to);
    } catch (const std::bad_alloc&) {
        return KWResult(KWResult::OutOfMemory);
    }
}

} // namespace

float WrapIntoRange(float x, int32_t low, int32_t period)
{
    if (period <= 0)
        return x;
    // An offset already inside the range (below the cap WrapCoordinate keeps
    // to) is its own remainder: no division.
    const double offset = static_cast<double>(x) - low;
    const double wrapped =
        static_cast<double>(low) + (offset >= 0.0 && offset < period - 1e-6 ? offset : WrapCoordinate(offset, period));
    const float high = static_cast<float>(static_cast<double>(low) + period);
    const float f = static_cast<float>(wrapped);
    if (f >= high)
        return std::nextafter(high, -std::numeric_limits<float>::infinity());
    return f;
}

bool StepAlongFlow(const FlowVectorSource& source, float& px, float& py, int32_t& ix, int32_t& iy, int direction,
                   const SingleChannelImage<Vector2<float>>* flow, const Rect& walkBounds, bool wrap,
                   const Rect& wrapRect)
{
    Vector2<float> v = source.constant;
    if (!source.useConstant) {
        if (!flow || !flow->Bounds().ContainsPoint(IntPoint(ix, iy)))
            return false;
        v = *flow->PixelAddress(ix, iy);
    }
    if (direction > 0) {
        px += v.x;
        py += v.y;
    } else {
        px -= v.x;
        py -= v.y;
    }
    if (wrap && !wrapRect.IsEmpty()) {
        px = WrapIntoRange(px, wrapRect.left, wrapRect.Width());
        py = WrapIntoRange(py, wrapRect.top, wrapRect.Height());
    }
    if (!TruncatedInRange(px, ix) || !TruncatedInRange(py, iy))
        return false;
    return walkBounds.ContainsPoint(IntPoint(ix, iy));
}

template <typename T>
void SampleBilinearClamped(const Image<T>& image, float x, float y, int32_t* out)
{
    const int32_t samples = image.format.samplesPerPixel;
    for (int32_t c = 0; c < samples; ++c)
        out[c] = 0;
    if (image.Bounds().IsEmpty())
        return;
    AddSamples<T, 0>(ClampedNeighbours(image, image.Bounds(), x, y), samples, out);
}

template <typename T>
void SampleBilinearWrapped(const Rect& wrapRect, const Image<T>& image, float x, float y, int32_t* out)
{
    const int32_t samples = image.format.samplesPerPixel;
    for (int32_t c = 0; c < samples; ++c)
        out[c] = 0;
    if (image.Bounds().IsEmpty() || wrapRect.IsEmpty())
        return;
    AddSamples<T, 0>(WrappedNeighbours(image, wrapRect, image.Bounds(), x, y), samples, out);
}

template <typename T>
KWResult SmearAlongFlow(const FlowVectorSource& source, const Image<T>& color, const SingleChannelImage<T>* mask,
                        const SingleChannelImage<Vector2<float>>& flow, Image<T>& output, const Rect& rect,
                        int32_t length, bool wrap, const Rect& wrapRect, AbortTester* abortTester,
                        ProgressUpdateSink* progress, double from, double to)
{
    return Smear<T>(source.useConstant ? nullptr : &flow, source.constant, flow.Bounds(), color, mask, output, rect,
                    length, wrap, wrapRect, abortTester, progress, from, to);
}

template <typename T>
KWResult SmearAlongConstant(const Vector2<float>& direction, const Image<T>& color, const SingleChannelImage<T>* mask,
                            const Rect& walkBounds, Image<T>& output, const Rect& rect, int32_t length, bool wrap,
                            const Rect& wrapRect, AbortTester* abortTester, ProgressUpdateSink* progress, double from,
                            double to)
{
    return Smear<T>(nullptr, direction, walkBounds, color, mask, output, rect, length, wrap, wrapRect, abortTester,
                    progress, from, to);
}

template void SampleBilinearClamped<unsigned char>(const Image<unsigned char>&, float, float, int32_t*);
template void SampleBilinearClamped<unsigned short>(const Image<unsigned short>&, float, float, int32_t*);
template void SampleBilinearWrapped<unsigned char>(const Rect&, const Image<unsigned char>&, float, float, int32_t*);
template void SampleBilinearWrapped<unsigned short>(const Rect&, const Image<unsigned short>&, float, float, int32_t*);
template KWResult SmearAlongFlow<unsigned char>(const FlowVectorSource&, const Image<unsigned char>&,
                                                const SingleChannelImage<unsigned char>*,
                                                const SingleChannelImage<Vector2<float>>&, Image<unsigned char>&,
                                                const Rect&, int32_t, bool, const Rect&, AbortTester*,
                                                ProgressUpdateSink*, double, double);
template KWResult SmearAlongFlow<unsigned short>(const FlowVectorSource&, const Image<unsigned short>&,
                                                 const SingleChannelImage<unsigned short>*,
                                                 const SingleChannelImage<Vector2<float>>&, Image<unsigned short>&,
                                                 const Rect&, int32_t, bool, const Rect&, AbortTester*,
                                                 ProgressUpdateSink*, double, double);
template KWResult SmearAlongConstant<unsigned char>(const Vector2<float>&, const Image<unsigned char>&,
                                                    const SingleChannelImage<unsigned char>*, const Rect&,
                                                    Image<unsigned char>&, const Rect&, int32_t, bool, const Rect&,
                                                    AbortTester*, ProgressUpdateSink*, double, double);
template KWResult SmearAlongConstant<unsigned short>(const Vector2<float>&, const Image<unsigned short>&,
                                                     const SingleChannelImage<unsigned short>*, const Rect&,
                                                     Image<unsigned short>&, const Rect&, int32_t, bool, const Rect&,
                                                     AbortTester*, ProgressUpdateSink*, double, double);

} // namespace didora
