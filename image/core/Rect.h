#pragma once
// Integer and real rectangles, points, and the splits that cut render areas
// into tiles and cells.
//
// Convention for every rectangle here: right and bottom are exclusive. A rect
// is empty unless left < right and top < bottom; nothing normalises a rect.
// All operations are pure value operations, safe on any thread.

#include <cstdint>
#include <vector>

namespace didora {

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;

    IntPoint() = default;
    IntPoint(int32_t px, int32_t py) : x(px), y(py) {}

    bool operator==(const IntPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const IntPoint& o) const { return !(*this == o); }
};

struct DoublePoint {
    double x = 0.0;
    double y = 0.0;

    DoublePoint() = default;
    DoublePoint(double px, double py) : x(px), y(py) {}

    bool operator==(const DoublePoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const DoublePoint& o) const { return !(*this == o); }
};

/// Real-valued rectangle with the same meaning of the sides as `Rect`.
struct DoubleRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    DoubleRect() = default;
    DoubleRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }

    bool operator==(const DoubleRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const DoubleRect& o) const { return !(*this == o); }

    /// Moves every side outward by d (inward for negative d).
    void Inflate(double d) { InflateXY(d, d); }
    void InflateXY(double dx, double dy)
    {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    /// Grows the rect to hold p (min of left/top, max of right/bottom).
    void Include(const DoublePoint& p);
    /// Replaces the rect by the bounding box of its corners turned by `angle`
    /// radians about its own centre.
    void RotateAboutCenter(double angle);
    /// Replaces the rect by the bounding box of its corners turned by `angle`
    /// radians about `center` (no rounding).
    void RotateAbout(double angle, const DoublePoint& center);
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    Rect() = default;
    Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    /// From the top-left corner and the exclusive bottom-right corner.
    Rect(const IntPoint& topLeft, const IntPoint& bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}

    void SetTopLeft(const IntPoint& p) { left = p.x; top = p.y; }
    void SetBottomRight(const IntPoint& p) { right = p.x; bottom = p.y; }
    IntPoint TopLeft() const { return IntPoint(left, top); }
    IntPoint BottomRight() const { return IntPoint(right, bottom); }

    /// right - left and bottom - top (negative for a rect whose sides cross).
    /// Computed in 64 bits and wrapped, so extreme coordinates never overflow.
    int32_t Width() const { return static_cast<int32_t>(static_cast<int64_t>(right) - left); }
    int32_t Height() const { return static_cast<int32_t>(static_cast<int64_t>(bottom) - top); }
    /// Width x height in 64 bits; 0 for an empty rect.
    int64_t Area() const
    {
        return IsEmpty() ? 0 : (static_cast<int64_t>(right) - left) * (static_cast<int64_t>(bottom) - top);
    }

    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }

    bool IsEmpty() const { return !(left < right && top < bottom); }
    /// Equal widths and equal heights.
    bool SameSize(const Rect& o) const { return Width() == o.Width() && Height() == o.Height(); }
    static bool SameSize(const Rect& a, const Rect& b) { return a.SameSize(b); }
    /// (0, 0, width, height).
    Rect AtOrigin() const { return Rect(0, 0, Width(), Height()); }

    // Containment.
    bool ContainsPoint(const IntPoint& p) const
    {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }
    bool ContainsPoint(int32_t x, int32_t y) const { return ContainsPoint(IntPoint(x, y)); }
    bool ContainsDoublePoint(const DoublePoint& p) const
    {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }
    bool ContainsDoublePoint(double x, double y) const { return ContainsDoublePoint(DoublePoint(x, y)); }
    /// left <= x < right and top <= y < bottom in single precision.
    bool ContainsPointF(float x, float y) const
    {
        return static_cast<float>(left) <= x && x < static_cast<float>(right) && static_cast<float>(top) <= y &&
               y < static_cast<float>(bottom);
    }
    /// left <= x <= right - 1 and top <= y <= bottom - 1.
    bool ContainsInclusive(const DoublePoint& p) const
    {
        return left <= p.x && p.x <= static_cast<double>(right) - 1.0 && top <= p.y &&
               p.y <= static_cast<double>(bottom) - 1.0;
    }
    /// ContainsInclusive in single precision.
    bool ContainsInclusiveF(float x, float y) const
    {
        return static_cast<float>(left) <= x && x <= static_cast<float>(right) - 1.0f &&
               static_cast<float>(top) <= y && y <= static_cast<float>(bottom) - 1.0f;
    }
    /// True when this rect is empty or lies wholly inside `o`.
    bool IsInside(const Rect& o) const
    {
        return IsEmpty() || (o.left <= left && o.top <= top && right <= o.right && bottom <= o.bottom);
    }

    // Set operations.
    // (Inline: the rasterisers clip a box per shape.)
    /// In place: the overlap with `o`; all four coordinates 0 when there is none.
    void Intersect(const Rect& o) { Intersection(*this, o, *this); }
    /// Writes the overlap of `a` and `b` into `out` (all zero when there is none).
    static void Intersection(const Rect& a, const Rect& b, Rect& out)
    {
        const Rect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                     a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
        out = r.IsEmpty() ? Rect() : r;
    }
    /// The overlap of `a` and `b` as a new rect (all zero when there is none).
    static Rect Intersection(const Rect& a, const Rect& b)
    {
        Rect out;
        Intersection(a, b, out);
        return out;
    }
    /// The smallest rect holding both. When this rect is empty the result is
    /// `o` unchanged (even if empty); when `o` is empty it is this rect.
    Rect United(const Rect& o) const;
    static Rect United(const Rect& a, const Rect& b) { return a.United(b); }
    /// The parts of this rect outside `o`: up to four disjoint pieces in the
    /// order top, right, bottom, left.
    std::vector<Rect> Subtract(const Rect& o) const;

    // Moving and scaling. Integer divisions truncate toward zero.
    void Offset(const IntPoint& d);
    void Inflate(int32_t n) { InflateXY(n, n); }
    Rect Inflated(int32_t n) const { return InflatedXY(n, n); }
    void InflateXY(int32_t dx, int32_t dy);
    Rect InflatedXY(int32_t dx, int32_t dy) const
    {
        Rect r = *this;
        r.InflateXY(dx, dy);
        return r;
    }
    Rect& operator*=(int32_t n);
    Rect& operator/=(int32_t n);
    /// Every coordinate v becomes (v + n - 1) / n.
    void DivideRoundUp(int32_t n);
    /// left/top become (v + n - 1) / n; right/bottom become v / n.
    void DivideInward(int32_t n);
    /// A copy with every coordinate v replaced by floor(v * s + 0.5).
    Rect Scaled(double s) const;
    /// In place, r = 1 / s: left/top = floor(v * r), right/bottom = ceil(v * r).
    void DivideOutward(double s);
    /// DivideOutward with 1 / sx for left and right and 1 / sy for top and bottom.
    void DivideOutwardXY(double sx, double sy);
    /// In place: the bounding rect (floor / ceil) of the four corners turned by
    /// `angle` radians about `center`; right and bottom are used as coordinates.
    void RotateAbout(double angle, const IntPoint& center);

    // Points.
    /// x clamped to [left, right - 1], y to [top, bottom - 1].
    IntPoint ClampPoint(const IntPoint& p) const;
    /// Mirrors a point once about the first/last pixel of each side; a point
    /// still outside is clamped into the rect.
    DoublePoint ReflectPoint(const DoublePoint& p) const;
    IntPoint ReflectIntPoint(const IntPoint& p) const;
    /// p taken modulo the rect: x = left + PositiveModulo(x - left, width),
    /// likewise y. A rect without width (height) leaves x (y) at left (top).
    IntPoint WrapPoint(const IntPoint& p) const;

    // Splitting; the caller owns the returned vectors.
    /// Exactly n (>= 1) near-square cells of roughly equal area. For rects at
    /// least n pixels each way they are disjoint and cover the rect; cells of a
    /// remainder strip may be empty. Results for rects of 2^32 pixels or more
    /// are unspecified (the area is an unsigned 32-bit product).
    std::vector<Rect> SplitIntoCells(int32_t n) const;
    /// How many cells to cut the rect into for n (< 1 counts as 1) workers so
    /// that SplitIntoCells gives disjoint cells covering it: n when the rect
    /// is at least n pixels each way and holds fewer than 2^32 pixels, else 1.
    /// (Below that size the cells of the split can coincide: a 2 x 2 rect cut
    /// for 3 workers gives the whole rect three times.)
    int32_t DisjointCellCount(int32_t n) const;
    /// Square tiles of side `edge` (>= 1), clipped to the rect: rows from the
    /// bottom edge upward, each row left to right. Empty rect: no tiles.
    std::vector<Rect> SplitIntoTiles(int32_t edge) const;
    /// n (>= 1) horizontal bands of equal height; the last takes the remainder.
    std::vector<Rect> SplitIntoRows(int32_t n) const;
    /// Another name of SplitIntoRows.
    std::vector<Rect> SplitIntoStrips(int32_t n) const { return SplitIntoRows(n); }
    // The same splits with the rect as first argument.
    static std::vector<Rect> SplitIntoCells(const Rect& r, int32_t n) { return r.SplitIntoCells(n); }
    static std::vector<Rect> SplitIntoTiles(const Rect& r, int32_t edge) { return r.SplitIntoTiles(edge); }
    static std::vector<Rect> SplitIntoStrips(const Rect& r, int32_t n) { return r.SplitIntoRows(n); }
    /// Called on the period rect: the pieces of the period that `r` covers when
    /// taken modulo the period (at most four; x ranges outer). Empty `r`: none.
    std::vector<Rect> SplitOnTorus(const Rect& r) const;
    /// Same pieces as SplitOnTorus, appended to `out`.
    void WrapIntoPieces(const Rect& r, std::vector<Rect>& out) const
    {
        const std::vector<Rect> pieces = SplitOnTorus(r);
        out.insert(out.end(), pieces.begin(), pieces.end());
    }

    // Periodic plane tiled by copies of this rect.
    /// Shortest offset from b to a among the nine neighbouring copies; the
    /// earliest of equally short candidates wins (the plain offset first).
    DoublePoint TorusDelta(const DoublePoint& a, const DoublePoint& b) const;
    static DoublePoint TorusDelta(const Rect& period, const DoublePoint& a, const DoublePoint& b)
    {
        return period.TorusDelta(a, b);
    }
};

/// Squared length of `period.TorusDelta(a, b)`.
double TorusDistanceSquared(const Rect& period, const DoublePoint& a, const DoublePoint& b);
/// The copy of q (shifted by -1, 0 or +1 periods per axis) nearest to p.
DoublePoint NearestTorusCopy(const Rect& period, const DoublePoint& p, const DoublePoint& q);

/// Relates pixel positions of `from` to those of `to` so that the first and
/// last pixel of each side correspond. A side of one pixel (or none) uses the
/// fixed ratio 0.5.
struct RectMapping {
    Rect from;
    Rect to;
    double xRatio = 0.5;
    double yRatio = 0.5;
    double xInverse = 0.5;
    double yInverse = 0.5;

    RectMapping() = default;
    RectMapping(const Rect& fromRect, const Rect& toRect);

    /// A point of `from` mapped into `to`.
    DoublePoint Map(const DoublePoint& p) const
    {
        return DoublePoint(to.left + (p.x - from.left) * xRatio, to.top + (p.y - from.top) * yRatio);
    }
    /// A point of `to` mapped back into `from`.
    DoublePoint Unmap(const DoublePoint& p) const
    {
        return DoublePoint(from.left + (p.x - to.left) * xInverse, from.top + (p.y - to.top) * yInverse);
    }
};

} // namespace didora
