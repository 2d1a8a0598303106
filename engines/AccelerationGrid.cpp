/*
 * Sorts points into bins so that a neighbour query looks at a few bins instead of every point. A
 * derived constructor works out its bin size and then calls CreateBins; until that succeeds, Store
 * and the queries find no bins and return at once. A query turns its reach into a box, gathers the
 * bins under it through the virtual BinsInBox into m_scratch, and then tests each point by exact
 * distance. Callers are expected to ask HasPointCloserThan before Store, because the bin capacity
 * rests on that spacing.
 */
#include "engines/AccelerationGrid.h"

#include "image/core/Numeric.h"

#include <cmath>
#include <new>

namespace didora {

namespace {

int32_t SaturateToInt32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// NaN fails the comparison, so it is rejected along with zero, negative and infinite distances.
bool DistanceIsUsable(double d)
{
    return d > 0.0 && std::isfinite(d);
}

} // namespace

AccelerationGrid::AccelerationGrid(const Rect& domain, double minimumDistance, int32_t capacity)
    : m_domain(domain), m_distance(minimumDistance), m_distanceSquared(minimumDistance * minimumDistance)
{
    m_capacity = capacity < 1 ? 1 : (capacity > kMaxCapacity ? kMaxCapacity : capacity);
}

AccelerationGrid::~AccelerationGrid()
{
    DeleteBinBuffer(m_bins);
}

void AccelerationGrid::DeleteBinBuffer(BinImage* bins)
{
    delete bins;
}

// Each factor is the edge at which one point too many would just fit. For capacity 1, a square of
// edge 0.7071 d has diagonal d, so two points inside are closer than d. For capacity 3, four
// points need the corners of a square of edge d.
double AccelerationGrid::BinSizeFactor() const
{
    double f;
    switch (m_capacity) {
    case 1:
        f = 0.7071067811865475;
        break;
    case 2:
        f = 0.9659258262890683;
        break;
    case 3:
        f = 1.0;
        break;
    case 4:
        f = 1.4142135623730951;
        break;
    default:
        f = std::sqrt(m_capacity * 0.5);
        break;
    }
    // The small margin keeps rounding from letting an extra point into a bin.
    return f - 1e-5;
}

void AccelerationGrid::CreateBins(const Rect& binRect)
{
    if (binRect.IsEmpty())
        return;
    if (binRect.Area() > kMaxBins)
        throw std::bad_alloc();
    // Allocating before deleting leaves the old bins and m_binRect intact if new throws.
    BinImage* bins = new BinImage(binRect);
    DeleteBinBuffer(m_bins);
    m_bins = bins;
    m_binRect = binRect;
    ClearBins();
}

void AccelerationGrid::ClearBins()
{
    if (!m_bins)
        return;
    BinImage::LeftToRightTopToBottomIterator it(*m_bins);
    for (it.Begin(); it.IsValid(); it.Next())
        it.current->count = 0;
}

// Does no range check of its own: Store tests m_binRect first, and BinsInBox clips or wraps its
// range.
AccelerationGrid::Bin* AccelerationGrid::BinAt(int32_t x, int32_t y) const
{
    return m_bins->SampleAddress(x, y);
}

Rect AccelerationGrid::BinRect(const DoubleRect& box) const
{
    const IntPoint a = BinOf(DoublePoint(box.left, box.top));
    const IntPoint b = BinOf(DoublePoint(box.right, box.bottom));
    // The far corner's bin must be included, hence the + 1 for an exclusive edge. With bins of 10,
    // a box from 5 to 25 gives columns 0 to 2 and right = 3. The sum is 64-bit because b.x may
    // already be INT32_MAX.
    return Rect(a.x, a.y, SaturateToInt32(static_cast<int64_t>(b.x) + 1),
                SaturateToInt32(static_cast<int64_t>(b.y) + 1));
}

void AccelerationGrid::AppendBinsOf(const Rect& range, std::vector<Bin*>& out) const
{
    if (range.IsEmpty())
        return;
    for (int32_t y = range.top; y < range.bottom; ++y)
        for (int32_t x = range.left; x < range.right; ++x)
            out.push_back(BinAt(x, y));
}

bool AccelerationGrid::Store(const DoublePoint& p)
{
    if (!m_bins)
        return false;
    // The point is not wrapped, so even the tilable grid drops one lying left of its tile.
    const IntPoint b = BinOf(p);
    if (!m_binRect.ContainsPoint(b))
        return false;
    Bin* bin = BinAt(b.x, b.y);
    // Guards the array's fixed size, not m_capacity.
    if (bin->count >= kMaxCapacity)
        return false; // cannot happen while the minimum-distance invariant holds
    bin->points[bin->count] = p;
    ++bin->count;
    return true;
}

int64_t AccelerationGrid::PointCapacity() const
{
    return m_binRect.Area() * m_capacity;
}

void AccelerationGrid::AllPoints(std::vector<DoublePoint>& out, double scale) const
{
    if (!m_bins)
        return;
    // The scale must not be zero. A scale of 2 turns (10, 6) into (5, 3).
    const double inverse = 1.0 / scale;
    BinImage::LeftToRightTopToBottomIterator it(*m_bins);
    for (it.Begin(); it.IsValid(); it.Next()) {
        const Bin& bin = *it.current;
        for (int32_t i = 0; i < bin.count; ++i)
            out.push_back(DoublePoint(bin.points[i].x * inverse, bin.points[i].y * inverse));
    }
}

void AccelerationGrid::PointsWithin(double radius, const DoublePoint& center, std::vector<DoublePoint>& out,
                                    bool skipSelf)
{
    if (!m_bins)
        return;
    DoubleRect box(center.x, center.y, center.x, center.y);
    box.Inflate(radius);
    m_scratch.clear();
    BinsInBox(box, m_scratch);
    const double radiusSquared = radius * radius;
    for (const Bin* bin : m_scratch) {
        for (int32_t i = 0; i < bin->count; ++i) {
            const DoublePoint& q = bin->points[i];
            if (skipSelf && q.x == center.x && q.y == center.y)
                continue;
            const Vector2<double> v = Difference(q, center);
            // The result is placed relative to center, so on a torus it may lie outside the tile:
            // with a tile from 0 to 100, center 98 and q at 3 give 103.
            if (radiusSquared > v.x * v.x + v.y * v.y)
                out.push_back(DoublePoint(center.x + v.x, center.y + v.y));
        }
    }
}

bool AccelerationGrid::HasPointCloserThan(const DoublePoint& p)
{
    if (!m_bins)
        return false;
    DoubleRect box(p.x, p.y, p.x, p.y);
    // Any point closer than d lies within this box, so no other bins need a look.
    box.Inflate(m_distance);
    m_scratch.clear();
    BinsInBox(box, m_scratch);
    for (const Bin* bin : m_scratch) {
        for (int32_t i = 0; i < bin->count; ++i) {
            if (m_distanceSquared > SquaredDistance(p, bin->points[i]))
                return true;
        }
    }
    return false;
}

// ---- tilable ----------------------------------------------------------------

AccelerationGridTilable::AccelerationGridTilable(const Rect& tile, double minimumDistance, int32_t capacity)
    : AccelerationGrid(tile, minimumDistance, capacity)
{
    // The bin sizes stay 0 here; Store and the queries return before BinOf would divide by them.
    if (tile.IsEmpty() || !DistanceIsUsable(minimumDistance))
        return;
    const double edge = minimumDistance * BinSizeFactor();
    const double width = static_cast<double>(tile.right) - tile.left;
    const double height = static_cast<double>(tile.bottom) - tile.top;
    const double columns = std::ceil(width / edge);
    const double rows = std::ceil(height / edge);
    // Compared as doubles before the casts below, which could overflow. The negated form also
    // catches NaN.
    if (!(columns * rows <= static_cast<double>(kMaxBins)))
        throw std::bad_alloc();
    // Rounding the counts up can only shrink the bins, so the capacity bound still holds. Width
    // 100, d = 10 and capacity 3 give edge 9.9999, 11 columns and bins about 9.09 wide.
    m_binWidth = width / columns;
    m_binHeight = height / rows;
    CreateBins(Rect(0, 0, static_cast<int32_t>(columns), static_cast<int32_t>(rows)));
}

// In a tile from 0 to 100, points at x = 2 and x = 98 with equal y are 4 apart, giving 16.
double AccelerationGridTilable::SquaredDistance(const DoublePoint& a, const DoublePoint& b) const
{
    return TorusDistanceSquared(m_domain, a, b);
}

Vector2<double> AccelerationGridTilable::Difference(const DoublePoint& a, const DoublePoint& b) const
{
    const DoublePoint d = m_domain.TorusDelta(a, b);
    return Vector2<double>(d.x, d.y);
}

IntPoint AccelerationGridTilable::BinOf(const DoublePoint& p) const
{
    return IntPoint(FloorToInt((p.x - m_domain.left) / m_binWidth), FloorToInt((p.y - m_domain.top) / m_binHeight));
}

void AccelerationGridTilable::BinsInBox(const DoubleRect& box, std::vector<Bin*>& out)
{
    if (!m_bins)
        return;
    Rect range = BinRect(box);
    // A range at least as wide as the grid covers it whole in that axis;
    // settling that here keeps the wrap free of extreme coordinates.
    if (static_cast<int64_t>(range.right) - range.left >= m_binRect.right) {
        // The bin rectangle starts at 0, so its right edge is also the column count. With 11
        // columns, a range from -3 to 9 becomes 0 to 11.
        range.left = 0;
        range.right = m_binRect.right;
    }
    if (static_cast<int64_t>(range.bottom) - range.top >= m_binRect.bottom) {
        range.top = 0;
        range.bottom = m_binRect.bottom;
    }
    std::vector<Rect> pieces;
    // A range across the seam is split: with 11 columns, -2 to 1 becomes 9 to 11 and 0 to 1.
    m_binRect.WrapIntoPieces(range, pieces);
    for (const Rect& piece : pieces)
        AppendBinsOf(piece, out);
}

// ---- non-tilable ------------------------------------------------------------

AccelerationGridNonTilable::AccelerationGridNonTilable(const Rect& domain, double minimumDistance, int32_t capacity)
    : AccelerationGrid(domain, minimumDistance, capacity)
{
    if (domain.IsEmpty() || !DistanceIsUsable(minimumDistance))
        return;
    m_binSize = minimumDistance * BinSizeFactor();
    // BinRect calls this class's BinOf, so m_binSize must be set first.
    const Rect binRect = BinRect(DoubleRect(domain.left, domain.top, domain.right, domain.bottom));
    const double columns = static_cast<double>(binRect.right) - binRect.left;
    const double rows = static_cast<double>(binRect.bottom) - binRect.top;
    if (!(columns * rows <= static_cast<double>(kMaxBins)))
        throw std::bad_alloc();
    CreateBins(binRect);
}

double AccelerationGridNonTilable::SquaredDistance(const DoublePoint& a, const DoublePoint& b) const
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

Vector2<double> AccelerationGridNonTilable::Difference(const DoublePoint& a, const DoublePoint& b) const
{
    return Vector2<double>(a.x - b.x, a.y - b.y);
}

IntPoint AccelerationGridNonTilable::BinOf(const DoublePoint& p) const
{
    // Floor, not truncation: with bins of 7, x = -3 belongs to bin -1. Truncation would merge it
    // into bin 0, making that bin twice as wide and breaking the capacity bound.
    return IntPoint(FloorToInt(p.x / m_binSize), FloorToInt(p.y / m_binSize));
}

void AccelerationGridNonTilable::BinsInBox(const DoubleRect& box, std::vector<Bin*>& out)
{
    if (!m_bins)
        return;
    Rect range = BinRect(box);
    // Without the clip, a box reaching past the domain would address bins that do not exist.
    range.Intersect(m_binRect);
    AppendBinsOf(range, out);
}

} // namespace didora
