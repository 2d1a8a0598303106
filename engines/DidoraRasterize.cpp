#include "engines/DidoraRasterize.h"

#include "engines/AlphaQuotient.h"
#include "engines/RasterWalk.h"
#include "image/core/CompositeOverTable.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace didora {
namespace DidoraRasterize {

namespace {

constexpr double kTinyLength = 1e-10;

/// The integer box of a polygon: the vertices' bounding box grown by `grow`,
/// every side taken up to an integer with ceil.
Rect PolygonBox(const PolygonEdgeList& polygon, double grow)
{
    DoubleRect r;
    bool first = true;
    for (const PolygonEdge& e : polygon) {
        const DoublePoint v = e.StartPoint();
        if (first) {
            r = DoubleRect(v.x, v.y, v.x, v.y);
            first = false;
        } else {
            r.left = std::min(r.left, v.x);
            r.top = std::min(r.top, v.y);
            r.right = std::max(r.right, v.x);
            r.bottom = std::max(r.bottom, v.y);
        }
    }
    r.Inflate(grow);
    return Rect(CeilToInt(r.left), CeilToInt(r.top), CeilToInt(r.right), CeilToInt(r.bottom));
}

/// One quad's four edge lines. A pixel lies between the cross edges when
/// s(l1) >= 0 and s(l3) > 0; its depth inside the band is min(s(l4), s(l2)).
struct QuadLines {
    ParametricLine l1, l2, l3, l4;

    bool BetweenCrossEdges(const DoublePoint& p) const
    {
        return l1.SignedDistance(p) >= 0.0 && l3.SignedDistance(p) > 0.0;
    }
    double Depth(const DoublePoint& p) const { return std::min(l4.SignedDistance(p), l2.SignedDistance(p)); }
};

/// The walk of FillQuadStrip over one quad (corners relative to `origin`).
raster::Walk QuadWalk(const DoublePoint& a, const DoublePoint& b, const DoublePoint& c, const DoublePoint& d,
                      const Rect& bounds, bool tileable, const Rect& tile, const IntPoint& origin)
{
    const Rect local = QuadBoundingRect(a, b, c, d);
    const Rect quadBox(SaturatingToInt(static_cast<double>(local.left) + origin.x),
                       SaturatingToInt(static_cast<double>(local.top) + origin.y),
                       SaturatingToInt(static_cast<double>(local.right) + origin.x),
                       SaturatingToInt(static_cast<double>(local.bottom) + origin.y));
    return raster::Walk(quadBox, bounds, tileable, tile);
}

} // namespace

bool QuadLandsIn(const DoublePoint& previousLeft, const DoublePoint& previousRight, const DoublePoint& left,
                 const DoublePoint& right, const Rect& bounds, bool tileable, const Rect& tile, const IntPoint& origin)
{
    return !QuadWalk(previousLeft, previousRight, left, right, bounds, tileable, tile, origin).IsEmpty();
}

namespace {

/// A perturber's values along the rows of a scan, made a piece of a row at
/// a time (`make(x0, y, n, out)`, the values of pixels x0 .. x0 + n - 1 of
/// row y) as the scan, row by row and left to right, reaches them.
template <typename Value, typename Make>
class RowValues {
public:
    explicit RowValues(Make make) : m_make(make) {}

    /// The value at the scanned pixel (x, y); `rowEnd` is where the scan of
    /// the row ends.
    const Value& At(int32_t x, int32_t y, int32_t rowEnd)
    {
        if (!m_have || y != m_y || x < m_x0 || x - m_x0 >= m_count) {
            m_have = true;
            m_y = y;
            m_x0 = x;
            m_count = static_cast<int32_t>(std::min<int64_t>(kPiece, static_cast<int64_t>(rowEnd) - x));
            m_make(x, y, m_count, m_values);
        }
        return m_values[x - m_x0];
    }

private:
    static constexpr int32_t kPiece = 256;
    Make m_make;
    bool m_have = false;
    int32_t m_y = 0;
    int32_t m_x0 = 0;
    int32_t m_count = 0;
    Value m_values[kPiece];
};

/// RowValues of a perturber's pushes.
auto RowOffsetsOf(IPerturb& perturber)
{
    const auto make = [&perturber](int32_t x0, int32_t y, int32_t n, double* out) {
        perturber.OffsetsAlongRow(x0, y, n, out);
    };
    return RowValues<double, decltype(make)>(make);
}

/// RowValues of a perturber's displacements.
auto RowDisplacementsOf(IPerturb2D& perturber)
{
    const auto make = [&perturber](int32_t x0, int32_t y, int32_t n, Vector2<double>* out) {
        perturber.DisplacementsAlongRow(x0, y, n, out);
    };
    return RowValues<Vector2<double>, decltype(make)>(make);
}

} // namespace

void IDrawPixel::FillPerturbedDisc(const Rect& clip, const DoublePoint& center, double radius, IPerturb& perturber,
                                   double softness, bool tileable, const Rect& tile)
{
    const double reach = radius + perturber.MaxOffset();
    const Rect box(CeilToInt(center.x - reach), CeilToInt(center.y - reach), CeilToInt(center.x + reach),
                   CeilToInt(center.y + reach));
    const raster::Walk walk(box, clip, tileable, tile);
    auto offsets = RowOffsetsOf(perturber);
    const int32_t rowEnd = walk.Box().right;
    walk.ForEachTarget([&](int32_t x, int32_t y, const IntPoint& target) {
        const double o = offsets.At(x, y, rowEnd);
        const double dx = x - center.x;
        const double dy = y - center.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < radius + o)
            DrawPixel(target, raster::SoftCoverage(radius + o - d, softness));
    });
}

void IDrawPixel::FillPerturbedPolygon(const Rect& clip, const PolygonEdgeList& polygon, IPerturb& perturber,
                                      double softness, bool tileable, const Rect& tile)
{
    if (polygon.size() < 3)
        return;
    const raster::Walk walk(PolygonBox(polygon, perturber.MaxOffset()), clip, tileable, tile);
    if (walk.IsEmpty())
        return;
    const Rect& b = walk.Box();

    // Each edge's NormalDistance, carried from pixel to pixel: one addition
    // per pixel and one per row instead of evaluating the line equations.
    struct Running {
        double value, perPixel, perRow;
    };
    std::vector<Running> running;
    running.reserve(polygon.size());
    const DoublePoint topLeft(b.left, b.top);
    for (const PolygonEdge& e : polygon) {
        const Vector2<double>& dir = e.line.direction;
        running.push_back({e.line.NormalDistance(topLeft), -dir.y,
                           static_cast<double>(static_cast<int64_t>(b.left) - b.right) * -dir.y + dir.x});
    }

    IntPoint target;
    auto offsets = RowOffsetsOf(perturber);
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x) {
            if (walk.Target(x, y, target)) {
                double m = running[0].value;
                for (size_t i = 1; i < running.size(); ++i)
                    m = std::min(m, running[i].value);
                const double o = offsets.At(x, y, b.right);
                if (m + o > 0.0)
                    DrawPixel(target, raster::SoftCoverage(m + o, softness));
            }
            for (Running& r : running)
                r.value += r.perPixel;
        }
        for (Running& r : running)
            r.value += r.perRow;
    }
}

void IDrawPixel::FillDisplacedPolygon(const Rect& clip, const PolygonEdgeList& polygon, IPerturb2D& perturber,
                                      double softness, bool tileable, const Rect& tile)
{
    if (polygon.size() < 3)
        return;
    const raster::Walk walk(PolygonBox(polygon, perturber.MaxDisplacement()), clip, tileable, tile);
    auto displacements = RowDisplacementsOf(perturber);
    const int32_t rowEnd = walk.Box().right;
    walk.ForEachTarget([&](int32_t x, int32_t y, const IntPoint& target) {
        const Vector2<double> d = displacements.At(x, y, rowEnd);
        const DoublePoint q(x + d.x, y + d.y);
        double m = 100.0;
        for (const PolygonEdge& e : polygon)
            m = std::min(m, e.line.NormalDistance(q));
        if (m > 0.0)
            DrawPixel(target, raster::SoftCoverage(m, softness));
    });
}

template <typename T>
void IDrawPixel::FillQuadStrip(const Rect& clip, const std::vector<StripVertex<T>>& vertices, double softness,
                               bool tileable, const Rect& tile)
{
    if (vertices.size() < 2)
        return;
    IntPoint target;
    for (size_t i = 1; i < vertices.size(); ++i) {
        const StripVertex<T>& previous = vertices[i - 1];
        const StripVertex<T>& current = vertices[i];
        const DoublePoint a = previous.left;
        DoublePoint b = previous.right;
        DoublePoint c = current.right;
        DoublePoint d = current.left;
        if (tileable) {
            // A quad that crosses the tile seam stays whole.
            b = NearestTorusCopy(tile, a, b);
            c = NearestTorusCopy(tile, a, c);
            d = NearestTorusCopy(tile, a, d);
        }
        const QuadLines lines{ParametricLine::FromPoints(a, b), ParametricLine::FromPoints(b, c),
                              ParametricLine::FromPoints(c, d), ParametricLine::FromPoints(d, a)};
        const raster::Walk walk(QuadBoundingRect(a, b, d, c), clip, tileable, tile);
        if (walk.IsEmpty())
            continue;
        const Rect& box = walk.Box();
        for (int32_t y = box.top; y < box.bottom; ++y) {
            for (int32_t x = box.left; x < box.right; ++x) {
                const DoublePoint p(x, y);
                if (!lines.BetweenCrossEdges(p) || !walk.Target(x, y, target))
                    continue;
                const double depth = lines.Depth(p);
                double coverage = 0.0;
                if (depth > 0.0)
                    coverage = raster::SoftCoverage(depth, softness);
                DrawPixel(target, coverage);
            }
        }
    }
}

template void IDrawPixel::FillQuadStrip<unsigned char>(const Rect&, const std::vector<StripVertex<unsigned char>>&,
                                                       double, bool, const Rect&);
template void IDrawPixel::FillQuadStrip<unsigned short>(const Rect&,
                                                        const std::vector<StripVertex<unsigned short>>&, double,
                                                        bool, const Rect&);

void IDrawPixel::DrawThickPolyline(const Rect& clip, const std::vector<PolylineVertex>& vertices, double softness,
                                   bool tileable, const Rect& tile)
{
    if (vertices.size() < 2)
        return;
    NullPerturber none;
    FillPerturbedDisc(clip, vertices.front().center, vertices.front().radius, none, softness, tileable, tile);

    const Pixel<unsigned char> noColor(PixelFormat(ColorModelUnspecified, 0, false));
    std::vector<StripVertex<unsigned char>> strip;
    strip.reserve(vertices.size());
    const size_t last = vertices.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const DoublePoint& later = vertices[i == last ? last : i + 1].center;
        const DoublePoint& earlier = vertices[i == 0 ? 0 : i - 1].center;
        DoublePoint d(later.x - earlier.x, later.y - earlier.y);
        if (tileable)
            d = tile.TorusDelta(later, earlier);
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        DoublePoint n(1.0, 0.0);
        if (length >= kTinyLength)
            n = DoublePoint(d.y / length, -d.x / length);
        const PolylineVertex& v = vertices[i];
        strip.emplace_back(DoublePoint(v.center.x + v.radius * n.x, v.center.y + v.radius * n.y),
                           DoublePoint(v.center.x - v.radius * n.x, v.center.y - v.radius * n.y), noColor);
    }
    FillQuadStrip(clip, strip, softness, tileable, tile);

    FillPerturbedDisc(clip, vertices.back().center, vertices.back().radius, none, softness, tileable, tile);
}

namespace {

/// A quad as the strip fill tests it: pixel (x, y) lies at px = x - originX,
/// py = y - originY, and edge k's signed distance there is (px - ox[k]) *
/// dy[k] - (py - oy[k]) * dx[k], the products SignedDistance forms. Edges 0
/// and 1 are the cross edges (the first tested >= 0, the second > 0), 2 and 3
/// the sides (l4, l2), whose smaller distance is the depth m.
struct QuadEdges {
    double originX;
    double originY;
    double ox[4];
    double oy[4];
    double dx[4];
    double dy[4];
};

/// The strip's 8-bit composite, lane by lane, of the colours `top0..2` with
/// the alphas `topAlpha` over the pixels `bottom` (colour samples first, alpha
/// in the high byte): c = b (255 - a) / 255 (the quotient by 255 as a
/// multiplication and a shift, exact up to 255 * 255), A = c + a, colour =
/// (c bottom + a top) / A; A = 0 leaves the pixel as it is. Needs AVX2.
__attribute__((target("avx2"))) inline __m256i CompositeLanes(__m256i bottom, __m256i topAlpha, __m256i top0,
                                                              __m256i top1, __m256i top2)
{
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256i full = _mm256_set1_epi32(255);
    const __m256i c = _mm256_srli_epi32(
        _mm256_mullo_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(bottom, 24), _mm256_sub_epi32(full, topAlpha)),
                           _mm256_set1_epi32(32897)),
        23);
    const __m256i resultAlpha = _mm256_add_epi32(c, topAlpha);
    const __m256 reciprocal = raster::ReciprocalOfAlpha(resultAlpha);
    const __m256i b0 = _mm256_and_si256(bottom, byteMask);
    const __m256i b1 = _mm256_and_si256(_mm256_srli_epi32(bottom, 8), byteMask);
    const __m256i b2 = _mm256_and_si256(_mm256_srli_epi32(bottom, 16), byteMask);
    const __m256i q0 = raster::QuotientByAlpha(
        _mm256_add_epi32(_mm256_mullo_epi32(c, b0), _mm256_mullo_epi32(top0, topAlpha)), reciprocal);
    const __m256i q1 = raster::QuotientByAlpha(
        _mm256_add_epi32(_mm256_mullo_epi32(c, b1), _mm256_mullo_epi32(top1, topAlpha)), reciprocal);
    const __m256i q2 = raster::QuotientByAlpha(
        _mm256_add_epi32(_mm256_mullo_epi32(c, b2), _mm256_mullo_epi32(top2, topAlpha)), reciprocal);
    const __m256i result =
        _mm256_or_si256(_mm256_or_si256(q0, _mm256_slli_epi32(q1, 8)),
                        _mm256_or_si256(_mm256_slli_epi32(q2, 16), _mm256_slli_epi32(resultAlpha, 24)));
    return _mm256_blendv_epi8(result, bottom, _mm256_cmpeq_epi32(resultAlpha, _mm256_setzero_si256()));
}

/// CompositeLanes over the four pixels at `at` whose lanes `drawn` marks
/// (each colour sample in every lane). With `whole` the four pixels are read
/// and written whole (those not drawn get their own value back), else only
/// the drawn ones. Needs AVX2.
__attribute__((target("avx2"))) inline void CompositeFour(int* at, bool whole, __m128i topAlpha, __m128i drawn,
                                                          __m128i top0, __m128i top1, __m128i top2)
{
    const __m128i bottom =
        whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)) : _mm_maskload_epi32(at, drawn);
    const __m128i result = _mm256_castsi256_si128(
        CompositeLanes(_mm256_zextsi128_si256(bottom), _mm256_zextsi128_si256(topAlpha), _mm256_zextsi128_si256(top0),
                       _mm256_zextsi128_si256(top1), _mm256_zextsi128_si256(top2)));
    if (whole)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_blendv_epi8(bottom, result, drawn));
    else
        _mm_maskstore_epi32(at, drawn, result);
}

/// Draws a quad into an 8-bit image of four samples per pixel (colour first,
/// alpha last), four pixels of a row at a time: in each row of `box` the
/// pixels the row loop of FillStrip draws, with its tests, its weight and its
/// composite (8-bit "over" with the bottom weight b (255 - a) / 255),
/// operation for operation. `pixels` is the image's pixel at the box's
/// top-left corner, `rowStep` the bytes from a row to the next; `softness`
/// is positive and finite; `top` the quad's three colour samples. Columns
/// below `imageRight` belong to the image, which no other thread touches
/// meanwhile: four pixels within them are read and written whole (those not
/// drawn get their own value back), so that a quad reading what the quad
/// before it wrote takes it from the store (masked loads and stores do not
/// forward to each other). With a `record` (Record), each row's pixels and
/// their alphas go into it. Needs AVX2.
template <bool Record>
__attribute__((target("avx2"))) inline void
DrawQuadFourAtATime(const QuadEdges& e, const Rect& box, uint8_t* pixels, int64_t rowStep, int32_t imageRight,
                    double softness, int32_t vertexAlpha, const uint8_t* top, StripRecord<uint8_t>* record)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d originX = _mm256_set1_pd(e.originX);
    const __m256d ox0 = _mm256_set1_pd(e.ox[0]), ox1 = _mm256_set1_pd(e.ox[1]);
    const __m256d ox2 = _mm256_set1_pd(e.ox[2]), ox3 = _mm256_set1_pd(e.ox[3]);
    const __m256d dy0 = _mm256_set1_pd(e.dy[0]), dy1 = _mm256_set1_pd(e.dy[1]);
    const __m256d dy2 = _mm256_set1_pd(e.dy[2]), dy3 = _mm256_set1_pd(e.dy[3]);
    const __m256d soft = _mm256_set1_pd(softness);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d maxAlpha = _mm256_set1_pd(255.0);
    const __m256d alphaScale = _mm256_set1_pd(static_cast<double>(vertexAlpha));
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    const __m128i top0 = _mm_set1_epi32(top[0]);
    const __m128i top1 = _mm_set1_epi32(top[1]);
    const __m128i top2 = _mm_set1_epi32(top[2]);
    for (int32_t y = box.top; y < box.bottom; ++y, pixels += rowStep) {
        const double py = static_cast<double>(y) - e.originY;
        const __m256d r0 = _mm256_set1_pd((py - e.oy[0]) * e.dx[0]);
        const __m256d r1 = _mm256_set1_pd((py - e.oy[1]) * e.dx[1]);
        const __m256d r2 = _mm256_set1_pd((py - e.oy[2]) * e.dx[2]);
        const __m256d r3 = _mm256_set1_pd((py - e.oy[3]) * e.dx[3]);
        bool inRun = false;
        uint8_t* row = pixels;
        for (int32_t x = box.left; x < box.right; x += 4, row += 16) {
            const int32_t lanes = std::min<int32_t>(4, box.right - x);
            // The tests of FillStrip's row loop, lane by lane; std::min(l4,
            // l2) takes l2 when it is the smaller, as min_pd(l2, l4) does.
            const __m256d px =
                _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x), laneOffsets)), originX);
            const __m256d d0 = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(px, ox0), dy0), r0);
            const __m256d d1 = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(px, ox1), dy1), r1);
            const __m256d d2 = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(px, ox2), dy2), r2);
            const __m256d d3 = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(px, ox3), dy3), r3);
            const __m256d between =
                _mm256_and_pd(_mm256_cmp_pd(d0, zero, _CMP_GE_OQ), _mm256_cmp_pd(d1, zero, _CMP_GT_OQ));
            const __m256d m = _mm256_and_pd(_mm256_min_pd(d3, d2), between);
            int run = _mm256_movemask_pd(_mm256_cmp_pd(m, zero, _CMP_GT_OQ)) & ((1 << lanes) - 1);
            // The row loop draws the first run of pixels with m > 0 and
            // stops at the first pixel after it.
            if (inRun) {
                if (!(run & 1))
                    break;
                run &= ~(run + 1);
            } else {
                if (run == 0)
                    continue;
                run &= ~(run + (run & -run));
            }
            inRun = true;

            __m256d weight = _mm256_div_pd(_mm256_min_pd(soft, m), soft);
            weight = _mm256_blendv_pd(weight, one, _mm256_cmp_pd(m, soft, _CMP_GE_OQ));
            __m256d alpha = _mm256_add_pd(_mm256_mul_pd(weight, alphaScale), half);
            alpha = _mm256_and_pd(alpha, _mm256_cmp_pd(alpha, zero, _CMP_GT_OQ));
            alpha = _mm256_min_pd(maxAlpha, alpha);
            const __m128i topAlpha = _mm256_cvttpd_epi32(alpha);

            if constexpr (Record) {
                alignas(16) int32_t alphas[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(alphas), topAlpha);
                const int first = __builtin_ctz(static_cast<unsigned>(run));
                record->Pixels(x + first, y, __builtin_popcount(static_cast<unsigned>(run)), alphas + first);
            }
            const __m128i drawn = _mm_cmpgt_epi32(_mm_and_si128(_mm_set1_epi32(run), laneBits), _mm_setzero_si128());
            CompositeFour(reinterpret_cast<int*>(row), x <= imageRight - 4, topAlpha, drawn, top0, top1, top2);
            if (!((run >> (lanes - 1)) & 1))
                break;
        }
    }
}

/// A quad's walk box without tile mode (QuadWalk(previousLeft,
/// previousRight, left, right, bounds, false, ..., origin).Box()) and its
/// three lines l2 = FromPoints(previousRight, right), l3 = FromPoints(right,
/// left) and l4 = FromPoints(left, previousLeft), with the same operations
/// lane by lane: std::min(a, b) is min_pd(b, a) and std::max(a, b) is
/// max_pd(b, a) (NaN and signed zeros included), floor and ceil round
/// exactly, and the saturations clamp before truncating. Needs AVX2.
__attribute__((target("avx2"))) inline Rect QuadBoxAndLines(const DoublePoint& previousLeft,
                                                            const DoublePoint& previousRight, const DoublePoint& left,
                                                            const DoublePoint& right, const Rect& bounds,
                                                            const IntPoint& origin, ParametricLine& l2,
                                                            ParametricLine& l3, ParametricLine& l4)
{
    // Lanes x, y, x, y of the corners in QuadBoundingRect's order.
    const __m256d a = _mm256_setr_pd(previousLeft.x, previousLeft.y, previousLeft.x, previousLeft.y);
    const __m256d b = _mm256_setr_pd(previousRight.x, previousRight.y, previousRight.x, previousRight.y);
    const __m256d c = _mm256_setr_pd(left.x, left.y, left.x, left.y);
    const __m256d d = _mm256_setr_pd(right.x, right.y, right.x, right.y);
    const __m256d low = _mm256_min_pd(_mm256_min_pd(d, c), _mm256_min_pd(b, a));
    const __m256d high = _mm256_max_pd(_mm256_max_pd(d, c), _mm256_max_pd(b, a));
    // floor(min x), floor(min y), ceil(max x), ceil(max y).
    __m256d v = _mm256_blend_pd(_mm256_round_pd(low, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC),
                                _mm256_round_pd(high, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), 0xc);
    const __m256d intMax = _mm256_set1_pd(2147483647.0);
    const __m256d intMin = _mm256_set1_pd(-2147483648.0);
    // SaturatingToInt: NaN reads 0, then the int range.
    v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
    const __m128i local = _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(v, intMax), intMin));
    const __m256d at = _mm256_setr_pd(origin.x, origin.y, origin.x, origin.y);
    const __m256d moved = _mm256_add_pd(_mm256_cvtepi32_pd(local), at);
    const __m128i box = _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(moved, intMax), intMin));
    alignas(16) int32_t r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r),
                    _mm_blend_epi32(_mm_max_epi32(box, _mm_setr_epi32(bounds.left, bounds.top, 0, 0)),
                                    _mm_min_epi32(box, _mm_setr_epi32(0, 0, bounds.right, bounds.bottom)), 0xc));

    // The lines: b - a over its length, or (1, 0) below 1e-10 (NaN too).
    const __m256d dx = _mm256_setr_pd(right.x - previousRight.x, left.x - right.x, previousLeft.x - left.x, 1.0);
    const __m256d dy = _mm256_setr_pd(right.y - previousRight.y, left.y - right.y, previousLeft.y - left.y, 0.0);
    const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
    const __m256d unit = _mm256_cmp_pd(length, _mm256_set1_pd(1e-10), _CMP_GE_OQ);
    alignas(32) double ux[4];
    alignas(32) double uy[4];
    _mm256_store_pd(ux, _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_div_pd(dx, length), unit));
    _mm256_store_pd(uy, _mm256_blendv_pd(_mm256_setzero_pd(), _mm256_div_pd(dy, length), unit));
    l2.origin = previousRight;
    l2.direction = Vector2<double>(ux[0], uy[0]);
    l3.origin = right;
    l3.direction = Vector2<double>(ux[1], uy[1]);
    l4.origin = left;
    l4.direction = Vector2<double>(ux[2], uy[2]);
    const Rect out(r[0], r[1], r[2], r[3]);
    return out.IsEmpty() ? Rect() : out;
}

/// Whether the processor runs DrawQuadFourAtATime.
bool FourAtATimeAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

/// ReplayQuad over an 8-bit image of four samples per pixel (alpha last),
/// four pixels at a time with the fill's composite. Needs AVX2.
__attribute__((target("avx2"))) const uint8_t* ReplayQuadFourAtATime(Image<uint8_t>& image, const uint8_t* at,
                                                                     const IntPoint& origin, const uint8_t* top)
{
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i top0 = _mm_set1_epi32(top[0]);
    const __m128i top1 = _mm_set1_epi32(top[1]);
    const __m128i top2 = _mm_set1_epi32(top[2]);
    const Rect bounds = image.Bounds();
    for (;;) {
        const int32_t count = *at++;
        if (count == 0)
            return at;
        const int32_t x = static_cast<int32_t>(origin.x + recorded::GetRecordedSigned(at));
        const int32_t y = static_cast<int32_t>(origin.y + recorded::GetRecordedSigned(at));
        // Four pixels at a time in groups that start every fourth column of
        // the image, so that a quad reading a group the quad before it wrote
        // reads it whole from the store. A group's lanes before the row's
        // first pixel read the bytes before its alphas (its count and
        // place, at least three), masked off; the record ends in slack
        // bytes, so four alphas can always be read.
        const int32_t lead = (x - bounds.left) & 3;
        int32_t group = x - lead;
        int* pixel = reinterpret_cast<int*>(image.PixelAddress(group, y));
        for (int32_t i = -lead; i < count; i += 4, group += 4, pixel += 4) {
            int32_t four;
            std::memcpy(&four, at + i, sizeof four);
            const __m128i alpha = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
            const __m128i lane = _mm_add_epi32(_mm_set1_epi32(i), laneOffsets);
            const __m128i drawn = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), lane),
                                                   _mm_cmpgt_epi32(_mm_set1_epi32(count), lane));
            CompositeFour(pixel, group <= bounds.right - 4, alpha, drawn, top0, top1, top2);
        }
        at += count;
    }
}

/// The first cross edge (l1) of each quad of a strip: at the start the line
/// from the first vertex's left to its right point (unless the strip goes on
/// from quads passed over), after a quad drawn that quad's third edge
/// reversed, after a quad passed over made from the quad's first vertex as
/// the quad before would have left it.
class FirstCrossEdge {
public:
    template <typename Vertex>
    FirstCrossEdge(const Vertex& first, bool continued) : m_made(!continued)
    {
        if (m_made)
            m_line = ParametricLine::FromPoints(first.left, first.right);
    }
    /// l1 of the quad whose first vertex is `previous`.
    template <typename Vertex>
    const ParametricLine& Of(const Vertex& previous)
    {
        if (!m_made) {
            m_line = ParametricLine::FromPoints(previous.right, previous.left);
            m_line.Reverse();
        }
        return m_line;
    }
    /// A quad passed over: its lines are left unmade.
    void PassOver() { m_made = false; }
    /// A quad drawn with third edge `l3`.
    void Drawn(const ParametricLine& l3)
    {
        m_line = l3;
        m_line.Reverse();
        m_made = true;
    }

private:
    ParametricLine m_line;
    bool m_made;
};

/// FillStrip's quads for rows four pixels at a time (FourAtATimeAvailable,
/// no tiling, a finite positive softness, four 8-bit samples with alpha
/// last): the same boxes, lines, order of shading and pixels, each quad's box
/// and lines made by QuadBoxAndLines and its rows by DrawQuadFourAtATime.
template <typename Vertices, typename Shade>
__attribute__((target("avx2"))) void FillStripFourAtATime(Image<uint8_t>& image, Vertices& vertices, double softness,
                                                          const IntPoint& origin, const Shade& shade, bool continued,
                                                          StripRecord<uint8_t>* record)
{
    const Rect bounds = image.Bounds();
    FirstCrossEdge crossEdge(vertices[0], continued);
    for (size_t i = 1; i < vertices.size(); ++i) {
        const StripVertex<uint8_t>& previous = vertices[i - 1];
        const StripVertex<uint8_t>& current = vertices[i];
        ParametricLine l2, l3, l4;
        const Rect box =
            QuadBoxAndLines(previous.left, previous.right, current.left, current.right, bounds, origin, l2, l3, l4);
        if (box.IsEmpty()) {
            crossEdge.PassOver();
            continue;
        }
        const ParametricLine& l1 = crossEdge.Of(previous);
        shade(vertices[i - 1], i - 1);
        if (record)
            record->Quad(i - 1);
        const Pixel<uint8_t>& color = previous.color;
        const int32_t vertexAlpha = color.format.hasAlpha ? *color.AlphaSample() : 255;
        const QuadEdges edges{static_cast<double>(origin.x),
                              static_cast<double>(origin.y),
                              {l1.origin.x, l3.origin.x, l4.origin.x, l2.origin.x},
                              {l1.origin.y, l3.origin.y, l4.origin.y, l2.origin.y},
                              {l1.direction.x, l3.direction.x, l4.direction.x, l2.direction.x},
                              {l1.direction.y, l3.direction.y, l4.direction.y, l2.direction.y}};
        uint8_t* const pixels = image.PixelAddress(box.left, box.top);
        if (record)
            DrawQuadFourAtATime<true>(edges, box, pixels, image.rowStep, bounds.right, softness, vertexAlpha,
                                      color.ColorSamples(), record);
        else
            DrawQuadFourAtATime<false>(edges, box, pixels, image.rowStep, bounds.right, softness, vertexAlpha,
                                       color.ColorSamples(), nullptr);
        crossEdge.Drawn(l3);
    }
}

/// The quad strip fill; shade(vertices[i], i) for the first vertex of each
/// quad that lands, before its colour is read.
template <typename ImageT, typename Vertices, typename Shade>
void FillStrip(ImageT& image, Vertices& vertices, double softness, bool tileable, const Rect& tile,
               const IntPoint& origin, const Shade& shade, bool continued, StripRows rows,
               StripRecord<typename ImageSampleOf<ImageT>::type>* record)
{
    using T = typename ImageSampleOf<ImageT>::type;
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    if (record && tileable) {
        // Wrapped pixels are not kept: the record cannot draw this again.
        record->MarkUnusable();
        record = nullptr;
    }
    // The strip's record (one, also for a strip that draws nothing).
    struct StripScope {
        StripRecord<T>* record;
        StripScope(StripRecord<T>* r, const IntPoint& at) : record(r)
        {
            if (record)
                record->BeginStrip(at);
        }
        ~StripScope()
        {
            if (record)
                record->EndStrip();
        }
    } scope(record, origin);
    if (vertices.size() < 2)
        return;

    // The image's layout, and the composite of Pixel::CompositeOver written
    // out with the top alpha kept in a register.
    const int32_t channels = image.format.colorChannels;
    const int32_t colorOffset = image.format.FirstColorIndex();
    const bool backHasAlpha = image.format.hasAlpha;
    const int32_t backAlphaIndex = image.format.AlphaIndex();
    const CompositeOverTable* table = sizeof(T) == 1 ? &CompositeOverTable::Get() : nullptr;
    // min(m, softness) / softness is exactly 1 once m reaches a finite
    // softness; the division is left for the soft edge.
    const bool finiteSoftness = softness > 0.0 && std::isfinite(softness);
    // Rows of 8-bit images of four samples (alpha last) go four pixels at a
    // time where the processor allows it; everything else takes the loop.
    bool fourAtATime = false;
    if constexpr (sizeof(T) == 1)
        fourAtATime = rows == StripRows::Chosen && !tileable && finiteSoftness && backHasAlpha && channels == 3 &&
                      colorOffset == 0 && backAlphaIndex == 3 && image.pixelStep == 4 && FourAtATimeAvailable();
    if constexpr (sizeof(T) == 1) {
        if (fourAtATime) {
            FillStripFourAtATime(image, vertices, softness, origin, shade, continued, record);
            return;
        }
    }
    FirstCrossEdge crossEdge(vertices[0], continued);
    IntPoint target;
    for (size_t i = 1; i < vertices.size(); ++i) {
        const StripVertex<T>& previous = vertices[i - 1];
        const StripVertex<T>& current = vertices[i];
        const raster::Walk walk = QuadWalk(previous.left, previous.right, current.left, current.right, image.Bounds(),
                                           tileable, tile, origin);
        if (walk.IsEmpty()) {
            // Nothing of this quad lands in the image.
            crossEdge.PassOver();
            continue;
        }
        const ParametricLine& l1 = crossEdge.Of(previous);
        const ParametricLine l2 = ParametricLine::FromPoints(previous.right, current.right);
        const ParametricLine l3 = ParametricLine::FromPoints(current.right, current.left);
        const ParametricLine l4 = ParametricLine::FromPoints(current.left, previous.left);

        // The quad's colour; a vertex colour without alpha counts as opaque.
        shade(vertices[i - 1], i - 1);
        if (record)
            record->Quad(i - 1);
        const Pixel<T>& color = previous.color;
        const int32_t vertexAlpha = color.format.hasAlpha ? *color.AlphaSample() : kMax;
        // Without alpha the colour samples come first, as with alpha last.
        const T* top = color.ColorSamples();
        const Rect& box = walk.Box();
        for (int32_t y = box.top; y < box.bottom; ++y) {
            // A row's pixels inside the quad form one run: along the row each
            // edge's signed distance only grows or only shrinks (every step
            // of it, rounding included, keeps the order of its inputs), so
            // each test holds on a leading or a trailing part of the row, and
            // the row ends at the first pixel after the run. The cross edges'
            // terms of the row are the same products SignedDistance forms.
            const double py = static_cast<double>(y) - origin.y;
            const double row1 = (py - l1.origin.y) * l1.direction.x;
            const double row3 = (py - l3.origin.y) * l3.direction.x;
            bool inRun = false;
            for (int32_t x = box.left; x < box.right; ++x) {
                const DoublePoint p(static_cast<double>(x) - origin.x, py);
                double m = 0.0;
                if ((p.x - l1.origin.x) * l1.direction.y - row1 >= 0.0 &&
                    (p.x - l3.origin.x) * l3.direction.y - row3 > 0.0)
                    m = std::min(l4.SignedDistance(p), l2.SignedDistance(p));
                if (!(m > 0.0)) {
                    if (inRun)
                        break;
                    continue;
                }
                inRun = true;
                if (!walk.Target(x, y, target))
                    continue;
                double weight = 1.0;
                if (softness > 0.0 && !(finiteSoftness && m >= softness))
                    weight = std::min(m, softness) / softness;
                double alpha = weight * vertexAlpha + 0.5;
                if (!(alpha > 0.0))
                    alpha = 0.0;
                else if (alpha > kMax)
                    alpha = kMax;
                const int32_t topAlpha = static_cast<T>(alpha);
                if (record)
                    record->Pixels(target.x, target.y, 1, &topAlpha);
                T* pixel = image.PixelAddress(target.x, target.y);
                T* back = pixel + colorOffset;
                if (backHasAlpha)
                    detail::CompositeOverWithAlpha(top, topAlpha, back, pixel[backAlphaIndex], back,
                                                   pixel + backAlphaIndex, channels, table, true);
                else
                    detail::CompositeOverOpaque(top, topAlpha, back, back, channels);
            }
        }
        crossEdge.Drawn(l3);
    }
}

} // namespace

template <typename ImageT>
void FillQuadStrip(ImageT& image, const std::vector<StripVertex<typename ImageSampleOf<ImageT>::type>>& vertices,
                   double softness, bool tileable, const Rect& tile, const IntPoint& origin, StripRows rows)
{
    const auto noShade = [](const auto&, size_t) {};
    FillStrip(image, vertices, softness, tileable, tile, origin, noShade, false, rows, nullptr);
}

template <typename ImageT>
void FillQuadStrip(ImageT& image, std::vector<StripVertex<typename ImageSampleOf<ImageT>::type>>& vertices,
                   double softness, bool tileable, const Rect& tile, const IntPoint& origin,
                   const std::function<void(StripVertex<typename ImageSampleOf<ImageT>::type>&, size_t)>& shade,
                   bool continued, StripRows rows, StripRecord<typename ImageSampleOf<ImageT>::type>* record)
{
    FillStrip(image, vertices, softness, tileable, tile, origin, shade, continued, rows, record);
}

template void FillQuadStrip<Image<unsigned char>>(Image<unsigned char>&, const std::vector<StripVertex<unsigned char>>&,
                                                  double, bool, const Rect&, const IntPoint&, StripRows);
template void FillQuadStrip<Image<unsigned short>>(Image<unsigned short>&,
                                                   const std::vector<StripVertex<unsigned short>>&, double, bool,
                                                   const Rect&, const IntPoint&, StripRows);
template void FillQuadStrip<Image<unsigned char>>(Image<unsigned char>&, std::vector<StripVertex<unsigned char>>&,
                                                  double, bool, const Rect&, const IntPoint&,
                                                  const std::function<void(StripVertex<unsigned char>&, size_t)>&, bool,
                                                  StripRows, StripRecord<unsigned char>*);
template void FillQuadStrip<Image<unsigned short>>(Image<unsigned short>&, std::vector<StripVertex<unsigned short>>&,
                                                   double, bool, const Rect&, const IntPoint&,
                                                   const std::function<void(StripVertex<unsigned short>&, size_t)>&,
                                                   bool, StripRows, StripRecord<unsigned short>*);

namespace {
constexpr size_t kNoRow = ~size_t(0);
} // namespace

template <typename T>
void StripRecord<T>::CloseRow()
{
    m_rowCount = kNoRow;
}

template <typename T>
void StripRecord<T>::BeginStrip(const IntPoint& origin)
{
    if (++m_strip == 0 || m_stamps.empty()) {
        m_stamps.assign(size_t(1) << 16, 0);
        m_strip = 1;
    }
    m_twice = m_bytes.size();
    m_bytes.push_back(0);
    m_origin = origin;
    m_vertex = -1;
    m_inQuad = false;
    m_rowCount = kNoRow;
}

template <typename T>
void StripRecord<T>::Quad(size_t vertex)
{
    CloseRow();
    if (m_inQuad)
        m_bytes.push_back(0); // the quad's rows end
    // Quads come in vertex order: every step is at least 1 (0 ends the strip).
    Put(static_cast<uint64_t>(static_cast<int64_t>(vertex) - m_vertex));
    m_vertex = static_cast<int64_t>(vertex);
    m_inQuad = true;
}

template <typename T>
void StripRecord<T>::Pixels(int32_t x, int32_t y, int32_t count, const int32_t* alphas)
{
    while (count > 0) {
        // A row's run goes on where the last pixels ended; a run holds up to
        // 255 pixels (its count is a byte), a longer one goes on in the next.
        uint8_t* at = m_bytes.Room(1 + 2 * kMostPut + static_cast<size_t>(std::min(count, 255)) * sizeof(T));
        int32_t n;
        if (m_rowCount != kNoRow && y == m_rowY && x == m_rowEnd && m_bytes[m_rowCount] < 255) {
            n = std::min<int32_t>(count, 255 - m_bytes[m_rowCount]);
        } else {
            m_rowCount = m_bytes.size();
            *at++ = 0;
            at = PutSigned(at, static_cast<int64_t>(x) - m_origin.x);
            at = PutSigned(at, static_cast<int64_t>(y) - m_origin.y);
            m_rowY = y;
            m_rowEnd = x;
            n = std::min<int32_t>(count, 255);
        }
        const int64_t dx = static_cast<int64_t>(x) - m_origin.x + 128;
        const int64_t dy = static_cast<int64_t>(y) - m_origin.y + 128;
        if (dx < 0 || dx + n > 256 || dy < 0 || dy >= 256) {
            m_bytes[m_twice] = 1;
        } else {
            uint16_t* stamp = m_stamps.data() + (dy << 8) + dx;
            for (int32_t i = 0; i < n; ++i) {
                if (stamp[i] == m_strip)
                    m_bytes[m_twice] = 1;
                stamp[i] = m_strip;
            }
        }
        for (int32_t i = 0; i < n; ++i, at += sizeof(T)) {
            const T a = static_cast<T>(alphas[i]);
            std::memcpy(at, &a, sizeof(T));
        }
        m_bytes.WrittenTo(at);
        m_bytes[m_rowCount] = static_cast<uint8_t>(m_bytes[m_rowCount] + n);
        // Pixels past the int range end the run (the next starts a new one).
        m_rowEnd = x > INT32_MAX - n ? INT32_MIN : x + n;
        x = m_rowEnd;
        alphas += n;
        count -= n;
    }
}

template <typename T>
void StripRecord<T>::EndStrip()
{
    CloseRow();
    if (m_inQuad)
        m_bytes.push_back(0);
    m_bytes.push_back(0);
    m_vertex = -1;
    m_inQuad = false;
}

template <typename T>
void StripRecord<T>::DropHidden(const IntPoint* origins, size_t strips, const Rect& bounds,
                                std::vector<uint8_t>& quadKept, AbortTester* abort)
{
    constexpr T kMax = static_cast<T>(SampleTraits<T>::kMax);
    quadKept.clear();
    if (bounds.IsEmpty())
        return;
    const int64_t width = bounds.Width();
    const int64_t height = bounds.Height();
    // Walks the strips from `at` in the order drawn: strip(s, its flag) as
    // each starts, quad(vertex) as each quad starts and quadEnd() as it ends,
    // and row(first, y, dx, dy, count, alphas, number) for every row run: its
    // first pixel's column and its row within `bounds` (-1 for a row outside
    // them), its place about the strip's origin, its pixels and their alphas'
    // bytes, and the number of the composites drawn before it.
    const auto walk = [&](const uint8_t* at, const auto& strip, const auto& quad, const auto& quadEnd,
                          const auto& row) {
        uint32_t number = 0;
        for (size_t s = 0; s < strips; ++s) {
            if (abort && s % 256 == 0)
                abort->ThrowIfAborted();
            strip(s, *at++);
            const int64_t ox = static_cast<int64_t>(origins[s].x) - bounds.left;
            const int64_t oy = static_cast<int64_t>(origins[s].y) - bounds.top;
            int64_t vertex = -1;
            for (uint64_t step; (step = recorded::GetRecorded(at)) != 0;) {
                vertex += static_cast<int64_t>(step);
                quad(vertex);
                for (int32_t count; (count = *at++) != 0;) {
                    const int64_t dx = recorded::GetRecordedSigned(at);
                    const int64_t dy = recorded::GetRecordedSigned(at);
                    const int64_t y = oy + dy;
                    row(ox + dx, y >= 0 && y < height ? y : -1, dx, dy, count, at, number);
                    at += static_cast<size_t>(count) * sizeof(T);
                    number += static_cast<uint32_t>(count);
                }
                quadEnd();
            }
        }
    };
    // The pixels of a run within `bounds`: from..to of its count.
    const auto inside = [width](int64_t first, int32_t count, int32_t& from, int32_t& to) {
        from = static_cast<int32_t>(std::clamp<int64_t>(-first, 0, count));
        to = static_cast<int32_t>(std::clamp<int64_t>(width - first, from, count));
    };
    const auto none = [](auto&&...) {};

    // The last composite of full alpha at every pixel (composites numbered
    // from 1 in the order drawn).
    std::vector<uint32_t> last(static_cast<size_t>(bounds.Area()), 0);
    walk(m_bytes.data(), none, none, none,
         [&](int64_t first, int64_t y, int64_t, int64_t, int32_t count, const uint8_t* alphas, uint32_t number) {
             if (y < 0)
                 return;
             int32_t from, to;
             inside(first, count, from, to);
             const int64_t base = y * width + first;
             for (int32_t i = from; i < to; ++i) {
                 T a;
                 std::memcpy(&a, alphas + static_cast<size_t>(i) * sizeof(T), sizeof(T));
                 if (a == kMax)
                     last[static_cast<size_t>(base + i)] = number + 1 + static_cast<uint32_t>(i);
             }
         });

    // The record again without the composites a later one hides: each row's
    // runs of pixels that show, the quads that keep any.
    RecordBytes kept = std::move(m_bytes);
    m_bytes.reserve(kept.size());
    int64_t vertex = -1;
    int64_t written = -1;
    bool quadOpen = false;
    walk(
        kept.data(),
        [&](size_t strip, uint8_t flag) {
            if (strip > 0)
                m_bytes.push_back(0); // the strip before ends
            m_bytes.push_back(flag);
            written = -1;
        },
        [&](int64_t v) {
            vertex = v;
            quadOpen = false;
        },
        [&] {
            if (quadOpen)
                m_bytes.push_back(0); // the quad's rows end
            quadKept.push_back(quadOpen ? 1 : 0);
        },
        [&](int64_t first, int64_t y, int64_t dx, int64_t dy, int32_t count, const uint8_t* alphas, uint32_t number) {
            // Pixels outside `bounds` stay; inside, those at or after the
            // last composite of full alpha there. Runs of up to 32 pixels
            // (nearly all) find theirs by a mask of the hidden ones.
            int32_t from = count, to = count;
            if (y >= 0)
                inside(first, count, from, to);
            const int64_t base = y >= 0 ? y * width + first : 0;
            const auto hidden = [&](int32_t i) {
                return i >= from && i < to &&
                       number + 1 + static_cast<uint32_t>(i) < last[static_cast<size_t>(base + i)];
            };
            // Room for the quad's step and a run for every other pixel, and
            // for alphas copied eight bytes at a time (the record read ends in
            // slack, so eight bytes can always be read from a run's alphas).
            uint8_t* at = m_bytes.Room(kMostPut + kSlack + static_cast<size_t>(count) * (1 + 2 * kMostPut + sizeof(T)));
            // A run of the shown pixels i..end; the quad's step before its first.
            const auto write = [&](uint8_t* to, int32_t i, int32_t end) {
                if (!quadOpen) {
                    to = Put(to, static_cast<uint64_t>(vertex - written));
                    written = vertex;
                    quadOpen = true;
                }
                *to++ = static_cast<uint8_t>(end - i);
                to = PutSigned(to, dx + i);
                to = PutSigned(to, dy);
                const uint8_t* source = alphas + static_cast<size_t>(i) * sizeof(T);
                const size_t bytes = static_cast<size_t>(end - i) * sizeof(T);
                std::memcpy(to, source, bytes <= kSlack ? kSlack : bytes);
                return to + bytes;
            };
            if (count <= 32) {
                uint32_t gone = 0;
                for (int32_t i = from; i < to; ++i)
                    gone |= static_cast<uint32_t>(hidden(i)) << i;
                uint32_t shown = ~gone & (count == 32 ? ~0u : (1u << count) - 1);
                while (shown != 0) {
                    const int32_t i = __builtin_ctz(shown);
                    const uint32_t rest = shown >> i;
                    const int32_t length = ~rest == 0 ? 32 - i : __builtin_ctz(~rest);
                    at = write(at, i, i + length);
                    shown &= length + i >= 32 ? 0u : ~0u << (i + length);
                }
            } else {
                for (int32_t i = 0; i < count;) {
                    if (hidden(i)) {
                        ++i;
                        continue;
                    }
                    int32_t end = i + 1;
                    while (end < count && !hidden(end))
                        ++end;
                    at = write(at, i, end);
                    i = end;
                }
            }
            m_bytes.WrittenTo(at);
        });
    if (strips > 0)
        m_bytes.push_back(0); // the last strip ends
    uint8_t* slack = m_bytes.Room(kSlack);
    std::memset(slack, 0, kSlack);
    m_bytes.WrittenTo(slack + kSlack);
    m_bytes.shrink_to_fit();
}

template class StripRecord<unsigned char>;
template class StripRecord<unsigned short>;

namespace recorded {

template <typename T>
const uint8_t* ReplayQuad(Image<T>& image, const uint8_t* at, const IntPoint& origin, const T* top)
{
    const int32_t channels = image.format.colorChannels;
    const int32_t colorOffset = image.format.FirstColorIndex();
    const bool backHasAlpha = image.format.hasAlpha;
    const int32_t backAlphaIndex = image.format.AlphaIndex();
    if constexpr (sizeof(T) == 1) {
        if (backHasAlpha && channels == 3 && colorOffset == 0 && backAlphaIndex == 3 && image.pixelStep == 4 &&
            FourAtATimeAvailable())
            return ReplayQuadFourAtATime(image, at, origin, top);
    }
    const CompositeOverTable* table = sizeof(T) == 1 ? &CompositeOverTable::Get() : nullptr;
    for (;;) {
        const int32_t count = *at++;
        if (count == 0)
            return at;
        const int32_t x = static_cast<int32_t>(origin.x + GetRecordedSigned(at));
        const int32_t y = static_cast<int32_t>(origin.y + GetRecordedSigned(at));
        for (int32_t i = 0; i < count; ++i, at += sizeof(T)) {
            T topAlpha;
            std::memcpy(&topAlpha, at, sizeof(T));
            T* pixel = image.PixelAddress(x + i, y);
            T* back = pixel + colorOffset;
            if (backHasAlpha)
                ::didora::detail::CompositeOverWithAlpha(top, topAlpha, back, pixel[backAlphaIndex], back,
                                                         pixel + backAlphaIndex, channels, table, true);
            else
                ::didora::detail::CompositeOverOpaque(top, static_cast<int32_t>(topAlpha), back, back, channels);
        }
    }
}

template const uint8_t* ReplayQuad<unsigned char>(Image<unsigned char>&, const uint8_t*, const IntPoint&,
                                                  const unsigned char*);
template const uint8_t* ReplayQuad<unsigned short>(Image<unsigned short>&, const uint8_t*, const IntPoint&,
                                                   const unsigned short*);

} // namespace recorded

namespace {

/// The composite of StripReplay<uint8_t> for pixels none of which comes
/// twice: eight at a time, read together, each written on its own. The
/// vectors hold a multiple of eight (the last pixel repeated, not written
/// twice). Needs AVX2.
__attribute__((target("avx2"))) void CompositeEightAtATime(uint8_t* base, const int32_t* offsets, const int32_t* alphas,
                                                           const int32_t* colours, size_t count)
{
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    for (size_t i = 0; i < count; i += 8) {
        const __m256i offset = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i));
        const __m256i bottom = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
        const __m256i colour = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + i));
        const __m256i result =
            CompositeLanes(bottom, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alphas + i)),
                           _mm256_and_si256(colour, byteMask), _mm256_and_si256(_mm256_srli_epi32(colour, 8), byteMask),
                           _mm256_and_si256(_mm256_srli_epi32(colour, 16), byteMask));
        alignas(32) int32_t out[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), result);
        const size_t n = std::min<size_t>(8, count - i);
        for (size_t j = 0; j < n; ++j)
            std::memcpy(base + offsets[i + j], &out[j], sizeof(int32_t));
    }
}

} // namespace

template <typename T>
StripReplay<T>::StripReplay(Image<T>& image) : m_image(image)
{
    const Rect bounds = image.Bounds();
    m_left = bounds.left;
    m_top = bounds.top;
    m_rowStep = image.rowStep;
    if constexpr (sizeof(T) == 1) {
        // Byte offsets of every pixel fit an int.
        const bool offsetsFit = !bounds.IsEmpty() && m_rowStep > 0 &&
                                static_cast<int64_t>(bounds.Height()) * m_rowStep <= int64_t(INT32_MAX);
        m_eight = offsetsFit && image.format.hasAlpha && image.format.colorChannels == 3 &&
                  image.format.FirstColorIndex() == 0 && image.format.AlphaIndex() == 3 && image.pixelStep == 4 &&
                  FourAtATimeAvailable();
    }
}

template <typename T>
void StripReplay<T>::Grow(size_t count)
{
    const size_t size = std::max(count, 2 * m_offsets.size());
    m_offsets.resize(size);
    m_alphas.resize(size);
    m_colours.resize(size);
}

template <typename T>
void StripReplay<T>::Composite(bool twice)
{
    if constexpr (sizeof(T) == 1) {
        const size_t count = m_count;
        if (count == 0)
            return;
        uint8_t* base = m_image.PixelAddress(static_cast<int32_t>(m_left), static_cast<int32_t>(m_top));
        if (!twice) {
            // Up to a multiple of eight, the last pixel repeated (the vectors
            // have room for eight more).
            for (size_t i = count; i % 8 != 0; ++i) {
                m_offsets[i] = m_offsets[count - 1];
                m_alphas[i] = m_alphas[count - 1];
                m_colours[i] = m_colours[count - 1];
            }
            CompositeEightAtATime(base, m_offsets.data(), m_alphas.data(), m_colours.data(), count);
            return;
        }
        // In the order drawn, pixel by pixel.
        const CompositeOverTable* table = &CompositeOverTable::Get();
        for (size_t i = 0; i < count; ++i) {
            uint8_t* pixel = base + m_offsets[i];
            const uint32_t colour = static_cast<uint32_t>(m_colours[i]);
            const uint8_t top[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                    static_cast<uint8_t>(colour >> 16)};
            ::didora::detail::CompositeOverWithAlpha(top, m_alphas[i], pixel, pixel[3], pixel, pixel + 3, 3, table,
                                                     true);
        }
    } else {
        (void)twice;
    }
}

template class StripReplay<unsigned char>;
template class StripReplay<unsigned short>;

namespace recorded {

} // namespace recorded

} // namespace DidoraRasterize
} // namespace didora
