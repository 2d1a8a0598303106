/*
 * Draws soft-edged segments, discs and flashes pixel by pixel over the bounding box of each shape.
 * Segments and discs compute a coverage from 0 to 1, scale it by a peak and hand it to RaiseTo,
 * which keeps the brighter of old and new; flashes blend towards a value instead. The float forms
 * leave clipping and wrapping to raster::Walk, while the double forms intersect the box with the
 * image and loop themselves. TaperedQuad holds the segment geometry for both sample types.
 */
#include "engines/SingleChannelDrawing.h"

#include "engines/DidoraRasterize.h"
#include "engines/ParametricLine.h"
#include "engines/RasterWalk.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace didora {

namespace {

// Axes shorter than this are not normalised, which would divide by a length at or near zero.
constexpr double kTinyLength = 1e-10;

/// The four edge lines of a tapered segment, each positive inside, and its
/// corners; built exactly as the float and the double forms share them.
struct TaperedQuad {
    ParametricLine cap0, side0, cap1, side1;
    Rect box;
    double peak = 0.0;

    TaperedQuad(const DoublePoint& p0, double w0, const DoublePoint& p1, double w1, double intensity)
    {
        // The thinner end sets the peak of the whole segment: half-widths 0.4 and 3 give 0.4 *
        // intensity, while the outline uses 1 and 3.
        peak = raster::ClampUnit(std::min(w0, w1)) * intensity;
        const double h0 = std::max(w0, 1.0);
        const double h1 = std::max(w1, 1.0);
        const double dx = p1.x - p0.x;
        const double dy = p1.y - p0.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Stands in as the axis direction when the end points practically coincide.
        Vector2<double> u(1.0, 0.0);
        if (length >= kTinyLength)
            u = Vector2<double>(dx / length, dy / length);
        const Vector2<double> n(-u.y, u.x);
        // The corners run round the outline as a, b, c, e. For p0 (0, 0), p1 (10, 0) and
        // half-widths 1, n is (0, 1) and they are (0, -1), (0, 1), (10, 1) and (10, -1).
        const DoublePoint a(p0.x - h0 * n.x, p0.y - h0 * n.y);
        const DoublePoint b(p0.x + h0 * n.x, p0.y + h0 * n.y);
        const DoublePoint c(p1.x + h1 * n.x, p1.y + h1 * n.y);
        const DoublePoint e(p1.x - h1 * n.x, p1.y - h1 * n.y);
        // All four edges are directed along that same circuit, a to b to c to e and back to a, so
        // that the inside lies on the same side of each. Reversing one would flip its sign and
        // blank the shape.
        cap0 = ParametricLine::FromOriginAndDirection(a, n, true);
        side0 = ParametricLine::FromPoints(b, c);
        cap1 = ParametricLine::FromOriginAndDirection(c, Vector2<double>(-n.x, -n.y), true);
        side1 = ParametricLine::FromPoints(e, a);
        box = DidoraRasterize::QuadBoundingRect(a, b, c, e);
    }

    double Value(const DoublePoint& p) const
    {
        // The quadrilateral is where all four distances are positive, so the smallest decides. The
        // ramp lies inside the outline: 0 on an edge, the full peak from one pixel inwards.
        const double m = std::min(std::min(cap0.SignedDistance(p), side0.SignedDistance(p)),
                                  std::min(cap1.SignedDistance(p), side1.SignedDistance(p)));
        return raster::ClampUnit(m) * peak;
    }
};

Rect DiscBox(const DoublePoint& center, double e)
{
    // Excluding right and bottom loses nothing: with centre 10 and e 3 the box is 7 to 13, and
    // pixel 13, at distance 3, would have coverage 0.
    return Rect(FloorToInt(center.x - e), FloorToInt(center.y - e), CeilToInt(center.x + e), CeilToInt(center.y + e));
}

template <typename T>
void RaiseTo(T* sample, double v)
{
    // Compared in double even for float images. A NaN value fails the comparison and leaves the
    // pixel alone.
    const double current = *sample;
    if (v > current)
        *sample = static_cast<T>(v);
}

} // namespace

void DrawTaperedSegment(SingleChannelImage<float>& image, const DoublePoint& p0, double w0, const DoublePoint& p1,
                        double w1, float intensity, bool tileable, const Rect& tile)
{
    const TaperedQuad quad(p0, w0, p1, w1, intensity);
    raster::Walk(quad.box, image.Bounds(), tileable, tile)
        .ForEachTarget([&](int32_t x, int32_t y, const IntPoint& target) {
            // Coverage is measured at the unwrapped position (x, y) and only the write goes to
            // target; a wrapped position could lie a whole tile away from the shape.
            RaiseTo(image.SampleAddress(target.x, target.y), quad.Value(DoublePoint(x, y)));
        });
}

void DrawDisc(SingleChannelImage<float>& image, const DoublePoint& center, double radius, float intensity,
              bool tileable, const Rect& tile)
{
    // A radius of 0.25 is drawn with e = 1 and a peak of a quarter of the intensity, so small
    // discs fade out instead of falling between pixels.
    const double e = std::max(radius, 1.0);
    const double peak = intensity * raster::ClampUnit(radius);
    raster::Walk(DiscBox(center, e), image.Bounds(), tileable, tile)
        .ForEachTarget([&](int32_t x, int32_t y, const IntPoint& target) {
            const double dx = x - center.x;
            const double dy = y - center.y;
            RaiseTo(image.SampleAddress(target.x, target.y),
                    raster::ClampUnit(e - std::sqrt(dx * dx + dy * dy)) * peak);
        });
}

void DrawTaperedSegment(SingleChannelImage<double>& image, const DoublePoint& p0, double w0, const DoublePoint& p1,
                        double w1, double intensity)
{
    const TaperedQuad quad(p0, w0, p1, w1, intensity);
    Rect b = quad.box;
    b.Intersect(image.Bounds());
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x)
            RaiseTo(image.SampleAddress(x, y), quad.Value(DoublePoint(x, y)));
}

void DrawDisc(SingleChannelImage<double>& image, const DoublePoint& center, double radius, double intensity)
{
    const double e = std::max(radius, 1.0);
    const double peak = intensity * raster::ClampUnit(radius);
    Rect b = DiscBox(center, e);
    b.Intersect(image.Bounds());
    // A pixel at distance d >= e gets 0 and one at d <= e - 1 the peak; for
    // those the square root is not needed. The two squared bounds keep a
    // relative margin far above the rounding of d, so every pixel gets exactly
    // what the formula gives it (wide bolts draw thousands of large discs).
    const bool known =
        peak >= 0.0 && std::isfinite(peak) && std::isfinite(e) && std::isfinite(center.x) && std::isfinite(center.y);
    // When an input is not finite, or the peak is negative, these bounds keep finite distances on
    // the full formula; an infinite peak times coverage 0 is NaN there, not 0. For e = 5 the
    // bounds lie just above 25 and just below 16, so a pixel with d2 = 20.25 takes the root and
    // gets half the peak.
    const double outside2 = known ? e * e * (1.0 + 1e-9) : std::numeric_limits<double>::infinity();
    const double inside2 = known ? (e - 1.0) * (e - 1.0) * (1.0 - 1e-9) : -1.0;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const double dy = y - center.y;
        const double dy2 = dy * dy;
        // The address is looked up once per row and then advanced by pixelStep, in step with x.
        double* sample = image.SampleAddress(b.left, y);
        for (int32_t x = b.left; x < b.right; ++x, sample += image.pixelStep) {
            const double dx = x - center.x;
            const double d2 = dx * dx + dy2;
            double v;
            if (d2 >= outside2)
                v = 0.0;
            else if (d2 <= inside2)
                v = peak;
            else
                v = raster::ClampUnit(e - std::sqrt(d2)) * peak;
            RaiseTo(sample, v);
        }
    }
}

void DrawFlash(SingleChannelImage<double>& image, const DoublePoint& center, const DoublePoint& radii, double value)
{
    Rect b(FloorToInt(center.x - radii.x), FloorToInt(center.y - radii.y), CeilToInt(center.x + radii.x),
           CeilToInt(center.y + radii.y));
    b.Intersect(image.Bounds());
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x) {
            // Dividing by the radii maps the ellipse onto the unit circle, so o is 1 on its
            // outline.
            const double ox = (x - center.x) / radii.x;
            const double oy = (y - center.y) / radii.y;
            const double o = std::sqrt(ox * ox + oy * oy);
            double t = 0.0; // also for NaN (a zero radius through the centre)
            // The two parabolas meet at o = 0.5 with the same value, 0.5, and the same slope, so
            // no ring shows. At o = 0.75 the outer one gives (1.5 - 4) * 0.75 + 2 = 0.125.
            if (o < 0.5)
                t = 1.0 - (o + o) * o;
            else if (o < 1.0)
                t = (o + o - 4.0) * o + 2.0;
            t = raster::ClampUnit(t);
            double* sample = image.SampleAddress(x, y);
            // Unlike RaiseTo, overlapping flashes build up: with value 1 and t = 0.5 a pixel of
            // 0.2 becomes 0.6, and a second flash makes it 0.8.
            const double pixel = *sample;
            *sample = pixel + t * (std::max(pixel, value) - pixel);
        }
    }
}

} // namespace didora
