#include "engines/DidoraRasterize.h"

#include "engines/RasterWalk.h"
#include "image/core/CompositeOverTable.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>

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

Rect QuadBoundingRect(const DoublePoint& a, const DoublePoint& b, const DoublePoint& c, const DoublePoint& d)
{
    const double minX = std::min(std::min(a.x, b.x), std::min(c.x, d.x));
    const double minY = std::min(std::min(a.y, b.y), std::min(c.y, d.y));
    const double maxX = std::max(std::max(a.x, b.x), std::max(c.x, d.x));
    const double maxY = std::max(std::max(a.y, b.y), std::max(c.y, d.y));
    return Rect(FloorToInt(minX), FloorToInt(minY), CeilToInt(maxX), CeilToInt(maxY));
}

void IDrawPixel::FillPerturbedDisc(const Rect& clip, const DoublePoint& center, double radius, IPerturb& perturber,
                                   double softness, bool tileable, const Rect& tile)
{
    const double reach = radius + perturber.MaxOffset();
    const Rect box(CeilToInt(center.x - reach), CeilToInt(center.y - reach), CeilToInt(center.x + reach),
                   CeilToInt(center.y + reach));
    raster::Walk(box, clip, tileable, tile).ForEachTarget([&](int32_t x, int32_t y, const IntPoint& target) {
        const double o = perturber.Offset(IntPoint(x, y));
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
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x) {
            if (walk.Target(x, y, target)) {
                double m = running[0].value;
                for (size_t i = 1; i < running.size(); ++i)
                    m = std::min(m, running[i].value);
                const double o = perturber.Offset(IntPoint(x, y));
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
    walk.ForEachTarget([&](int32_t x, int32_t y, const IntPoint& target) {
        const Vector2<double> d = perturber.Displacement(IntPoint(x, y));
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

/// The quad strip fill; shade(vertices[i], i) for the first vertex of each
/// quad that lands, before its colour is read.
template <typename ImageT, typename Vertices, typename Shade>
void FillStrip(ImageT& image, Vertices& vertices, double softness, bool tileable, const Rect& tile,
               const IntPoint& origin, const Shade& shade, bool continued)
{
    using T = typename ImageSampleOf<ImageT>::type;
    constexpr int32_t kMax = SampleTraits<T>::kMax;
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
    // The first cross edge of the strip's first quad; a strip that goes on
    // from quads passed over makes it as after those.
    ParametricLine l1;
    bool l1Made = !continued;
    if (l1Made)
        l1 = ParametricLine::FromPoints(vertices[0].left, vertices[0].right);
    IntPoint target;
    for (size_t i = 1; i < vertices.size(); ++i) {
        const StripVertex<T>& previous = vertices[i - 1];
        const StripVertex<T>& current = vertices[i];
        const raster::Walk walk = QuadWalk(previous.left, previous.right, current.left, current.right, image.Bounds(),
                                           tileable, tile, origin);
        if (walk.IsEmpty()) {
            // Nothing of this quad lands in the image; its lines are left
            // unmade.
            l1Made = false;
            continue;
        }
        if (!l1Made) {
            // The first cross edge as the quad before would have left it.
            l1 = ParametricLine::FromPoints(previous.right, previous.left);
            l1.Reverse();
        }
        const ParametricLine l2 = ParametricLine::FromPoints(previous.right, current.right);
        const ParametricLine l3 = ParametricLine::FromPoints(current.right, current.left);
        const ParametricLine l4 = ParametricLine::FromPoints(current.left, previous.left);

        // The quad's colour; a vertex colour without alpha counts as opaque.
        shade(vertices[i - 1], i - 1);
        Pixel<T> color(previous.color);
        int32_t vertexAlpha = kMax;
        if (color.format.hasAlpha) {
            vertexAlpha = *color.AlphaSample();
        } else {
            color.format.hasAlpha = true;
            color.format.alphaLast = 1;
            color.format.UpdateSamplesPerPixel();
        }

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
                T* pixel = image.PixelAddress(target.x, target.y);
                T* back = pixel + colorOffset;
                if (backHasAlpha)
                    detail::CompositeOverWithAlpha(top, topAlpha, back, pixel[backAlphaIndex], back,
                                                   pixel + backAlphaIndex, channels, table, true);
                else
                    detail::CompositeOverOpaque(top, topAlpha, back, back, channels);
            }
        }
        l1 = l3;
        l1.Reverse();
        l1Made = true;
    }
}

} // namespace

template <typename ImageT>
void FillQuadStrip(ImageT& image, const std::vector<StripVertex<typename ImageSampleOf<ImageT>::type>>& vertices,
                   double softness, bool tileable, const Rect& tile, const IntPoint& origin)
{
    const auto noShade = [](const auto&, size_t) {};
    FillStrip(image, vertices, softness, tileable, tile, origin, noShade, false);
}

template <typename ImageT>
void FillQuadStrip(ImageT& image, std::vector<StripVertex<typename ImageSampleOf<ImageT>::type>>& vertices,
                   double softness, bool tileable, const Rect& tile, const IntPoint& origin,
                   const std::function<void(StripVertex<typename ImageSampleOf<ImageT>::type>&, size_t)>& shade,
                   bool continued)
{
    FillStrip(image, vertices, softness, tileable, tile, origin, shade, continued);
}

template void FillQuadStrip<Image<unsigned char>>(Image<unsigned char>&, const std::vector<StripVertex<unsigned char>>&,
                                                  double, bool, const Rect&, const IntPoint&);
template void FillQuadStrip<Image<unsigned short>>(Image<unsigned short>&,
                                                   const std::vector<StripVertex<unsigned short>>&, double, bool,
                                                   const Rect&, const IntPoint&);
template void FillQuadStrip<Image<unsigned char>>(Image<unsigned char>&, std::vector<StripVertex<unsigned char>>&,
                                                  double, bool, const Rect&, const IntPoint&,
                                                  const std::function<void(StripVertex<unsigned char>&, size_t)>&,
                                                  bool);
template void FillQuadStrip<Image<unsigned short>>(Image<unsigned short>&, std::vector<StripVertex<unsigned short>>&,
                                                   double, bool, const Rect&, const IntPoint&,
                                                   const std::function<void(StripVertex<unsigned short>&, size_t)>&,
                                                   bool);

} // namespace DidoraRasterize
} // namespace didora
