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

template <typename T>
inline Bilinear<T> WrappedNeighbours(const Image<T>& image, const Rect& wrapRect, const Rect& r, float x, float y)
{
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    int32_t x0 = static_cast<int32_t>(fx0);
    int32_t y0 = static_cast<int32_t>(fy0);
    int32_t x1 = wrapRect.left + PositiveModulo(x0 + 1 - wrapRect.left, wrapRect.Width());
    int32_t y1 = wrapRect.top + PositiveModulo(y0 + 1 - wrapRect.top, wrapRect.Height());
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
// output is the same to the bit. Gathers read only inside the images: sample
// points are clamped into the colour image before their offsets are formed,
// lanes whose walk has ended read offset 0 of the mask and nothing of the flow.

/// What the vector walk reads, in bytes and element offsets from the images'
/// first pixels. Offsets fit 32 bits (VectorWalkFits).
struct VectorWalk {
    const uint8_t* color = nullptr;
    int32_t colorRow = 0; ///< bytes
    int32_t colorPixel = 0;
    int32_t cl = 0, ct = 0, cr = 0, cb = 0; ///< colour bounds
    const float* flow = nullptr;            ///< null: the constant vector
    int32_t flowRow = 0;                    ///< floats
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

// The walk over a group of pixels is written once over the lanes of a vector
// width: Lanes8 (AVX2, a lane mask is a vector of 0 and -1) and Lanes16
// (AVX-512, a lane mask is a mask register). The generic bodies carry no
// target of their own and are only ever inlined (flatten) into the entry
// points SmearGroupAvx2 and SmearGroup16, which carry it: vectors never cross
// a call, so the ABI note about vector arguments does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#pragma GCC push_options
#pragma GCC target("avx2")
struct Lanes8 {
    static constexpr int kCount = 8;
    using F = __m256;
    using I = __m256i;
    using M = __m256i;

    static I SetI(int32_t v) { return _mm256_set1_epi32(v); }
    static F SetF(float v) { return _mm256_set1_ps(v); }
    static I Index() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    static I SubI(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I MulI(I a, I b) { return _mm256_mullo_epi32(a, b); }
    static I MinI(I a, I b) { return _mm256_min_epi32(a, b); }
    static I MaxI(I a, I b) { return _mm256_max_epi32(a, b); }
    static I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    static I ShiftLeft(I a, int n) { return _mm256_slli_epi32(a, n); }
    static I ShiftRight(I a, int n) { return _mm256_srli_epi32(a, n); }
    static I ShiftRightBy(I a, I n) { return _mm256_srlv_epi32(a, n); }
    static F AddF(F a, F b) { return _mm256_add_ps(a, b); }
    static F SubF(F a, F b) { return _mm256_sub_ps(a, b); }
    static F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
    static F MinF(F a, F b) { return _mm256_min_ps(a, b); }
    static F MaxF(F a, F b) { return _mm256_max_ps(a, b); }
    static F Floor(F a) { return _mm256_floor_ps(a); }
    static F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
    /// Toward zero; out of the int range and NaN give INT_MIN.
    static I Truncated(F a) { return _mm256_cvttps_epi32(a); }

    /// Lanes with low <= v < high (signed).
    static M Within(I v, int32_t low, int32_t high)
    {
        return _mm256_and_si256(_mm256_cmpgt_epi32(v, _mm256_set1_epi32(low - 1)),
                                _mm256_cmpgt_epi32(_mm256_set1_epi32(high), v));
    }
    static M Greater(I a, int32_t b) { return _mm256_cmpgt_epi32(a, _mm256_set1_epi32(b)); }
    static M Both(M a, M b) { return _mm256_and_si256(a, b); }
    static bool None(M m) { return _mm256_testz_si256(m, m); }
    /// `a` in the lanes of `in`, `b` in the others.
    static I Choose(M in, I a, I b) { return _mm256_blendv_epi8(b, a, in); }
    /// `sums` plus `value` in the lanes of `m`.
    static I AddIn(I sums, M m, I value) { return _mm256_add_epi32(sums, _mm256_and_si256(value, m)); }
    /// `count` plus one in the lanes of `m`.
    static I CountIn(I count, M m) { return _mm256_sub_epi32(count, m); }
    /// Offsets every lane may read at: those outside `m` become 0.
    static I Safe(I offset, M m) { return _mm256_and_si256(offset, m); }
    /// Four bytes at every lane's byte offset: every lane reads, so every
    /// offset must be valid.
    static I Gather(const uint8_t* base, M, I offset)
    {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
    }
    /// The floats at `index` in the lanes of `m`, 0 in the others.
    static F GatherFloats(const float* base, M m, I index)
    {
        return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, _mm256_and_si256(index, m), _mm256_castsi256_ps(m),
                                        4);
    }
    static I Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const I*>(p)); }
    static void Store(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<I*>(p), v); }
    /// The lanes whose value (0 or 1) is 1.
    static M Ones(I v) { return _mm256_sub_epi32(_mm256_setzero_si256(), v); }
};
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
struct Lanes16 {
    static constexpr int kCount = 16;
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;

    static I SetI(int32_t v) { return _mm512_set1_epi32(v); }
    static F SetF(float v) { return _mm512_set1_ps(v); }
    static I Index() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static I AddI(I a, I b) { return _mm512_add_epi32(a, b); }
    static I SubI(I a, I b) { return _mm512_sub_epi32(a, b); }
    static I MulI(I a, I b) { return _mm512_mullo_epi32(a, b); }
    static I MinI(I a, I b) { return _mm512_min_epi32(a, b); }
    static I MaxI(I a, I b) { return _mm512_max_epi32(a, b); }
    static I AndI(I a, I b) { return _mm512_and_si512(a, b); }
    static I ShiftLeft(I a, int n) { return _mm512_slli_epi32(a, n); }
    static I ShiftRight(I a, int n) { return _mm512_srli_epi32(a, n); }
    static I ShiftRightBy(I a, I n) { return _mm512_srlv_epi32(a, n); }
    static F AddF(F a, F b) { return _mm512_add_ps(a, b); }
    static F SubF(F a, F b) { return _mm512_sub_ps(a, b); }
    static F MulF(F a, F b) { return _mm512_mul_ps(a, b); }
    static F MinF(F a, F b) { return _mm512_min_ps(a, b); }
    static F MaxF(F a, F b) { return _mm512_max_ps(a, b); }
    static F Floor(F a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static F ToFloat(I a) { return _mm512_cvtepi32_ps(a); }
    static I Truncated(F a) { return _mm512_cvttps_epi32(a); }

    static M Within(I v, int32_t low, int32_t high)
    {
        return static_cast<M>(_mm512_cmpge_epi32_mask(v, _mm512_set1_epi32(low)) &
                              _mm512_cmplt_epi32_mask(v, _mm512_set1_epi32(high)));
    }
    static M Greater(I a, int32_t b) { return _mm512_cmpgt_epi32_mask(a, _mm512_set1_epi32(b)); }
    static M Both(M a, M b) { return static_cast<M>(a & b); }
    static bool None(M m) { return m == 0; }
    static I Choose(M in, I a, I b) { return _mm512_mask_blend_epi32(in, b, a); }
    static I AddIn(I sums, M m, I value) { return _mm512_mask_add_epi32(sums, m, sums, value); }
    static I CountIn(I count, M m) { return _mm512_mask_add_epi32(count, m, count, _mm512_set1_epi32(1)); }
    /// Lanes outside a gather's mask read nothing: offsets stay as they are.
    static I Safe(I offset, M) { return offset; }
    /// Four bytes at the byte offsets of the lanes of `m`, 0 in the others.
    static I Gather(const uint8_t* base, M m, I offset)
    {
        return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m, offset, base, 1);
    }
    static F GatherFloats(const float* base, M m, I index)
    {
        return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, index, base, 4);
    }
    static I Load(const int32_t* p) { return _mm512_loadu_si512(p); }
    static void Store(int32_t* p, I v) { _mm512_storeu_si512(p, v); }
    static M Ones(I v) { return _mm512_test_epi32_mask(v, v); }
};
#pragma GCC pop_options

/// Four bytes (or two 16-bit samples) ending at byte `end` of every lane's
/// offset, shifted down so the wanted sample is in the low bits: reads start
/// at max(offset - back, 0) and never before the first byte. Lanes outside
/// `read` need not read (Gather).
template <typename L>
inline typename L::I GatherEnding(const uint8_t* base, const typename L::M& read, const typename L::I& offset,
                                  int32_t back)
{
    using I = typename L::I;
    const I start = L::MaxI(L::SubI(offset, L::SetI(back)), L::SetI(0));
    const I shift = L::ShiftLeft(L::SubI(offset, start), 3);
    return L::ShiftRightBy(L::Gather(base, read, start), shift);
}

/// The mask's counting lanes among `alive` at integer positions (ix, iy).
template <typename L, typename T>
inline typename L::M Counting(const VectorWalk& v, const typename L::M& alive, const typename L::I& ix,
                              const typename L::I& iy)
{
    using I = typename L::I;
    using M = typename L::M;
    if (!v.mask)
        return alive;
    const M in = L::Both(L::Within(ix, v.ml, v.mr), L::Within(iy, v.mt, v.mb));
    const I offset = L::AddI(L::MulI(L::SubI(iy, L::SetI(v.mt)), L::SetI(v.maskRow)),
                             L::ShiftLeft(L::SubI(ix, L::SetI(v.ml)), sizeof(T) == 1 ? 0 : 1));
    // Lanes outside the mask read offset 0 or nothing, and take the outside value.
    const int32_t back = sizeof(T) == 1 ? 3 : 2;
    I m = L::AndI(GatherEnding<L>(v.mask, L::Both(in, alive), L::Safe(offset, in), back),
                  L::SetI(sizeof(T) == 1 ? 0xFF : 0xFFFF));
    m = L::Choose(in, m, L::SetI(v.outside));
    return L::Both(alive, L::Greater(m, sizeof(T) == 1 ? 127 : 16384));
}

/// Adds the bilinear samples at (px, py) of the counting lanes to the sums.
template <typename L, typename T, int S>
inline void AddSamplesVector(const VectorWalk& v, const typename L::F& px, const typename L::F& py,
                             const typename L::M& counting, typename L::I* sums)
{
    using F = typename L::F;
    using I = typename L::I;
    const F x = L::MinF(L::MaxF(px, L::SetF(static_cast<float>(v.cl))), L::SetF(static_cast<float>(v.cr) - 0.01f));
    const F y = L::MinF(L::MaxF(py, L::SetF(static_cast<float>(v.ct))), L::SetF(static_cast<float>(v.cb) - 0.01f));
    const F fx0 = L::Floor(x);
    const F fy0 = L::Floor(y);
    const F fx = L::SubF(x, fx0);
    const F fy = L::SubF(y, fy0);
    const I x0 = L::SubI(L::Truncated(fx0), L::SetI(v.cl));
    const I y0 = L::SubI(L::Truncated(fy0), L::SetI(v.ct));
    const I x1 = L::MinI(L::AddI(x0, L::SetI(1)), L::SetI(v.cr - v.cl - 1));
    const I y1 = L::MinI(L::AddI(y0, L::SetI(1)), L::SetI(v.cb - v.ct - 1));
    const I pixel = L::SetI(v.colorPixel);
    const I row = L::SetI(v.colorRow);
    const I r0 = L::MulI(y0, row);
    const I r1 = L::MulI(y1, row);
    const I c0 = L::MulI(x0, pixel);
    const I c1 = L::MulI(x1, pixel);
    // Clamped into the colour image: every lane's offsets are valid.
    const I offsets[4] = {L::AddI(r0, c0), L::AddI(r0, c1), L::AddI(r1, c0), L::AddI(r1, c1)}; // 00, 10, 01, 11
    F values[4][S];
    for (int n = 0; n < 4; ++n) {
        if (sizeof(T) == 1) {
            // Three samples: the four bytes ending with the pixel's last one.
            const I p =
                S == 4 ? L::Gather(v.color, counting, offsets[n]) : GatherEnding<L>(v.color, counting, offsets[n], 1);
            for (int c = 0; c < S; ++c)
                values[n][c] = L::ToFloat(L::AndI(L::ShiftRight(p, 8 * c), L::SetI(0xFF)));
        } else {
            const I low = L::Gather(v.color, counting, offsets[n]);
            const I high = L::Gather(v.color, counting, L::AddI(offsets[n], L::SetI(S == 4 ? 4 : 2)));
            const I word = L::SetI(0xFFFF);
            values[n][0] = L::ToFloat(L::AndI(low, word));
            values[n][1] = L::ToFloat(L::ShiftRight(low, 16));
            if (S == 4) {
                values[n][2] = L::ToFloat(L::AndI(high, word));
                values[n][3] = L::ToFloat(L::ShiftRight(high, 16));
            } else {
                values[n][2] = L::ToFloat(L::ShiftRight(high, 16));
            }
        }
    }
    for (int c = 0; c < S; ++c) {
        const F top = L::AddF(values[0][c], L::MulF(L::SubF(values[1][c], values[0][c]), fx));
        const F bottom = L::AddF(values[2][c], L::MulF(L::SubF(values[3][c], values[2][c]), fx));
        const F value = L::AddF(top, L::MulF(L::SubF(bottom, top), fy));
        sums[c] = L::AddIn(sums[c], counting, L::Truncated(value));
    }
}

/// One walk direction of a group of pixels (lanes `selected`) from (x + lane, y).
template <typename L, typename T, int S>
inline void WalkGroup(const Walk<T>& w, const VectorWalk& v, int32_t x, int32_t y, const typename L::M& selected,
                      bool forward, typename L::I* sums, typename L::I& count)
{
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;
    M alive = selected;
    I ix = L::AddI(L::SetI(x), L::Index());
    I iy = L::SetI(y);
    F px = L::ToFloat(ix);
    F py = L::ToFloat(iy);
    const F cx = L::SetF(w.constant.x);
    const F cy = L::SetF(w.constant.y);
    const Rect& b = w.bounds;
    for (int32_t k = 0;; ++k) {
        // The step to the next point: the vector at the current integer position.
        F vx = cx;
        F vy = cy;
        if (v.flow) {
            const I index = L::AddI(L::MulI(L::SubI(iy, L::SetI(v.ft)), L::SetI(v.flowRow)),
                                    L::ShiftLeft(L::SubI(ix, L::SetI(v.fl)), 1));
            vx = L::GatherFloats(v.flow, alive, index);
            vy = L::GatherFloats(v.flow + 1, alive, index);
        }
        px = forward ? L::AddF(px, vx) : L::SubF(px, vx);
        py = forward ? L::AddF(py, vy) : L::SubF(py, vy);
        // Out of the int range and NaN convert to INT_MIN: outside every bound.
        ix = L::Truncated(px);
        iy = L::Truncated(py);
        alive = L::Both(alive, L::Both(L::Within(ix, b.left, b.right), L::Within(iy, b.top, b.bottom)));
        if (L::None(alive) || k >= w.steps)
            return;
        const M counting = Counting<L, T>(v, alive, ix, iy);
        if (!L::None(counting)) {
            AddSamplesVector<L, T, S>(v, px, py, counting, sums);
            count = L::CountIn(count, counting);
        }
        if (k + 1 >= w.steps)
            return;
    }
}

/// Sums and counts of a group of pixels (x + lane, y); lanes with `selected`
/// 0 are left out.
template <typename L, typename T, int S>
inline void SmearGroup(const Walk<T>& w, const VectorWalk& v, int32_t x, int32_t y, const int32_t* selected,
                       int32_t (*sums)[L::kCount], int32_t* counts)
{
    typename L::I s[S];
    for (int c = 0; c < S; ++c)
        s[c] = L::Load(sums[c]);
    typename L::I count = L::Load(counts);
    const typename L::M alive = L::Ones(L::Load(selected));
    WalkGroup<L, T, S>(w, v, x, y, alive, true, s, count);
    WalkGroup<L, T, S>(w, v, x, y, alive, false, s, count);
    for (int c = 0; c < S; ++c)
        L::Store(sums[c], s[c]);
    L::Store(counts, count);
}

/// SmearGroup over eight lanes of AVX2.
template <typename T, int S>
__attribute__((target("avx2"), flatten)) void SmearGroupAvx2(const Walk<T>& w, const VectorWalk& v, int32_t x,
                                                             int32_t y, const int32_t* selected, int32_t (*sums)[8],
                                                             int32_t* counts)
{
    SmearGroup<Lanes8, T, S>(w, v, x, y, selected, sums, counts);
}

/// SmearGroup over sixteen lanes of AVX-512.
template <typename T, int S>
__attribute__((target("avx512f"), flatten)) void SmearGroup16(const Walk<T>& w, const VectorWalk& v, int32_t x,
                                                              int32_t y, const int32_t* selected, int32_t (*sums)[16],
                                                              int32_t* counts)
{
    SmearGroup<Lanes16, T, S>(w, v, x, y, selected, sums, counts);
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

/// One row of the vector loop: L (8 or 16) pixels at a time.
template <typename T, int S, int L>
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
        if constexpr (L == 16)
            SmearGroup16<T, S>(w, v, x, y, selected, sums, counts);
        else
            SmearGroupAvx2<T, S>(w, v, x, y, selected, sums, counts);
        for (int j = 0; j < n; ++j) {
            if (!selected[j])
                continue;
            for (int c = 0; c < S; ++c)
                lane[c] = sums[c][j];
            WriteMean(output.PixelAddress(x + j, y), w.color.PixelAddress(x + j, y), output.format, lane, counts[j]);
        }
    }
}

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
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (abortTester && abortTester->IsAborted())
            return KWResult(KWResult::Cancelled);
        if (sixteen) {
            SmearRowVector<T, N == 3 ? 3 : 4, 16>(w, v, output, y, rect.left, rect.right);
        } else if (vector) {
            SmearRowVector<T, N == 3 ? 3 : 4, 8>(w, v, output, y, rect.left, rect.right);
        } else {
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
    const double wrapped = static_cast<double>(low) + WrapCoordinate(static_cast<double>(x) - low, period);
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
