/*
 * Does the arithmetic of half-open rectangles: set operations, scaling, point addressing at the
 * borders, splitting into work pieces, and distances on a plane that repeats with the rect as its
 * period. Integer edges are widened to 64 bits or double for the calculation and stored back
 * through Wrap32 or SaturatingToInt. Both kinds of rect share RotateCorners, and the periodic
 * distance functions share NearestOffset. SplitIntoCells calls itself for the part its grid leaves
 * over, and DisjointCellCount tells beforehand whether a given cell count suits it. RectMapping
 * precomputes the ratios between the pixel positions of two rects.
 */
#include "image/core/Rect.h"

#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace didora {

namespace {

// Coordinates are computed in 64 bits and stored back wrapped to 32 bits, so
// extreme rects from outside input give defined (if meaningless) results.
inline int32_t Wrap32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

inline int32_t Min32(int64_t a, int64_t b) { return Wrap32(a < b ? a : b); }

// Squareness of two lengths: the smaller over the larger, in single precision.
// Both lengths zero gives NaN, which makes every comparison with it false.
inline float Squareness(float a, float b)
{
    return a < b ? a / b : b / a;
}

// Rotates four corners about (cx, cy) and returns the box around them. A quarter turn of the box
// 0, 0, 4, 2 about (2, 1) gives x from 1 to 3 and y from -1 to 3, up to rounding.
void RotateCorners(double angle, double cx, double cy, const double xs[4], const double ys[4], double& minX,
                   double& minY, double& maxX, double& maxY)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const double dx = xs[i] - cx;
        const double dy = ys[i] - cy;
        const double x = cx + dx * c - dy * s;
        const double y = cy + dx * s + dy * c;
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
        } else {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
}

} // namespace

// ---- DoubleRect -----------------------------------------------------------

void DoubleRect::Include(const DoublePoint& p)
{
    // There is no emptiness test, so the present edges count even when they enclose nothing: 0, 0,
    // 0, 0 with the point (5, 5) becomes 0, 0, 5, 5. The point's own coordinate becomes the edge,
    // with no pixel added.
    left = std::min(p.x, left);
    top = std::min(p.y, top);
    right = std::max(p.x, right);
    bottom = std::max(p.y, bottom);
}

void DoubleRect::RotateAboutCenter(double angle)
{
    RotateAbout(angle, DoublePoint((left + right) / 2.0, (top + bottom) / 2.0));
}

void DoubleRect::RotateAbout(double angle, const DoublePoint& center)
{
    // The corners are copied first because RotateCorners writes its results straight into left,
    // top, right and bottom.
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    RotateCorners(angle, center.x, center.y, xs, ys, left, top, right, bottom);
}

// ---- Rect: set operations -------------------------------------------------

Rect Rect::United(const Rect& o) const
{
    // An empty rect is dropped, not merged, since its coordinates would otherwise stretch the
    // result. With both empty the result is o.
    if (IsEmpty())
        return o;
    if (o.IsEmpty())
        return *this;
    return Rect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

std::vector<Rect> Rect::Subtract(const Rect& o) const
{
    // The pieces turn around the intersection like a pinwheel, so none overlaps another. Taking 3,
    // 3, 6, 6 out of 0, 0, 10, 10 leaves 0, 0, 6, 3, then 6, 0, 10, 6, then 3, 6, 10, 10 and 0, 3,
    // 3, 10: 91 pixels, which is 100 - 9. When o covers the whole rect, all four tests fail and
    // the list is empty.
    std::vector<Rect> out;
    const Rect i = Intersection(*this, o);
    if (i.IsEmpty()) {
        if (!IsEmpty())
            out.push_back(*this);
        return out;
    }
    out.reserve(4);
    if (left < i.right && top < i.top)
        out.emplace_back(left, top, i.right, i.top);
    if (i.right < right && top < i.bottom)
        out.emplace_back(i.right, top, right, i.bottom);
    if (i.left < right && i.bottom < bottom)
        out.emplace_back(i.left, i.bottom, right, bottom);
    if (left < i.left && i.top < bottom)
        out.emplace_back(left, i.top, i.left, bottom);
    return out;
}

// ---- Rect: moving and scaling ---------------------------------------------

void Rect::Offset(const IntPoint& d)
{
    left = Wrap32(static_cast<int64_t>(left) + d.x);
    right = Wrap32(static_cast<int64_t>(right) + d.x);
    top = Wrap32(static_cast<int64_t>(top) + d.y);
    bottom = Wrap32(static_cast<int64_t>(bottom) + d.y);
}

void Rect::InflateXY(int32_t dx, int32_t dy)
{
    // Negative amounts shrink, and nothing stops the edges from crossing: dx = -3 on a width of 4
    // leaves a width of -2.
    left = Wrap32(static_cast<int64_t>(left) - dx);
    top = Wrap32(static_cast<int64_t>(top) - dy);
    right = Wrap32(static_cast<int64_t>(right) + dx);
    bottom = Wrap32(static_cast<int64_t>(bottom) + dy);
}

Rect& Rect::operator*=(int32_t n)
{
    // A negative n reverses the order of the edges, so the result then counts as inverted.
    left = Wrap32(static_cast<int64_t>(left) * n);
    top = Wrap32(static_cast<int64_t>(top) * n);
    right = Wrap32(static_cast<int64_t>(right) * n);
    bottom = Wrap32(static_cast<int64_t>(bottom) * n);
    return *this;
}

Rect& Rect::operator/=(int32_t n)
{
    if (n == 0)
        return *this; // no meaningful result; leave the rect as it is
    // Division truncates toward zero, so edges on both sides of the origin move inward to it: -3
    // and 3 divided by 2 become -1 and 1.
    left = Wrap32(static_cast<int64_t>(left) / n);
    top = Wrap32(static_cast<int64_t>(top) / n);
    right = Wrap32(static_cast<int64_t>(right) / n);
    bottom = Wrap32(static_cast<int64_t>(bottom) / n);
    return *this;
}

void Rect::DivideRoundUp(int32_t n)
{
    if (n == 0)
        return;
    // For positive edges and n, adding n - 1 turns truncation into rounding up: 5 by 4 is 8 / 4 =
    // 2, while 4 by 4 is 7 / 4 = 1. The four edges share one function, so two rects that touch
    // still touch afterwards.
    auto up = [n](int32_t v) { return Wrap32((static_cast<int64_t>(v) + n - 1) / n); };
    left = up(left);
    top = up(top);
    right = up(right);
    bottom = up(bottom);
}

void Rect::DivideInward(int32_t n)
{
    if (n == 0)
        return;
    // Left and top round the other way from right and bottom, which keeps just the cells lying
    // wholly inside. For n = 4 the span 1..11 becomes 1..2, the one cell that covers 4..8. A span
    // inside one cell comes out inverted: 1..3 becomes 1..0.
    left = Wrap32((static_cast<int64_t>(left) + n - 1) / n);
    top = Wrap32((static_cast<int64_t>(top) + n - 1) / n);
    right = Wrap32(static_cast<int64_t>(right) / n);
    bottom = Wrap32(static_cast<int64_t>(bottom) / n);
}

Rect Rect::Scaled(double s) const
{
    // Halves round toward positive infinity: 3 * 0.5 gives 2 and -3 * 0.5 gives -1. Each edge is
    // rounded by itself, so neighbours keep their common edge, but equal widths at different
    // positions may come out different.
    auto scale = [s](int32_t v) { return SaturatingToInt(std::floor(v * s + 0.5)); };
    return Rect(scale(left), scale(top), scale(right), scale(bottom));
}

void Rect::DivideOutward(double s)
{
    DivideOutwardXY(s, s);
}

void Rect::DivideOutwardXY(double sx, double sy)
{
    // Floor on the near edges and ceil on the far ones make the result cover the whole source:
    // 1..11 divided by 4 is 0.25..2.75 and becomes 0..3.
    const double rx = 1.0 / sx;
    const double ry = 1.0 / sy;
    left = SaturatingToInt(std::floor(left * rx));
    top = SaturatingToInt(std::floor(top * ry));
    right = SaturatingToInt(std::ceil(right * rx));
    bottom = SaturatingToInt(std::ceil(bottom * ry));
}

void Rect::RotateAbout(double angle, const IntPoint& center)
{
    const double xs[4] = {double(left), double(right), double(left), double(right)};
    const double ys[4] = {double(top), double(top), double(bottom), double(bottom)};
    double minX, minY, maxX, maxY;
    RotateCorners(angle, center.x, center.y, xs, ys, minX, minY, maxX, maxY);
    // Rounding outward keeps the rotated corners inside the integer box.
    left = SaturatingToInt(std::floor(minX));
    top = SaturatingToInt(std::floor(minY));
    right = SaturatingToInt(std::ceil(maxX));
    bottom = SaturatingToInt(std::ceil(maxY));
}

// ---- Rect: points ---------------------------------------------------------

IntPoint Rect::ClampPoint(const IntPoint& p) const
{
    const int64_t lastX = static_cast<int64_t>(right) - 1;
    const int64_t lastY = static_cast<int64_t>(bottom) - 1;
    int64_t x = p.x, y = p.y;
    if (x > lastX)
        x = lastX;
    // The lower bound is tested last so that it wins in an empty rect: for 5..5 lastX is 4, and a
    // point at 10 goes to 4 and then to 5.
    if (x < left)
        x = left;
    if (y > lastY)
        y = lastY;
    if (y < top)
        y = top;
    return IntPoint(Wrap32(x), Wrap32(y));
}

IntPoint Rect::ReflectIntPoint(const IntPoint& p) const
{
    // Mirrors about the border pixels themselves, so a border pixel is not repeated: in 0..10, -1
    // goes to 1 and 10 goes to 8.
    const int64_t lastX = static_cast<int64_t>(right) - 1;
    const int64_t lastY = static_cast<int64_t>(bottom) - 1;
    int64_t x = p.x, y = p.y;
    if (x < left)
        x = 2 * static_cast<int64_t>(left) - x;
    else if (x > lastX)
        x = 2 * lastX - x;
    if (y < top)
        y = 2 * static_cast<int64_t>(top) - y;
    else if (y > lastY)
        y = 2 * lastY - y;
    // One mirroring is not enough for points far outside, and these end on a border pixel: in
    // 0..10, 25 becomes 18 - 25 = -7 and then 0. With left as the outer bound, an empty rect
    // yields left.
    x = std::max<int64_t>(left, std::min(x, lastX));
    y = std::max<int64_t>(top, std::min(y, lastY));
    return IntPoint(Wrap32(x), Wrap32(y));
}

IntPoint Rect::WrapPoint(const IntPoint& p) const
{
    auto wrap = [](int32_t v, int32_t lo, int32_t hi) {
        const int64_t period = static_cast<int64_t>(hi) - lo;
        // An empty axis has no period to divide by, so its start is returned.
        if (period <= 0)
            return lo;
        int64_t m = (static_cast<int64_t>(v) - lo) % period;
        // The remainder takes the sign of the dividend, hence the correction: in 0..10, -1 leaves
        // -1 and becomes 9.
        if (m < 0)
            m += period;
        return Wrap32(lo + m);
    };
    return IntPoint(wrap(p.x, left, right), wrap(p.y, top, bottom));
}

DoublePoint Rect::ReflectPoint(const DoublePoint& p) const
{
    const double lastX = static_cast<double>(right) - 1.0;
    const double lastY = static_cast<double>(bottom) - 1.0;
    double x = p.x, y = p.y;
    if (x < left)
        x = 2.0 * left - x;
    else if (x > lastX)
        x = 2.0 * lastX - x;
    if (y < top)
        y = 2.0 * top - y;
    else if (y > lastY)
        y = 2.0 * lastY - y;
    // A mirrored point may lie between the last pixel position and the edge, and it stays there:
    // in 0..10, -9.5 becomes 9.5. A point still outside on either axis has both coordinates
    // clamped, so -12 becomes 12 and then 9.
    if (left <= x && x < right && top <= y && y < bottom)
        return DoublePoint(x, y);
    x = std::max<double>(left, std::min(x, lastX));
    y = std::max<double>(top, std::min(y, lastY));
    return DoublePoint(x, y);
}

// ---- Rect: splitting ------------------------------------------------------

std::vector<Rect> Rect::SplitIntoCells(int32_t n) const
{
    // Returns n cells, counting those from the recursion. Five cells of a 100 x 100 rect are a
    // grid of two by two cells, each 50 x 40, above one strip of 100 x 20, so each cell has 2000
    // pixels.
    if (n < 1)
        n = 1;
    std::vector<Rect> cells;
    cells.reserve(static_cast<size_t>(n));
    if (n == 1) {
        cells.push_back(*this);
        return cells;
    }

    const uint32_t W = static_cast<uint32_t>(right) - static_cast<uint32_t>(left);
    const uint32_t H = static_cast<uint32_t>(bottom) - static_cast<uint32_t>(top);
    const uint64_t count = static_cast<uint64_t>(n);
    uint32_t cols = 1, rows = 1;
    bool rowsPreferred = false;
    // Grows the grid by one row or column at a time, choosing the one whose cells would be
    // squarer, with ties going to the row. If the preferred one would exceed n, the other is
    // tried. The loop ends when neither fits, and the last value of rowsPreferred then decides
    // whether the leftover strip lies below or to the right.
    for (;;) {
        const float rowSq = Squareness(float(W) / float(cols), float(H) / float(rows + 1));
        const float colSq = Squareness(float(W) / float(cols + 1), float(H) / float(rows));
        rowsPreferred = colSq <= rowSq;
        const bool rowFits = uint64_t(cols) * (rows + 1) <= count;
        const bool colFits = uint64_t(cols + 1) * rows <= count;
        if (rowsPreferred) {
            if (rowFits)
                ++rows;
            else if (colFits)
                ++cols;
            else
                break;
        } else {
            if (colFits)
                ++cols;
            else if (rowFits)
                ++rows;
            else
                break;
        }
    }
    const uint32_t rem = static_cast<uint32_t>(count - uint64_t(cols) * rows);

    // The area is an unsigned 32-bit product: it wraps for 2^32 pixels or more.
    const uint32_t cellArea = (W * H) / static_cast<uint32_t>(n);
    uint32_t cellW, cellH;
    // The grid fills the rect along one axis, and the other cell length follows from an equal
    // share of the area. This leaves room for the remaining cells: at 100 x 100 with n = 5, cellW
    // is 50 and cellH is 2000 / 50 = 40.
    if (rowsPreferred) {
        cellW = W / cols;
        cellH = cellW == 0 ? 0 : std::min(cellArea / cellW, H);
    } else {
        cellH = H / rows;
        cellW = cellH == 0 ? 0 : std::min(cellArea / cellH, W);
    }

    Rect united;
    bool unitedStarted = false;
    int32_t maxRight = 0, maxBottom = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < cols; ++j) {
            Rect c;
            c.left = Min32(static_cast<int64_t>(left) + int64_t(j) * cellW, right);
            c.top = Min32(static_cast<int64_t>(top) + int64_t(i) * cellH, bottom);
            c.right = Min32(static_cast<int64_t>(c.left) + cellW, right);
            c.bottom = Min32(static_cast<int64_t>(c.top) + cellH, bottom);
            if (!unitedStarted) {
                united = c;
                unitedStarted = true;
                maxRight = c.right;
                maxBottom = c.bottom;
            } else {
                if (united.IsEmpty())
                    united = c;
                else if (!c.IsEmpty())
                    united = Rect(std::min(united.left, c.left), std::min(united.top, c.top),
                                  std::max(united.right, c.right), std::max(united.bottom, c.bottom));
                maxRight = std::max(maxRight, c.right);
                maxBottom = std::max(maxBottom, c.bottom);
            }
            cells.push_back(c);
        }
    }

    // Cell lengths are truncated, so the last column or row is stretched to the rect's edge: three
    // columns over a width of 10 are 3 wide, and the last becomes 6..10. The side facing the strip
    // is not stretched, because the strip begins where the grid ends.
    const bool stretchRight = rem == 0 || rowsPreferred;
    const bool stretchBottom = rem == 0 || !rowsPreferred;
    for (Rect& c : cells) {
        if (stretchBottom && c.bottom == maxBottom)
            c.bottom = bottom;
        if (stretchRight && c.right == maxRight)
            c.right = right;
    }

    if (rem > 0) {
        const Rect strip = rowsPreferred ? Rect(left, united.bottom, right, bottom)
                                         : Rect(united.right, top, right, bottom);
        // rem is smaller than n, so the recursion ends.
        const std::vector<Rect> more = strip.SplitIntoCells(static_cast<int32_t>(rem));
        cells.insert(cells.end(), more.begin(), more.end());
    }
    return cells;
}

int32_t Rect::DisjointCellCount(int32_t n) const
{
    if (n < 1)
        return 1;
    // When a side is shorter than n, a cell length can truncate to 0, and the area product in
    // SplitIntoCells wraps above UINT32_MAX. In both cases the answer is one cell.
    const int64_t width = static_cast<int64_t>(right) - left;
    const int64_t height = static_cast<int64_t>(bottom) - top;
    if (width < n || height < n || width * height > static_cast<int64_t>(UINT32_MAX))
        return 1;
    return n;
}

std::vector<Rect> Rect::SplitIntoTiles(int32_t edge) const
{
    std::vector<Rect> tiles;
    if (edge < 1 || IsEmpty())
        return tiles;
    const int64_t W = static_cast<int64_t>(right) - left;
    const int64_t H = static_cast<int64_t>(bottom) - top;
    const int64_t across = (W + edge - 1) / edge;
    const int64_t down = (H + edge - 1) / edge;
    const int64_t count = across * down;
    tiles.reserve(static_cast<size_t>(count));

    // Tiles run from left to right, starting with the bottom row and moving up, so partial tiles
    // fall at the right and the top. For 0, 0, 5, 5 and edge 4 the order is 0, 1, 4, 5, then 4, 1,
    // 5, 5, then 0, 0, 4, 1 and 4, 0, 5, 1.
    int64_t cl = left, ct = static_cast<int64_t>(bottom) - edge;
    int64_t cr = static_cast<int64_t>(left) + edge, cb = bottom;
    for (int64_t k = 0; k < count; ++k) {
        Rect t(Wrap32(std::max<int64_t>(cl, left)), Wrap32(std::max<int64_t>(ct, top)),
               Wrap32(std::min<int64_t>(cr, right)), Wrap32(std::min<int64_t>(cb, bottom)));
        if (t.IsEmpty())
            t = Rect();
        tiles.push_back(t);
        // The next tile is placed from the clipped one, so neighbours meet without a gap.
        if (t.right < right) {
            cl = t.right;
            ct = t.top;
            cr = static_cast<int64_t>(t.right) + edge;
            cb = t.bottom;
        } else {
            cl = left;
            ct = static_cast<int64_t>(t.top) - edge;
            cr = static_cast<int64_t>(left) + edge;
            cb = t.top;
        }
    }
    return tiles;
}

std::vector<Rect> Rect::SplitIntoRows(int32_t n) const
{
    if (n < 1)
        n = 1;
    std::vector<Rect> bands;
    bands.reserve(static_cast<size_t>(n));
    // The last band takes the remainder: a height of 10 in three bands is 0..3, 3..6 and 6..10.
    // With more bands than rows h is 0, and the last band holds the whole height while the others
    // are empty.
    const int64_t h = (static_cast<int64_t>(bottom) - top) / n;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t t = top + i * h;
        const int64_t b = i == n - 1 ? static_cast<int64_t>(bottom) : top + (i + 1) * h;
        bands.emplace_back(left, Wrap32(t), right, Wrap32(b));
    }
    return bands;
}

std::vector<Rect> Rect::SplitOnTorus(const Rect& r) const
{
    std::vector<Rect> pieces;
    if (r.IsEmpty())
        return pieces;

    struct Range {
        int32_t from, to;
    };
    // Ranges along one axis of the period [pLo, pHi) covered by [lo, hi).
    auto axis = [](int32_t pLo, int32_t pHi, int32_t lo, int32_t hi, Range out[2]) -> int {
        const int64_t period = static_cast<int64_t>(pHi) - pLo;
        // A span of a full period or more is cut to one period, so no position is covered twice.
        // An empty period is passed on as it is.
        if (static_cast<int64_t>(hi) - lo >= period || period <= 0) {
            out[0] = {pLo, pHi};
            return 1;
        }
        auto wrap = [&](int32_t v) {
            int64_t m = (static_cast<int64_t>(v) - pLo) % period;
            if (m < 0)
                m += period;
            return Wrap32(pLo + m);
        };
        const int32_t wl = wrap(lo);
        const int32_t wr = wrap(hi);
        // The span is shorter than the period here, so wl and wr differ, and wr below wl means
        // that it crosses the seam: 8..13 in 0..10 becomes 8..10 and 0..3.
        if (wl < wr) {
            out[0] = {wl, wr};
            return 1;
        }
        out[0] = {wl, pHi};
        out[1] = {pLo, wr};
        return 2;
    };

    Range xs[2], ys[2];
    // The axes are independent, so a rect that crosses both seams gives two times two pieces.
    const int nx = axis(left, right, r.left, r.right, xs);
    const int ny = axis(top, bottom, r.top, r.bottom, ys);
    pieces.reserve(static_cast<size_t>(nx * ny));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            pieces.emplace_back(xs[i].from, ys[j].from, xs[i].to, ys[j].to);
    return pieces;
}

// ---- periodic distances ---------------------------------------------------

namespace {

DoublePoint NearestOffset(const Rect& period, double dx, double dy)
{
    const double W = static_cast<double>(period.right) - period.left;
    const double H = static_cast<double>(period.bottom) - period.top;
    // Shifts reach one period each way, which is enough when both points lie in the period. Over a
    // width of 10, a difference of 25 is brought down to 15 and no further.
    const double cand[9][2] = {{dx, dy},         {dx - W, dy - H}, {dx, dy - H},
                               {dx + W, dy - H}, {dx - W, dy},     {dx + W, dy},
                               {dx - W, dy + H}, {dx, dy + H},     {dx + W, dy + H}};
    DoublePoint best(cand[0][0], cand[0][1]);
    double bestSq = best.x * best.x + best.y * best.y;
    for (int i = 1; i < 9; ++i) {
        const double sq = cand[i][0] * cand[i][0] + cand[i][1] * cand[i][1];
        // The strict comparison keeps the earlier candidate on a tie, so the unshifted offset is
        // preferred.
        if (sq < bestSq) {
            bestSq = sq;
            best = DoublePoint(cand[i][0], cand[i][1]);
        }
    }
    return best;
}

} // namespace

DoublePoint Rect::TorusDelta(const DoublePoint& a, const DoublePoint& b) const
{
    // The result points from b to a: over a width of 10, a.x = 1 and b.x = 9 give -8, and the
    // shifted 2 is shorter.
    return NearestOffset(*this, a.x - b.x, a.y - b.y);
}

double TorusDistanceSquared(const Rect& period, const DoublePoint& a, const DoublePoint& b)
{
    const DoublePoint d = period.TorusDelta(a, b);
    return d.x * d.x + d.y * d.y;
}

DoublePoint NearestTorusCopy(const Rect& period, const DoublePoint& p, const DoublePoint& q)
{
    // The copy of q may lie outside the period: over a width of 10, p.x = 9 and q.x = 1 give 11.
    const DoublePoint d = NearestOffset(period, q.x - p.x, q.y - p.y);
    return DoublePoint(p.x + d.x, p.y + d.y);
}

// ---- RectMapping ----------------------------------------------------------

RectMapping::RectMapping(const Rect& fromRect, const Rect& toRect) : from(fromRect), to(toRect)
{
    const double fw = static_cast<double>(from.right) - from.left;
    const double fh = static_cast<double>(from.bottom) - from.top;
    const double tw = static_cast<double>(to.right) - to.left;
    const double th = static_cast<double>(to.bottom) - to.top;
    // Subtracting 1 counts the steps between pixels, so first maps to first and last to last: from
    // width 5 to width 9 the ratio is 8 / 4 = 2, and pixel 4 lands on pixel 8. A width of 1 or
    // less has no step to divide by and gets 0.5.
    xRatio = fw > 1.0 ? (tw - 1.0) / (fw - 1.0) : 0.5;
    yRatio = fh > 1.0 ? (th - 1.0) / (fh - 1.0) : 0.5;
    xInverse = tw > 1.0 ? (fw - 1.0) / (tw - 1.0) : 0.5;
    yInverse = th > 1.0 ? (fh - 1.0) / (th - 1.0) : 0.5;
}

} // namespace didora
