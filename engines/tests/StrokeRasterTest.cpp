#include "engines/DidoraRasterize.h"
#include "engines/SingleChannelDrawing.h"

#include "image/core/SingleChannelImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace didora {
namespace {

using DidoraRasterize::IDrawPixel;
using DidoraRasterize::IPerturb;
using DidoraRasterize::IPerturb2D;
using DidoraRasterize::NullPerturber;
using DidoraRasterize::PolylineVertex;
using DidoraRasterize::StripVertex;

const double kPi = 3.14159265358979323846;

/// Records every call: pixel -> coverages in call order.
class RecordingDrawer : public IDrawPixel {
public:
    void DrawPixel(const IntPoint& p, double coverage) override
    {
        calls[std::make_pair(p.x, p.y)].push_back(coverage);
    }

    double TotalCoverage() const
    {
        double sum = 0.0;
        for (const auto& entry : calls)
            for (double c : entry.second)
                sum += c;
        return sum;
    }
    bool Drawn(int x, int y) const { return calls.count(std::make_pair(x, y)) != 0; }
    double CoverageAt(int x, int y) const
    {
        const auto it = calls.find(std::make_pair(x, y));
        return it == calls.end() ? 0.0 : it->second.back();
    }

    std::map<std::pair<int, int>, std::vector<double>> calls;
};

class ConstantPerturber : public IPerturb {
public:
    ConstantPerturber(double offset, double bound) : m_offset(offset), m_bound(bound) {}
    double Offset(const IntPoint&) override { return m_offset; }
    double MaxOffset() override { return m_bound; }

private:
    double m_offset, m_bound;
};

class ShiftPerturber : public IPerturb2D {
public:
    ShiftPerturber(double dx, double dy) : m_shift(dx, dy) {}
    Vector2<double> Displacement(const IntPoint&) override { return m_shift; }
    double MaxDisplacement() override { return std::hypot(m_shift.x, m_shift.y); }

private:
    Vector2<double> m_shift;
};

/// A convex polygon from its vertices in clockwise order on the image.
PolygonEdgeList Polygon(const std::vector<DoublePoint>& vertices)
{
    PolygonEdgeList polygon;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const DoublePoint& a = vertices[i];
        const DoublePoint& b = vertices[(i + 1) % vertices.size()];
        polygon.emplace_back(ParametricLine::FromPoints(a, b), 0.0, std::hypot(b.x - a.x, b.y - a.y));
    }
    return polygon;
}

/// A square of side `side` centred at c, turned by `angle`, clockwise on the image.
PolygonEdgeList Square(const DoublePoint& c, double side, double angle)
{
    std::vector<DoublePoint> v;
    const double h = side / 2;
    const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (const auto& k : corners)
        v.push_back(DoublePoint(c.x + k[0] * std::cos(angle) - k[1] * std::sin(angle),
                                c.y + k[0] * std::sin(angle) + k[1] * std::cos(angle)));
    return Polygon(v);
}

const Rect kNoTile;

// ---- discs ------------------------------------------------------------------

TEST(StrokeRasterTest, DiscCoversExactlyThePixelsInsideItsRadius)
{
    const Rect clip(0, 0, 80, 80);
    const DoublePoint center(40.3, 39.6);
    const double radius = 17.5;
    const double softness = 1.5;
    RecordingDrawer drawer;
    NullPerturber none;
    drawer.FillPerturbedDisc(clip, center, radius, none, softness, false, kNoTile);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            const double d = std::hypot(x - center.x, y - center.y);
            ASSERT_EQ(drawer.Drawn(x, y), d < radius) << x << "," << y;
            if (d < radius) {
                ASSERT_EQ(drawer.calls[std::make_pair(x, y)].size(), 1u);
                EXPECT_NEAR(drawer.CoverageAt(x, y), std::min(1.0, (radius - d) / softness), 1e-12);
            }
        }
    }
    // A pixel exactly on the circle is not drawn.
    RecordingDrawer exact;
    exact.FillPerturbedDisc(clip, DoublePoint(10, 10), 5.0, none, softness, false, kNoTile);
    EXPECT_FALSE(exact.Drawn(15, 10));
    EXPECT_TRUE(exact.Drawn(14, 10));
}

TEST(StrokeRasterTest, DiscsAndPolygonsCoverTheirAreaWithinOnePixelOfAntiAliasing)
{
    // The covered area (sum of coverages) of a shape with a soft inner edge
    // of width s is the integral of min(1, depth / s) over the shape: for a
    // disc of radius r pi (r - s)^2 + pi (r s - 2 s^2 / 3), for a square of
    // side l l^2 - 2 l s + 4 s^2 / 3. One placement on the pixel grid may
    // miss it by up to about one pixel along the outline; averaged over
    // sub-pixel placements the sampling error cancels and the sum must match
    // closely.
    struct Case {
        const char* name;
        bool disc;
        DoublePoint center;
        double size;  // radius or side
        double angle; // polygons only
        double softness;
    };
    const Case cases[] = {
        {"disc", true, DoublePoint(50.25, 49.5), 30.0, 0.0, 1.5},
        {"small disc", true, DoublePoint(20.7, 20.1), 4.0, 0.0, 1.0},
        {"hard disc", true, DoublePoint(50, 50), 22.0, 0.0, 0.25},
        {"square", false, DoublePoint(50, 50), 50.0, 0.0, 1.5},
        {"turned square", false, DoublePoint(50.4, 49.2), 44.0, 0.5, 1.5},
        {"steep square", false, DoublePoint(50, 50), 30.0, 1.2, 3.0},
    };
    const int kSteps = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect clip(0, 0, 100, 100);
        const double s = c.softness;
        double expected, outline;
        if (c.disc) {
            const double r = c.size;
            expected = kPi * (r - s) * (r - s) + kPi * (r * s - 2.0 * s * s / 3.0);
            outline = 2 * kPi * r;
        } else {
            const double l = c.size;
            expected = l * l - 2.0 * l * s + 4.0 / 3.0 * s * s;
            outline = 4 * l;
        }
        double mean = 0.0;
        for (int j = 0; j < kSteps; ++j) {
            for (int i = 0; i < kSteps; ++i) {
                const DoublePoint center(c.center.x + i / double(kSteps), c.center.y + j / double(kSteps));
                RecordingDrawer drawer;
                NullPerturber none;
                if (c.disc)
                    drawer.FillPerturbedDisc(clip, center, c.size, none, s, false, kNoTile);
                else
                    drawer.FillPerturbedPolygon(clip, Square(center, c.size, c.angle), none, s, false, kNoTile);
                for (const auto& entry : drawer.calls) {
                    ASSERT_EQ(entry.second.size(), 1u);
                    ASSERT_GT(entry.second[0], 0.0);
                    ASSERT_LE(entry.second[0], 1.0);
                }
                const double total = drawer.TotalCoverage();
                EXPECT_NEAR(total, expected, 1.0 * outline);
                mean += total / (kSteps * kSteps);
            }
        }
        EXPECT_NEAR(mean, expected, 0.01 * outline);
    }
}

TEST(StrokeRasterTest, PerturbationGrowsTheOutlineButNotBeyondTheBoundedBox)
{
    const Rect clip(0, 0, 60, 60);
    const PolygonEdgeList square = Square(DoublePoint(30, 30), 20, 0); // 20..40
    RecordingDrawer grown;
    ConstantPerturber byTwo(2.0, 2.0);
    grown.FillPerturbedPolygon(clip, square, byTwo, 1.0, false, kNoTile);
    EXPECT_FALSE(grown.Drawn(18, 30)); // 2 outside, on the outline after the push
    EXPECT_DOUBLE_EQ(grown.CoverageAt(19, 30), 1.0);
    EXPECT_DOUBLE_EQ(grown.CoverageAt(20, 30), 1.0);
    EXPECT_FALSE(grown.Drawn(17, 30));

    // An offset larger than its bound is cut at the box grown by the bound.
    RecordingDrawer cut;
    ConstantPerturber lying(5.0, 0.0);
    cut.FillPerturbedPolygon(clip, square, lying, 1.0, false, kNoTile);
    for (const auto& entry : cut.calls) {
        EXPECT_GE(entry.first.first, 20);
        EXPECT_LT(entry.first.first, 40);
        EXPECT_GE(entry.first.second, 20);
        EXPECT_LT(entry.first.second, 40);
    }
    EXPECT_TRUE(cut.Drawn(20, 20));

    // A disc pushed inward everywhere draws nothing.
    RecordingDrawer shrunk;
    ConstantPerturber inward(-6.0, 0.0);
    shrunk.FillPerturbedDisc(clip, DoublePoint(30, 30), 5.0, inward, 1.0, false, kNoTile);
    EXPECT_TRUE(shrunk.calls.empty());
}

TEST(StrokeRasterTest, PolygonsWithFewerThanThreeEdgesDrawNothing)
{
    PolygonEdgeList two = Square(DoublePoint(10, 10), 8, 0);
    two.pop_back();
    two.pop_back();
    RecordingDrawer drawer;
    NullPerturber none;
    ShiftPerturber still(0, 0);
    drawer.FillPerturbedPolygon(Rect(0, 0, 20, 20), two, none, 1.0, false, kNoTile);
    drawer.FillDisplacedPolygon(Rect(0, 0, 20, 20), two, still, 1.0, false, kNoTile);
    drawer.FillPerturbedPolygon(Rect(0, 0, 20, 20), PolygonEdgeList(), none, 1.0, false, kNoTile);
    EXPECT_TRUE(drawer.calls.empty());
}

TEST(StrokeRasterTest, DisplacedPolygonIsSampledAtTheMovedPoint)
{
    const Rect clip(0, 0, 60, 60);
    const PolygonEdgeList square = Square(DoublePoint(30, 30), 20, 0);
    RecordingDrawer plain, moved;
    NullPerturber none;
    ShiftPerturber shift(3.0, -2.0);
    plain.FillPerturbedPolygon(clip, square, none, 1.5, false, kNoTile);
    moved.FillDisplacedPolygon(clip, square, shift, 1.5, false, kNoTile);
    // Pixel p shows what the plain polygon has at p + (3, -2).
    for (const auto& entry : moved.calls) {
        const int x = entry.first.first, y = entry.first.second;
        EXPECT_NEAR(entry.second[0], plain.CoverageAt(x + 3, y - 2), 1e-12);
    }
    EXPECT_NEAR(moved.TotalCoverage(), plain.TotalCoverage(), 1e-9);

    // The depth is capped at 100, so a wide soft edge never reaches full coverage.
    RecordingDrawer soft;
    ShiftPerturber still(0, 0);
    soft.FillDisplacedPolygon(Rect(0, 0, 240, 240), Square(DoublePoint(120, 120), 220, 0), still, 400.0, false,
                              kNoTile);
    double most = 0;
    for (const auto& entry : soft.calls)
        most = std::max(most, entry.second[0]);
    EXPECT_DOUBLE_EQ(most, 100.0 / 400.0);
}

/// Pushes that change from each pixel to the next, made a row at a time.
class RippledPerturber : public IPerturb {
public:
    static double At(int32_t x, int32_t y) { return ((x * 7 + y * 3) % 5 - 2) * 0.9; }
    double Offset(const IntPoint& p) override { return At(p.x, p.y); }
    double MaxOffset() override { return 1.8; }
    void OffsetsAlongRow(int32_t x0, int32_t y, int32_t n, double* out) override
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = At(x0 + i, y);
    }
};

class RippledShift : public IPerturb2D {
public:
    static Vector2<double> At(int32_t x, int32_t y)
    {
        return Vector2<double>(RippledPerturber::At(x, y), RippledPerturber::At(y, x + 1));
    }
    Vector2<double> Displacement(const IntPoint& p) override { return At(p.x, p.y); }
    double MaxDisplacement() override { return 2.6; }
    void DisplacementsAlongRow(int32_t x0, int32_t y, int32_t n, Vector2<double>* out) override
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = At(x0 + i, y);
    }
};

TEST(StrokeRasterTest, EveryPixelTakesItsOwnPushFromRowsMadeAtOnce)
{
    // Shapes wider than the pieces a row's pushes are made in, partly out of
    // the clip, with pushes that differ from each pixel to the next.
    const Rect clip(-40, -30, 340, 330);
    const double softness = 1.5;
    const auto soft = [&](double v) { return std::min(v / softness, 1.0); };

    RippledPerturber push;
    struct Disc {
        DoublePoint center;
        double radius;
    };
    // One wider than a piece, one a few pixels across.
    for (const Disc& c : {Disc{DoublePoint(150.3, 140.6), 160.0}, Disc{DoublePoint(20.7, 31.2), 6.5}}) {
        SCOPED_TRACE(c.radius);
        RecordingDrawer disc;
        disc.FillPerturbedDisc(clip, c.center, c.radius, push, softness, false, kNoTile);
        size_t discPixels = 0;
        for (int32_t y = clip.top; y < clip.bottom; ++y) {
            for (int32_t x = clip.left; x < clip.right; ++x) {
                const double o = RippledPerturber::At(x, y);
                const double dx = x - c.center.x;
                const double dy = y - c.center.y;
                const double d = std::sqrt(dx * dx + dy * dy);
                ASSERT_EQ(disc.Drawn(x, y), d < c.radius + o) << x << "," << y;
                if (d < c.radius + o) {
                    ++discPixels;
                    ASSERT_EQ(disc.CoverageAt(x, y), soft(c.radius + o - d)) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(disc.calls.size(), discPixels);
    }

    const PolygonEdgeList square = Square(DoublePoint(150.5, 140.25), 300.0, 0.2);
    RecordingDrawer polygon;
    polygon.FillPerturbedPolygon(clip, square, push, softness, false, kNoTile);
    RippledShift shift;
    RecordingDrawer displaced;
    displaced.FillDisplacedPolygon(clip, square, shift, softness, false, kNoTile);
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        for (int32_t x = clip.left; x < clip.right; ++x) {
            double m = std::numeric_limits<double>::infinity();
            for (const PolygonEdge& e : square)
                m = std::min(m, e.line.NormalDistance(DoublePoint(x, y)));
            const double o = RippledPerturber::At(x, y);
            // Edge distances are carried along the row, so allow for their
            // rounding where the push puts the pixel right on the outline.
            if (std::fabs(m + o) > 1e-7) {
                ASSERT_EQ(polygon.Drawn(x, y), m + o > 0.0) << x << "," << y;
                if (m + o > 0.0)
                    ASSERT_NEAR(polygon.CoverageAt(x, y), soft(m + o), 1e-7) << x << "," << y;
            }

            const Vector2<double> d = RippledShift::At(x, y);
            const DoublePoint q(x + d.x, y + d.y);
            double moved = 100.0;
            for (const PolygonEdge& e : square)
                moved = std::min(moved, e.line.NormalDistance(q));
            ASSERT_EQ(displaced.Drawn(x, y), moved > 0.0) << x << "," << y;
            if (moved > 0.0)
                ASSERT_EQ(displaced.CoverageAt(x, y), soft(moved)) << x << "," << y;
        }
    }
}

// ---- quad strips and polylines -------------------------------------------------

std::vector<StripVertex<unsigned char>> VerticalStrip(double x, const std::vector<double>& ys, double halfWidth)
{
    // Walking down the image, the walker's left is +x.
    std::vector<StripVertex<unsigned char>> strip;
    for (double y : ys)
        strip.emplace_back(DoublePoint(x + halfWidth, y), DoublePoint(x - halfWidth, y), Pixel<unsigned char>());
    return strip;
}

TEST(StrokeRasterTest, QuadStripDrawsEachPixelBetweenCrossEdgesOnce)
{
    const Rect clip(0, 0, 40, 40);
    RecordingDrawer drawer;
    drawer.FillQuadStrip(clip, VerticalStrip(20, {5, 12, 20}, 4.0), 1.0, false, kNoTile);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Boxes exclude their right edge (x = 24), where the depth is 0 anyway.
            const bool between = y >= 5 && y < 20 && x >= 16 && x < 24;
            ASSERT_EQ(drawer.Drawn(x, y), between) << x << "," << y;
            if (!between)
                continue;
            // The shared cross edge at y = 12 goes to the later quad only.
            ASSERT_EQ(drawer.calls[std::make_pair(x, y)].size(), 1u) << x << "," << y;
            const double depth = 4.0 - std::fabs(x - 20.0);
            EXPECT_DOUBLE_EQ(drawer.CoverageAt(x, y), std::min(1.0, std::max(0.0, depth)));
        }
    }
    // A side itself reaches the sink with coverage 0.
    EXPECT_TRUE(drawer.Drawn(16, 8));
    EXPECT_EQ(drawer.CoverageAt(16, 8), 0.0);

    RecordingDrawer single;
    single.FillQuadStrip(clip, VerticalStrip(20, {5}, 4.0), 1.0, false, kNoTile);
    EXPECT_TRUE(single.calls.empty());
}

TEST(StrokeRasterTest, DegenerateStripVerticesGiveTrianglesWithoutFailure)
{
    std::vector<StripVertex<unsigned short>> strip;
    strip.emplace_back(DoublePoint(14, 5), DoublePoint(6, 5), Pixel<unsigned short>());
    strip.emplace_back(DoublePoint(10, 15), DoublePoint(10, 15), Pixel<unsigned short>()); // a point
    RecordingDrawer drawer;
    drawer.FillQuadStrip(Rect(0, 0, 20, 20), strip, 1.0, false, kNoTile);
    EXPECT_FALSE(drawer.calls.empty());
    EXPECT_GT(drawer.CoverageAt(10, 12), 0.0);
    EXPECT_TRUE(drawer.Drawn(6, 14)); // between the cross edges, beyond a side
    EXPECT_EQ(drawer.CoverageAt(6, 14), 0.0);
    EXPECT_FALSE(drawer.Drawn(10, 15));
}

TEST(StrokeRasterTest, ThickPolylineCoversTheCapsuleAroundItsSegments)
{
    const Rect clip(0, 0, 70, 50);
    const std::vector<PolylineVertex> line = {PolylineVertex(DoublePoint(12, 25.5), 6.0),
                                              PolylineVertex(DoublePoint(35, 20.25), 6.0),
                                              PolylineVertex(DoublePoint(57.5, 27), 6.0)};
    RecordingDrawer drawer;
    drawer.DrawThickPolyline(clip, line, 1.0, false, kNoTile);
    auto distanceToSegment = [](const DoublePoint& p, const DoublePoint& a, const DoublePoint& b) {
        const double vx = b.x - a.x, vy = b.y - a.y;
        double t = ((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy);
        t = std::max(0.0, std::min(1.0, t));
        return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
    };
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 70; ++x) {
            const DoublePoint p(x, y);
            const double d = std::min(distanceToSegment(p, line[0].center, line[1].center),
                                      distanceToSegment(p, line[1].center, line[2].center));
            double best = 0.0;
            if (drawer.Drawn(x, y)) {
                for (double c : drawer.calls[std::make_pair(x, y)])
                    best = std::max(best, c);
            }
            // The joint's strip vertex sits on the bisecting normal at the full
            // radius, which narrows the band a little at the bend.
            if (d < 6.0 - 1.5) {
                EXPECT_EQ(best, 1.0) << x << "," << y;
            }
            // At the outer side of a bend the sharp joint may reach a bit further.
            if (d > 6.0 * 1.2) {
                EXPECT_EQ(best, 0.0) << x << "," << y;
            }
        }
    }
    RecordingDrawer one;
    one.DrawThickPolyline(clip, {PolylineVertex(DoublePoint(10, 10), 5)}, 1.0, false, kNoTile);
    EXPECT_TRUE(one.calls.empty());
}

// ---- tile mode ----------------------------------------------------------------

TEST(StrokeRasterTest, TileModeWrapsShapesAroundTheTile)
{
    const Rect tile(0, 0, 64, 48);
    NullPerturber none;
    RecordingDrawer corner;
    corner.FillPerturbedDisc(tile, DoublePoint(0, 0), 10.0, none, 1.5, true, tile);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double d = std::sqrt(TorusDistanceSquared(tile, DoublePoint(x, y), DoublePoint(0, 0)));
            ASSERT_EQ(corner.Drawn(x, y), d < 10.0) << x << "," << y;
            if (d < 10.0) {
                EXPECT_DOUBLE_EQ(corner.CoverageAt(x, y), std::min(1.0, (10.0 - d) / 1.5));
            }
        }
    }
    EXPECT_TRUE(corner.Drawn(63, 47));
    EXPECT_TRUE(corner.Drawn(63, 0));
    EXPECT_TRUE(corner.Drawn(0, 47));

    // Without tile mode the same disc is a quarter, clipped.
    RecordingDrawer clipped;
    clipped.FillPerturbedDisc(tile, DoublePoint(0, 0), 10.0, none, 1.5, false, tile);
    EXPECT_FALSE(clipped.Drawn(63, 47));
    EXPECT_TRUE(clipped.Drawn(0, 0));
    size_t quarter = 0;
    for (const auto& entry : corner.calls)
        quarter += (entry.first.first < 10 && entry.first.second < 10) ? 1 : 0;
    EXPECT_EQ(clipped.calls.size(), quarter);
    for (const auto& entry : clipped.calls) {
        EXPECT_EQ(entry.second[0], corner.CoverageAt(entry.first.first, entry.first.second));
    }

    // A clip smaller than the tile keeps only wrapped pixels inside it.
    RecordingDrawer part;
    part.FillPerturbedDisc(Rect(0, 0, 32, 48), DoublePoint(0, 0), 10.0, none, 1.5, true, tile);
    for (const auto& entry : part.calls) {
        EXPECT_LT(entry.first.first, 32);
    }
    EXPECT_TRUE(part.Drawn(0, 47));

    // A strip crossing the seam is drawn whole: same coverage total as in the middle.
    RecordingDrawer seam, middle;
    seam.FillQuadStrip(tile, VerticalStrip(62, {-6, 10, 30}, 5.0), 1.0, true, tile);
    middle.FillQuadStrip(tile, VerticalStrip(30, {10, 26, 46}, 5.0), 1.0, true, tile);
    EXPECT_NEAR(seam.TotalCoverage(), middle.TotalCoverage(), 1e-9);
    EXPECT_TRUE(seam.Drawn(1, 0));
    EXPECT_TRUE(seam.Drawn(62, 47));

    // A polygon sticking out of the tile wraps to the opposite side, unchanged in area.
    RecordingDrawer poly, polyInside;
    poly.FillPerturbedPolygon(tile, Square(DoublePoint(60, 40), 16, 0.3), none, 1.0, true, tile);
    polyInside.FillPerturbedPolygon(tile, Square(DoublePoint(30, 20), 16, 0.3), none, 1.0, true, tile);
    EXPECT_NEAR(poly.TotalCoverage(), polyInside.TotalCoverage(), 1e-6);
    EXPECT_TRUE(poly.Drawn(2, 40));
}

TEST(StrokeRasterTest, AbsurdShapesStayBounded)
{
    const Rect tile(0, 0, 32, 32);
    NullPerturber none;
    RecordingDrawer drawer;
    // Radius far beyond the image, NaN and infinite centres: bounded scans.
    drawer.FillPerturbedDisc(tile, DoublePoint(16, 16), 1e12, none, 1.0, true, tile);
    EXPECT_EQ(drawer.calls.size(), 32u * 32u);
    for (const auto& entry : drawer.calls)
        EXPECT_EQ(entry.second.size(), 9u); // the tile and its eight neighbours
    drawer.calls.clear();
    drawer.FillPerturbedDisc(tile, DoublePoint(NAN, 3), 5.0, none, 1.0, false, kNoTile);
    drawer.FillPerturbedDisc(tile, DoublePoint(INFINITY, 3), 5.0, none, 1.0, true, tile);
    drawer.FillPerturbedDisc(tile, DoublePoint(5, 5), 3.0, none, 0.0, false, kNoTile);
    for (const auto& entry : drawer.calls)
        for (double c : entry.second)
            EXPECT_EQ(c, 1.0); // softness 0 gives hard edges, never NaN
    RecordingDrawer emptyTile;
    emptyTile.FillPerturbedDisc(tile, DoublePoint(5, 5), 3.0, none, 1.0, true, Rect());
    EXPECT_TRUE(emptyTile.calls.empty());
}

// ---- colour strips ------------------------------------------------------------

template <typename T>
void CheckColourStrip()
{
    const int32_t kMax = SampleTraits<T>::kMax;
    Image<T> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 30, 30));
    image.Fill(static_cast<T>(kMax / 5));

    PixelFormat colourFormat(ColorModelRGB, 3, true);
    Pixel<T> red(colourFormat);
    red.data[0] = static_cast<T>(kMax);
    red.data[1] = 0;
    red.data[2] = 0;
    red.data[3] = static_cast<T>(kMax);
    Pixel<T> clear(red);
    clear.data[3] = 0;
    std::vector<StripVertex<T>> strip;
    strip.emplace_back(DoublePoint(10, 2), DoublePoint(4, 2), red);    // quad 2..12 is opaque red
    strip.emplace_back(DoublePoint(10, 12), DoublePoint(4, 12), clear); // quad 12..22 is transparent
    strip.emplace_back(DoublePoint(10, 22), DoublePoint(4, 22), red);
    DidoraRasterize::FillQuadStrip(image, strip, 1.0, false, Rect());

    const T* deep = image.PixelAddress(7, 6);
    EXPECT_EQ(deep[0], kMax);
    EXPECT_EQ(deep[1], 0);
    EXPECT_EQ(deep[3], kMax);
    // Half a pixel inside the side: half the alpha over the old colour.
    const T* edge = image.PixelAddress(4, 6);
    EXPECT_EQ(edge[0], kMax / 5); // on the side: m = 0, skipped
    const T* transparent = image.PixelAddress(7, 15);
    EXPECT_EQ(transparent[0], kMax / 5);
    EXPECT_EQ(transparent[3], kMax / 5);
    const T* outside = image.PixelAddress(7, 25);
    EXPECT_EQ(outside[0], kMax / 5);

    // A soft pixel: depth 0.5 with softness 1 gives alpha trunc(0.5 max + 0.5).
    Image<T> soft(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 30, 30));
    soft.Fill(0);
    std::vector<StripVertex<T>> band;
    band.emplace_back(DoublePoint(10.5, 2), DoublePoint(3.5, 2), red);
    band.emplace_back(DoublePoint(10.5, 20), DoublePoint(3.5, 20), red);
    DidoraRasterize::FillQuadStrip(soft, band, 1.0, false, Rect());
    EXPECT_EQ(soft.PixelAddress(4, 10)[3], static_cast<T>(0.5 * kMax + 0.5));
    EXPECT_EQ(soft.PixelAddress(4, 10)[0], kMax); // over transparent: the colour itself
    EXPECT_EQ(soft.PixelAddress(5, 10)[3], kMax);

    // Tile mode wraps pixels that fall outside the image.
    Image<T> wrapped(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 30, 30));
    wrapped.Fill(0);
    std::vector<StripVertex<T>> across;
    across.emplace_back(DoublePoint(33, 10), DoublePoint(27, 10), red);
    across.emplace_back(DoublePoint(33, 20), DoublePoint(27, 20), red);
    DidoraRasterize::FillQuadStrip(wrapped, across, 1.0, true, Rect(0, 0, 30, 30));
    EXPECT_EQ(wrapped.PixelAddress(1, 15)[3], kMax);
    EXPECT_EQ(wrapped.PixelAddress(29, 15)[3], kMax);
    EXPECT_EQ(wrapped.PixelAddress(15, 15)[3], 0);
}

TEST(StrokeRasterTest, ColourStripCompositesEachQuadsColour8Bit) { CheckColourStrip<unsigned char>(); }
TEST(StrokeRasterTest, ColourStripCompositesEachQuadsColour16Bit) { CheckColourStrip<unsigned short>(); }

/// A soft and a deep pixel of a strip drawn on images of several layouts give
/// what the pixel "over" rule gives for the strip's colour at the pixel's
/// alpha over the image's pixel.
template <typename T>
void CheckColourStripLayouts()
{
    const int32_t kMax = SampleTraits<T>::kMax;
    struct Layout {
        const char* name;
        PixelFormat format;
    };
    PixelFormat alphaFirst(ColorModelRGB, 3, true);
    alphaFirst.alphaLast = 0;
    const Layout layouts[] = {{"RGB, alpha last", PixelFormat(ColorModelRGB, 3, true)},
                              {"RGB, alpha first", alphaFirst},
                              {"RGB, no alpha", PixelFormat(ColorModelRGB, 3, false)},
                              {"gray, alpha last", PixelFormat(ColorModelGray, 1, true)}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Image<T> image(layout.format, Rect(0, 0, 20, 24));
        Pixel<T> base(layout.format);
        for (int32_t i = 0; i < layout.format.samplesPerPixel; ++i)
            base.data[i] = static_cast<T>(kMax / 7 * (i + 2));
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 20; ++x)
                std::copy(base.data, base.data + layout.format.samplesPerPixel, image.PixelAddress(x, y));

        Pixel<T> colour(PixelFormat(layout.format.colorModel, layout.format.colorChannels, true));
        for (int32_t i = 0; i < colour.format.colorChannels; ++i)
            colour.ColorSamples()[i] = static_cast<T>(kMax - kMax / 5 * i);
        *colour.AlphaSample() = static_cast<T>(kMax * 3 / 4);
        std::vector<StripVertex<T>> band;
        band.emplace_back(DoublePoint(10.5, 2), DoublePoint(3.5, 2), colour);
        band.emplace_back(DoublePoint(10.5, 20), DoublePoint(3.5, 20), colour);
        DidoraRasterize::FillQuadStrip(image, band, 1.0, false, Rect());

        // Depth 0.5 at column 4 (half the colour's alpha), at least 1 from 5 on.
        const struct {
            int32_t x;
            double weight;
        } pixels[] = {{4, 0.5}, {7, 1.0}};
        for (const auto& p : pixels) {
            Pixel<T> top(colour);
            *top.AlphaSample() = static_cast<T>(p.weight * (kMax * 3 / 4) + 0.5);
            Pixel<T> expected(base);
            expected.CompositeOver(top, base);
            const T* drawn = image.PixelAddress(p.x, 10);
            for (int32_t i = 0; i < layout.format.samplesPerPixel; ++i)
                EXPECT_EQ(drawn[i], expected.data[i]) << "x " << p.x << ", sample " << i;
        }
    }
}

TEST(StrokeRasterTest, ColourStripFollowsTheImagesLayout8Bit)
{
    CheckColourStripLayouts<unsigned char>();
}
TEST(StrokeRasterTest, ColourStripFollowsTheImagesLayout16Bit)
{
    CheckColourStripLayouts<unsigned short>();
}

TEST(StrokeRasterTest, ColourStripInPartsOfTheImageEqualsTheWholeImage)
{
    // A curved, overlapping strip of many quads with soft sides, each quad
    // of its own colour, drawn over the whole image and into views of it cut
    // into blocks: every pixel the same. A block passes over the quads that
    // land elsewhere, so the next quad it draws takes its first edge as the
    // strip would have left it.
    const PixelFormat format(ColorModelRGB, 3, true);
    const Rect whole(0, 0, 61, 47);
    const IntPoint origin(23, 19);
    std::vector<StripVertex<unsigned char>> strip;
    for (int i = 0; i <= 40; ++i) {
        const double t = i * 0.21;
        const DoublePoint centre(18.0 * std::cos(t) + 0.37 * i, 14.0 * std::sin(1.3 * t) - 0.11 * i);
        const DoublePoint n(std::cos(1.3 * t), std::sin(t));
        Pixel<unsigned char> colour(format);
        colour.data[0] = static_cast<unsigned char>(40 + 5 * i);
        colour.data[1] = static_cast<unsigned char>(250 - 6 * i);
        colour.data[2] = static_cast<unsigned char>(7 * i);
        colour.data[3] = static_cast<unsigned char>(120 + 3 * i);
        strip.emplace_back(DoublePoint(centre.x + 2.6 * n.x, centre.y + 2.6 * n.y),
                           DoublePoint(centre.x - 2.6 * n.x, centre.y - 2.6 * n.y), colour);
    }
    Image<unsigned char> once(format, whole);
    Image<unsigned char> parts(format, whole);
    for (int32_t y = 0; y < whole.bottom; ++y)
        for (int32_t x = 0; x < whole.right; ++x)
            for (int c = 0; c < 4; ++c)
                once.PixelAddress(x, y)[c] = parts.PixelAddress(x, y)[c] = static_cast<unsigned char>(x * 3 + y * c);
    DidoraRasterize::FillQuadStrip(once, strip, 1.4, false, Rect(), origin);
    for (const Rect& block : whole.SplitIntoCells(12)) {
        Image<unsigned char> view(parts, block);
        DidoraRasterize::FillQuadStrip(view, strip, 1.4, false, Rect(), origin);
    }
    int64_t drawn = 0;
    for (int32_t y = 0; y < whole.bottom; ++y)
        for (int32_t x = 0; x < whole.right; ++x)
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(parts.PixelAddress(x, y)[c], once.PixelAddress(x, y)[c]) << x << "," << y << " sample " << c;
                drawn += once.PixelAddress(x, y)[c] != static_cast<unsigned char>(x * 3 + y * c) ? 1 : 0;
            }
    EXPECT_GT(drawn, 1000);

    // QuadLandsIn says which quads a view draws.
    EXPECT_TRUE(DidoraRasterize::QuadLandsIn(strip[0].left, strip[0].right, strip[1].left, strip[1].right, whole, false,
                                             Rect(), origin));
    EXPECT_FALSE(DidoraRasterize::QuadLandsIn(strip[0].left, strip[0].right, strip[1].left, strip[1].right,
                                              Rect(0, 0, 5, 5), false, Rect(), origin));

    // The fill with a shade hands over the first vertex of exactly the quads
    // that land in each block, in order, before it draws them: colouring
    // vertices that way draws what the plain fill draws from the same
    // vertices coloured beforehand.
    const auto darken = [](StripVertex<unsigned char>& v) {
        for (int c = 0; c < 3; ++c)
            v.color.data[c] = static_cast<unsigned char>(v.color.data[c] / 2);
    };
    Image<unsigned char> shaded(format, whole);
    Image<unsigned char> before(format, whole);
    for (int32_t y = 0; y < whole.bottom; ++y)
        for (int32_t x = 0; x < whole.right; ++x)
            for (int c = 0; c < 4; ++c)
                shaded.PixelAddress(x, y)[c] = before.PixelAddress(x, y)[c] = static_cast<unsigned char>(x * 3 + y * c);
    size_t passedOver = 0;
    for (const Rect& block : whole.SplitIntoCells(12)) {
        std::vector<size_t> landing;
        std::vector<StripVertex<unsigned char>> coloured = strip;
        for (size_t q = 0; q + 1 < strip.size(); ++q) {
            if (DidoraRasterize::QuadLandsIn(strip[q].left, strip[q].right, strip[q + 1].left, strip[q + 1].right,
                                             block, false, Rect(), origin)) {
                landing.push_back(q);
                darken(coloured[q]);
            }
        }
        passedOver += strip.size() - 1 - landing.size();
        Image<unsigned char> beforeView(before, block);
        DidoraRasterize::FillQuadStrip(beforeView, coloured, 1.4, false, Rect(), origin);
        std::vector<StripVertex<unsigned char>> handedOver = strip;
        std::vector<size_t> handed;
        Image<unsigned char> shadedView(shaded, block);
        DidoraRasterize::FillQuadStrip(
            shadedView, handedOver, 1.4, false, Rect(), origin,
            std::function<void(StripVertex<unsigned char>&, size_t)>([&](StripVertex<unsigned char>& v, size_t i) {
                EXPECT_EQ(&v, &handedOver[i]);
                handed.push_back(i);
                darken(v);
            }));
        EXPECT_EQ(handed, landing) << block.left << "," << block.top;
    }
    EXPECT_GT(passedOver, 100u);
    int64_t darker = 0;
    for (int32_t y = 0; y < whole.bottom; ++y)
        for (int32_t x = 0; x < whole.right; ++x)
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(shaded.PixelAddress(x, y)[c], before.PixelAddress(x, y)[c])
                    << x << "," << y << " sample " << c;
                darker += shaded.PixelAddress(x, y)[c] < parts.PixelAddress(x, y)[c] ? 1 : 0;
            }
    EXPECT_GT(darker, 500);
}

TEST(StrokeRasterTest, ColourStripRowsFourAtATimeEqualThePlainRows)
{
    // Curved strips of many quads (one turning back over itself, one with
    // quads of no length, one with a vertex that is not a number, one whose
    // corners lie on whole pixels, so that pixels lie on its edges), each quad
    // of its own colour and alpha (0 and full among them), with narrow to
    // broad soft sides, over images whose pixels take every kind of alpha,
    // drawn whole and into views cut into blocks: the rows the fill chooses
    // (four pixels at a time on this processor) give what the plain rows give,
    // to the bit.
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "the processor has no AVX2: the fill takes the plain rows only";
    const PixelFormat format(ColorModelRGB, 3, true);
    const Rect whole(0, 0, 67, 53);
    struct Case {
        const char* name;
        double softness;
        double halfWidth;
        double turn; ///< how far the strip bends back
        int kind;    ///< 0 plain, 1 quads of no length, 2 a vertex not a number, 3 whole pixels, 4 far from
                     ///< the origin (boxes saturate before they move), 5 vertices beyond the int range
        IntPoint origin;
    };
    const Case cases[] = {
        {"soft and broad", 4.47, 5.1, 0.21, 0, IntPoint(23, 19)},
        {"sharp and narrow", 0.3, 1.3, 0.13, 0, IntPoint(30, 25)},
        {"softer than wide", 12.0, 2.6, 0.17, 0, IntPoint(-7, 40)},
        {"turning back", 1.4, 3.9, 0.45, 0, IntPoint(33, 26)},
        {"quads of no length", 1.4, 3.2, 0.21, 1, IntPoint(20, 30)},
        {"not a number", 1.4, 3.2, 0.21, 2, IntPoint(20, 30)},
        {"corners on whole pixels", 2.0, 4.0, 0.0, 3, IntPoint(-12, -6)},
        {"far from the origin", 1.4, 3.2, 0.21, 4, IntPoint(2147483000, -2147483000)},
        {"beyond the int range", 1.4, 3.2, 0.21, 5, IntPoint(20, 30)},
    };
    const unsigned char alphas[] = {255, 0, 1, 254, 128, 37, 200, 255, 90};
    uint32_t random = 12345u;
    const auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return static_cast<unsigned char>(random >> 24);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StripVertex<unsigned char>> strip;
        for (int i = 0; i <= 60; ++i) {
            const int k = c.kind == 1 ? i / 2 : i;
            const double t = k * c.turn;
            DoublePoint centre(18.0 * std::cos(t) + 0.37 * k, 14.0 * std::sin(1.3 * t) - 0.11 * k);
            DoublePoint n(std::cos(1.3 * t), std::sin(t));
            if (c.kind == 4)
                centre = DoublePoint(centre.x + 20.0 - c.origin.x, 50.0 * centre.y - c.origin.y);
            if (c.kind == 3) {
                // Down a column, then diagonally: every corner a whole pixel.
                centre = i < 20 ? DoublePoint(20, 2 + 2 * i) : DoublePoint(20 + (i - 19), 40 + (i - 19));
                n = i < 20 ? DoublePoint(1, 0) : DoublePoint(1, -1);
            }
            Pixel<unsigned char> colour(format);
            for (int s = 0; s < 3; ++s)
                colour.data[s] = next();
            colour.data[3] = alphas[i % 9];
            strip.emplace_back(DoublePoint(centre.x + c.halfWidth * n.x, centre.y + c.halfWidth * n.y),
                               DoublePoint(centre.x - c.halfWidth * n.x, centre.y - c.halfWidth * n.y), colour);
        }
        if (c.kind == 2)
            strip[17].left.x = std::nan("");
        if (c.kind == 5) {
            strip[17].left.x = std::numeric_limits<double>::infinity();
            strip[30].right.y = -1e300;
            strip[44].left.x = 3e9;
            strip[45].right.y = -3e9;
        }
        // Backgrounds with alpha 0, full alpha and everything between.
        Image<unsigned char> plain(format, whole);
        for (int32_t y = 0; y < whole.bottom; ++y)
            for (int32_t x = 0; x < whole.right; ++x) {
                unsigned char* p = plain.PixelAddress(x, y);
                for (int s = 0; s < 4; ++s)
                    p[s] = next();
                if ((x + y) % 5 == 0)
                    p[3] = 0;
                else if ((x + y) % 5 == 1)
                    p[3] = 255;
            }
        Image<unsigned char> chosen(format, whole);
        Image<unsigned char> plainBlocks(format, whole);
        Image<unsigned char> chosenBlocks(format, whole);
        Image<unsigned char> before(format, whole);
        for (Image<unsigned char>* image : {&chosen, &plainBlocks, &chosenBlocks, &before})
            image->CopyOverlapFrom(plain);
        using DidoraRasterize::StripRows;
        DidoraRasterize::FillQuadStrip(plain, strip, c.softness, false, Rect(), c.origin, StripRows::Plain);
        DidoraRasterize::FillQuadStrip(chosen, strip, c.softness, false, Rect(), c.origin, StripRows::Chosen);
        for (const Rect& block : whole.SplitIntoCells(12)) {
            Image<unsigned char> plainView(plainBlocks, block);
            Image<unsigned char> chosenView(chosenBlocks, block);
            DidoraRasterize::FillQuadStrip(plainView, strip, c.softness, false, Rect(), c.origin, StripRows::Plain);
            DidoraRasterize::FillQuadStrip(chosenView, strip, c.softness, false, Rect(), c.origin, StripRows::Chosen);
        }
        int64_t changed = 0;
        for (int32_t y = 0; y < whole.bottom; ++y)
            for (int32_t x = 0; x < whole.right; ++x)
                for (int s = 0; s < 4; ++s) {
                    const unsigned char expected = plain.PixelAddress(x, y)[s];
                    ASSERT_EQ(chosen.PixelAddress(x, y)[s], expected) << x << "," << y << " sample " << s;
                    ASSERT_EQ(chosenBlocks.PixelAddress(x, y)[s], plainBlocks.PixelAddress(x, y)[s])
                        << x << "," << y << " sample " << s << " in blocks";
                    changed += expected != before.PixelAddress(x, y)[s] ? 1 : 0;
                }
        EXPECT_GT(changed, 1000);
    }
}

/// A strip's record drawn again: in the colours it was drawn with it gives
/// what the fill gave, in other colours of the same alphas what the fill
/// gives in those, whole and strip by strip over blocks of the image.
template <typename T>
void CheckStripRecord(const PixelFormat& format, DidoraRasterize::StripRows rows)
{
    const int32_t kMax = SampleTraits<T>::kMax;
    struct Case {
        const char* name;
        double softness;
        double halfWidth;
        double turn; ///< how far the strip bends back (far enough, it folds over itself); 0: straight down
        Rect whole;
        IntPoint origin;
    };
    const Case cases[] = {
        {"soft and broad", 4.47, 5.1, 0.21, Rect(0, 0, 67, 53), IntPoint(23, 19)},
        {"sharp and narrow", 0.3, 1.3, 0.13, Rect(0, 0, 67, 53), IntPoint(30, 25)},
        {"folding over itself", 1.4, 3.9, 0.45, Rect(0, 0, 67, 53), IntPoint(33, 26)},
        {"far from the image's corner", 1.4, 3.2, 0.21, Rect(-2000, 700, -1933, 753), IntPoint(-1967, 726)},
        {"rows longer than a run holds", 2.0, 300.0, 0.0, Rect(0, 0, 700, 60), IntPoint(350, 2)},
    };
    uint32_t random = 2024u;
    const auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 16;
    };
    using DidoraRasterize::StripVertex;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two strips over the same points, in colours of the same alphas.
        std::vector<StripVertex<T>> strip[2];
        for (int i = 0; i <= 60; ++i) {
            const double t = i * c.turn;
            DoublePoint centre(18.0 * std::cos(t) + 0.37 * i, 14.0 * std::sin(1.3 * t) - 0.11 * i);
            DoublePoint n(std::cos(1.3 * t), std::sin(t));
            if (c.turn == 0.0) {
                centre = DoublePoint(0.25 * i, 0.9 * i);
                n = DoublePoint(1.0, 0.0);
            }
            const T alpha = static_cast<T>(i % 7 == 0 ? kMax : next() % (kMax + 1));
            for (auto& s : strip) {
                Pixel<T> colour(PixelFormat(format.colorModel, format.colorChannels, true));
                for (int32_t k = 0; k < format.colorChannels; ++k)
                    colour.ColorSamples()[k] = static_cast<T>(next() % (kMax + 1));
                *colour.AlphaSample() = alpha;
                s.emplace_back(DoublePoint(centre.x + c.halfWidth * n.x, centre.y + c.halfWidth * n.y),
                               DoublePoint(centre.x - c.halfWidth * n.x, centre.y - c.halfWidth * n.y), colour);
            }
        }
        Image<T> before(format, c.whole);
        for (int32_t y = c.whole.top; y < c.whole.bottom; ++y)
            for (int32_t x = c.whole.left; x < c.whole.right; ++x) {
                T* p = before.PixelAddress(x, y);
                for (int32_t k = 0; k < format.samplesPerPixel; ++k)
                    p[k] = static_cast<T>(next() % (kMax + 1));
                if (format.hasAlpha && (x + y) % 5 < 2)
                    *(p + format.AlphaIndex()) = static_cast<T>((x + y) % 5 == 0 ? 0 : kMax);
            }
        const auto copy = [&] {
            Image<T> image(format, c.whole);
            image.CopyOverlapFrom(before);
            return image;
        };
        const std::function<void(StripVertex<T>&, size_t)> noShade = [](StripVertex<T>&, size_t) {};
        const auto colourOf = [](std::vector<StripVertex<T>>& s) {
            return [&s](size_t vertex) { return static_cast<const T*>(s[vertex].color.ColorSamples()); };
        };
        const auto packedColourOf = [](std::vector<StripVertex<T>>& s) {
            return [&s](size_t vertex) {
                const T* c = s[vertex].color.ColorSamples();
                return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
                       static_cast<uint32_t>(c[2]) << 16;
            };
        };
        const auto expectSame = [&](const Image<T>& a, const Image<T>& b, const char* what) {
            int64_t differing = 0;
            for (int32_t y = c.whole.top; y < c.whole.bottom; ++y)
                for (int32_t x = c.whole.left; x < c.whole.right; ++x)
                    differing += std::equal(a.PixelAddress(x, y), a.PixelAddress(x, y) + format.samplesPerPixel,
                                            b.PixelAddress(x, y))
                                     ? 0
                                     : 1;
            EXPECT_EQ(differing, 0) << what;
        };

        // Whole: drawn with a record, then the record drawn again.
        DidoraRasterize::StripRecord<T> record;
        Image<T> drawn = copy();
        DidoraRasterize::FillQuadStrip(drawn, strip[0], c.softness, false, Rect(), c.origin, noShade, false, rows,
                                       &record);
        record.Finish();
        ASSERT_TRUE(record.Usable());
        int64_t changed = 0;
        for (int32_t y = c.whole.top; y < c.whole.bottom; ++y)
            for (int32_t x = c.whole.left; x < c.whole.right; ++x)
                changed += drawn.PixelAddress(x, y)[0] != before.PixelAddress(x, y)[0] ? 1 : 0;
        EXPECT_GT(changed, 200);
        for (int k = 0; k < 2; ++k) {
            Image<T> expected = copy();
            DidoraRasterize::FillQuadStrip(expected, strip[k], c.softness, false, Rect(), c.origin, rows);
            Image<T> replayed = copy();
            DidoraRasterize::StripReplay<T> replay(replayed);
            const uint8_t* end = replay.Strip(record.Start(), c.origin, colourOf(strip[k]), packedColourOf(strip[k]));
            EXPECT_EQ(end, record.Start() + record.Bytes() - DidoraRasterize::StripRecord<T>::kSlack);
            expectSame(replayed, expected, k == 0 ? "the colours recorded" : "other colours");
        }

        // Over blocks: one strip per block, drawn again in the same order.
        DidoraRasterize::StripRecord<T> blocks;
        Image<T> expected = copy();
        const std::vector<Rect> parts = c.whole.SplitIntoCells(6);
        for (const Rect& part : parts) {
            Image<T> view(expected, part);
            DidoraRasterize::FillQuadStrip(view, strip[1], c.softness, false, Rect(), c.origin, noShade, false, rows,
                                           &blocks);
        }
        blocks.Finish();
        Image<T> replayed = copy();
        DidoraRasterize::StripReplay<T> replay(replayed);
        const uint8_t* at = blocks.Start();
        for (size_t i = 0; i < parts.size(); ++i)
            at = replay.Strip(at, c.origin, colourOf(strip[1]), packedColourOf(strip[1]));
        expectSame(replayed, expected, "blocks");

        // Two strips over the same pixels: the second's composites of full
        // alpha hide the first's beneath them, which the record then leaves
        // out; drawn again, both strips give what the fill gave.
        DidoraRasterize::StripRecord<T> twoStrips;
        Image<T> both = copy();
        for (auto& s : strip)
            DidoraRasterize::FillQuadStrip(both, s, c.softness, false, Rect(), c.origin, noShade, false, rows,
                                           &twoStrips);
        twoStrips.Finish();
        const size_t full = twoStrips.Bytes();
        const IntPoint origins[2] = {c.origin, c.origin};
        std::vector<uint8_t> quadKept;
        {
            // Stopped, it leaves with the render's stop.
            struct Stopped : AbortTester {
                bool IsAborted() override { return true; }
            } stopped;
            DidoraRasterize::StripRecord<T> copy;
            copy.Append(twoStrips);
            copy.Finish();
            EXPECT_THROW(copy.DropHidden(origins, 2, c.whole, quadKept, &stopped), RenderAbortException);
        }
        twoStrips.DropHidden(origins, 2, c.whole, quadKept);
        EXPECT_LT(twoStrips.Bytes(), full);
        EXPECT_FALSE(quadKept.empty());
        Image<T> again = copy();
        DidoraRasterize::StripReplay<T> bothReplay(again);
        at = twoStrips.Start();
        for (auto& s : strip) {
            // The quads left keep their vertices.
            at = bothReplay.Strip(at, c.origin, colourOf(s), packedColourOf(s));
        }
        expectSame(again, both, "two strips, hidden composites left out");
    }

    // Tile mode records nothing it could draw again.
    DidoraRasterize::StripRecord<T> wrapped;
    Image<T> image(format, Rect(0, 0, 30, 30));
    std::vector<StripVertex<T>> across;
    Pixel<T> colour(PixelFormat(format.colorModel, format.colorChannels, true));
    across.emplace_back(DoublePoint(33, 10), DoublePoint(27, 10), colour);
    across.emplace_back(DoublePoint(33, 20), DoublePoint(27, 20), colour);
    const std::function<void(StripVertex<T>&, size_t)> noShade = [](StripVertex<T>&, size_t) {};
    DidoraRasterize::FillQuadStrip(image, across, 1.0, true, image.Bounds(), IntPoint(0, 0), noShade, false, rows,
                                   &wrapped);
    EXPECT_FALSE(wrapped.Usable());
}

TEST(StrokeRasterTest, AStripsRecordDrawsTheSamePixelsInOtherColours)
{
    using DidoraRasterize::StripRows;
    {
        SCOPED_TRACE("8-bit RGB, alpha last");
        CheckStripRecord<unsigned char>(PixelFormat(ColorModelRGB, 3, true), StripRows::Chosen);
    }
    {
        SCOPED_TRACE("8-bit RGB, plain rows");
        CheckStripRecord<unsigned char>(PixelFormat(ColorModelRGB, 3, true), StripRows::Plain);
    }
    {
        SCOPED_TRACE("8-bit gray, alpha last");
        CheckStripRecord<unsigned char>(PixelFormat(ColorModelGray, 1, true), StripRows::Chosen);
    }
    {
        SCOPED_TRACE("16-bit RGB, alpha last");
        CheckStripRecord<unsigned short>(PixelFormat(ColorModelRGB, 3, true), StripRows::Chosen);
    }
}

TEST(StrokeRasterTest, QuadBoundingRectFloorsAndCeils)
{
    EXPECT_EQ(DidoraRasterize::QuadBoundingRect(DoublePoint(1.5, -2.5), DoublePoint(4.2, 0), DoublePoint(3, 7.1),
                                                DoublePoint(-0.5, 2)),
              Rect(-1, -3, 5, 8));
    EXPECT_EQ(DidoraRasterize::QuadBoundingRect(DoublePoint(2, 2), DoublePoint(2, 2), DoublePoint(2, 2),
                                                DoublePoint(2, 2)),
              Rect(2, 2, 2, 2));
}

// ---- float segments and discs ---------------------------------------------------

TEST(StrokeRasterTest, FloatSegmentsAndDiscsRaisePixelsToTheirCoverage)
{
    SingleChannelImage<float> image(Rect(0, 0, 40, 40));
    image.Fill(0.0f);
    // Half-widths 0.5 are drawn one pixel wide at half the peak.
    DrawTaperedSegment(image, DoublePoint(5, 20), 0.5, DoublePoint(35, 20), 0.5, 1.0f, false, Rect());
    EXPECT_FLOAT_EQ(*image.SampleAddress(20, 20), 0.5f);
    EXPECT_FLOAT_EQ(*image.SampleAddress(20, 19), 0.0f); // one pixel from the centre: on the edge
    EXPECT_FLOAT_EQ(*image.SampleAddress(5, 20), 0.0f);  // flat end through p0
    EXPECT_FLOAT_EQ(*image.SampleAddress(6, 20), 0.5f);

    // Coincident ends: every coverage is 0, nothing non-negative changes.
    SingleChannelImage<float> still(Rect(0, 0, 20, 20));
    still.Fill(0.25f);
    DrawTaperedSegment(still, DoublePoint(10, 10), 3, DoublePoint(10, 10), 3, 1.0f, false, Rect());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(*still.SampleAddress(x, y), 0.25f);
        }

    // A disc of radius 0.25 is drawn with radius 1 and peak 0.25; higher values stay.
    SingleChannelImage<float> disc(Rect(0, 0, 10, 10));
    disc.Fill(0.0f);
    *disc.SampleAddress(5, 5) = 0.9f;
    DrawDisc(disc, DoublePoint(5, 5.5), 0.25, 1.0f, false, Rect());
    EXPECT_FLOAT_EQ(*disc.SampleAddress(5, 5), 0.9f);
    EXPECT_FLOAT_EQ(*disc.SampleAddress(5, 6), 0.125f);
    EXPECT_FLOAT_EQ(*disc.SampleAddress(5, 7), 0.0f);

    // Wide segment: its area (sum) matches the quadrilateral within the soft edge.
    SingleChannelImage<float> wide(Rect(0, 0, 60, 60));
    wide.Fill(0.0f);
    DrawTaperedSegment(wide, DoublePoint(10.3, 12.1), 4.0, DoublePoint(48.2, 44.7), 4.0, 1.0f, false, Rect());
    double sum = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            sum += *wide.SampleAddress(x, y);
    const double length = std::hypot(48.2 - 10.3, 44.7 - 12.1);
    // Coverage 1 from one pixel inside each of the four sides.
    const double expected = 8.0 * length - length - 8.0 + 4.0 / 3.0;
    EXPECT_NEAR(sum, expected, 0.05 * 2 * (length + 8.0));
}

TEST(StrokeRasterTest, FloatDrawingWrapsIntoTheTile)
{
    const Rect tile(0, 0, 32, 32);
    SingleChannelImage<float> wrapped(tile), plain(Rect(-16, -16, 48, 48));
    wrapped.Fill(0.0f);
    plain.Fill(0.0f);
    DrawDisc(wrapped, DoublePoint(31, 2), 4.0, 1.0f, true, tile);
    DrawTaperedSegment(wrapped, DoublePoint(-3, 16), 2.0, DoublePoint(6, 20), 3.0, 0.75f, true, tile);
    DrawDisc(plain, DoublePoint(31, 2), 4.0, 1.0f, false, Rect());
    DrawTaperedSegment(plain, DoublePoint(-3, 16), 2.0, DoublePoint(6, 20), 3.0, 0.75f, false, Rect());
    // Every tile pixel holds the largest value of its copies in the larger plain image.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            float expected = 0.0f;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const IntPoint q(x + 32 * i, y + 32 * j);
                    if (plain.Bounds().ContainsPoint(q))
                        expected = std::max(expected, *plain.SampleAddress(q.x, q.y));
                }
            ASSERT_EQ(*wrapped.SampleAddress(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_GT(*wrapped.SampleAddress(0, 2), 0.0f);
    EXPECT_GT(*wrapped.SampleAddress(31, 17), 0.0f);
}

} // namespace
} // namespace didora
