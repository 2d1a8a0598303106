/*
 * Grows stripe centre lines over a grid of rows and turns the finished ones into vertex lists. The
 * rows' ordered crossing lists are the shared state: CollectGaps reads them for free intervals,
 * StartStripe places a pair of strands in one, and Step moves the strands, tests them against
 * their nearest crossings and records where they pass. A caller seeds with StartStripe(false),
 * since branching needs an existing crossing, then calls Step while strands grow and reads
 * Outlines last. Random draws and the order of strands in the growing list affect what follows, so
 * reordering either changes the layout.
 */
#include "effects/AnimalFur/ZebraStripeGrower.h"

#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace didora::animalfur {

namespace {

// Compared with cross products, which grow with segment length, and with a determinant, so it is
// not a distance in pixels.
constexpr double kTolerance = 1e-5;

StripeCrossing Border(double x, double y)
{
    StripeCrossing c;
    c.id = -1;
    c.x = x;
    c.y = y;
    c.slope = 0.0;
    c.rowStep = 0;
    return c;
}

// Takes the crossing by value, so the one stored in the row stays put; id, slope and rowStep
// survive the move, and StartStripe needs them to follow the neighbour.
StripeCrossing MovedTo(StripeCrossing c, double x)
{
    c.x = x;
    return c;
}

// Zero counts as positive. SegmentIntersection rules out values within the tolerance first, so
// that choice does not decide a result there.
bool SameSign(double a, double b)
{
    return (a >= 0.0) == (b >= 0.0);
}

} // namespace

// ---------------------------------------------------------------------------
// StripeStrand

StripeStrand StripeStrand::MakeFollowing(ZebraStripeGrower* grower, int32_t id, double x, int32_t row, double slope,
                                         int32_t rowStep, StrandMode mode, int32_t partner)
{
    StripeStrand s;
    s.grower = grower;
    s.growing = true;
    s.id = id;
    s.mode = mode;
    s.partner = partner;
    // Wrapped before the first point is built, so that the strand and its first point hold the
    // same x.
    s.x = grower->tileable ? WrapCoordinate(x, grower->width) : x;
    s.row = row;
    s.slope = slope;
    s.rowStep = rowStep;
    StripeCrossing first;
    first.id = id;
    first.x = s.x;
    first.y = row * grower->rowHeight;
    first.slope = slope;
    first.rowStep = rowStep;
    s.points.push_back(first);
    return s;
}

StripeStrand StripeStrand::MakeFree(ZebraStripeGrower* grower, int32_t id, double x, int32_t row, double slope,
                                    int32_t rowStep)
{
    return MakeFollowing(grower, id, x, row, slope, rowStep, StrandMode::Free, -2);
}

// ---------------------------------------------------------------------------
// ZebraStripeGrower

ZebraStripeGrower::ZebraStripeGrower(bool tileableArea, const Rect& fullArea, double stripeSpacing, int32_t seedValue,
                                     double angle, double variation, double halfWidthValue)
    : tileable(tileableArea), area(fullArea), localArea(fullArea.AtOrigin()), spacing(stripeSpacing), seed(seedValue),
      random(seedValue), halfWidth(halfWidthValue)
{
    width = std::max(0, localArea.Width());
    height = std::max(0, localArea.Height());
    // Guards the division below: an empty area keeps rowHeight and rowCount at 0, so CollectGaps
    // finds nothing and StartStripe returns false.
    if (width > 0.0 && height > 0.0) {
        rowHeight = FitCellSize(height, 10.0, 4);
        rowCount = std::max(0, RoundToInt(height / rowHeight));
    }
    rows.resize(static_cast<size_t>(rowCount));
    random.Seed(seed);
    // The factor turns degrees into radians. At 30 degrees and a row height of 10 a free strand
    // may shift about 5 pixels sideways per row.
    maxSlope = std::sin(angle * 0.017453292) * rowHeight;

    const IntPoint size(localArea.Width(), localArea.Height());
    slopeNoise.reset(new NoiseField<double>(DoublePoint(3.2 * spacing, 5.1 * spacing), 0.2 * variation * rowHeight,
                                            seed, 1.0, tileable, size, true));
    widthNoiseCell = DoublePoint(spacing, 3.0 * spacing);
    // With variation 1 and halfWidth 4 this is 2, so radii run from 2 to 6; with variation 0 it is
    // still 1, a quarter of halfWidth.
    widthNoiseAmplitude = 0.5 * (0.5 * variation + 0.5) * halfWidth;

    // Legitimate growth records about one crossing per stripe and row, and a
    // row holds about W / E stripes; the bound is far above that and only
    // stops strands that would otherwise run forever (a strand that keeps
    // running parallel to its own earlier lap on a tiling area never collides).
    const double perRow = spacing > 0.0 ? std::ceil(width / spacing) + 2.0 : 2.0;
    // For example, width 1000 and spacing 50 give perRow 22, and 100 rows then allow 16 * 100 * 22
    // + 4096 = 39296 crossings.
    const double bound = 16.0 * rowCount * std::min(perRow, 1e7) + 4096.0;
    maxCrossings = static_cast<int64_t>(std::min(bound, 33554432.0)); // at most 2^25
}

ZebraStripeGrower::~ZebraStripeGrower()
{
    slopeNoise.reset();
    growing.clear();
    finished.clear();
    rows.clear();
}

// Relies on the multimap keeping each row sorted by x. With E 20, W 100 and crossings at 30 and
// 80, the row yields [0, 10] and [50, 60], and nothing after 80 because 80 + 20 already reaches W.
std::vector<StripeGap> ZebraStripeGrower::CollectGaps(bool seedMode) const
{
    std::vector<StripeGap> gaps;
    const double E = spacing;
    const double W = width;
    for (int32_t row = 0; row < rowCount; ++row) {
        const CrossingList& list = rows[static_cast<size_t>(row)];
        const double y = row * rowHeight;
        if (list.empty()) {
            if (seedMode) {
                StripeGap g;
                g.row = row;
                g.hasLeft = false;
                g.hasRight = false;
                g.left = Border(0.0, y);
                g.right = Border(W, y);
                gaps.push_back(g);
            }
            continue;
        }
        const StripeCrossing& first = list.begin()->second;
        const StripeCrossing& last = std::prev(list.end())->second;
        if (first.x - E > 0.0) {
            StripeGap g;
            g.row = row;
            g.hasLeft = false;
            g.hasRight = true;
            g.left = Border(0.0, y);
            g.right = MovedTo(first, first.x - E);
            gaps.push_back(g);
        }
        if (W > last.x + E) {
            StripeGap g;
            g.row = row;
            g.hasLeft = true;
            g.hasRight = false;
            g.left = MovedTo(last, last.x + E);
            g.right = Border(W, y);
            gaps.push_back(g);
        }
        for (auto a = list.begin(), b = std::next(list.begin()); b != list.end(); ++a, ++b) {
            // Strict, so neighbours exactly two spacings apart give no zero-length interval.
            if (b->second.x - E > a->second.x + E) {
                StripeGap g;
                g.row = row;
                g.hasLeft = true;
                g.hasRight = true;
                g.left = MovedTo(a->second, a->second.x + E);
                g.right = MovedTo(b->second, b->second.x - E);
                gaps.push_back(g);
            }
        }
    }
    return gaps;
}

bool ZebraStripeGrower::StartStripe(bool branch)
{
    if (crossingCount > maxCrossings)
        return false;
    const std::vector<StripeGap> gaps = CollectGaps(!branch);
    if (gaps.empty())
        return false;

    if (!branch) {
        std::vector<double> totals;
        totals.reserve(gaps.size());
        double total = 0.0;
        for (const StripeGap& g : gaps) {
            total += g.right.x - g.left.x;
            totals.push_back(total);
        }
        // Draws a position along all intervals laid end to end. With lengths 30 and 10, t = 35
        // passes the first running total, picks the second interval and starts 5 into it.
        double t = random.NextDouble() * total;
        t = WrapCoordinate(t, total);
        size_t chosen = 0;
        // Stops at the last interval even if t is not below its total, so the index stays in
        // range.
        while (chosen + 1 < totals.size() && !(totals[chosen] > t))
            ++chosen;
        const double offset = chosen == 0 ? t : t - totals[chosen - 1];
        const StripeGap& g = gaps[chosen];
        const double x = g.left.x + offset;
        const int32_t row = g.row;

        const double r = random.NextDoubleInRange(0.5, 1.0);
        // The starting slope is between a quarter and half of maxSlope, leaning either way with
        // equal chance.
        double slope = 0.5 * r * maxSlope;
        if (random.NextBool(0.5))
            slope = -slope;

        const int32_t n = nextId;
        nextId += 2;
        growing.push_back(StripeStrand::MakeFree(this, n, x, row, slope, +1));
        // The upward strand gets the negated slope, so the two strands form one straight line
        // through the start.
        growing.push_back(StripeStrand::MakeFree(this, n + 1, x, row, -slope, -1));

        StripeCrossing c;
        c.id = n;
        c.x = x;
        c.y = row * rowHeight;
        c.slope = slope;
        c.rowStep = +1;
        // One entry stands for both strands, as they share this point; it describes the downward
        // one.
        rows[static_cast<size_t>(row)].emplace(x, c);
        ++crossingCount;
        return true;
    }

    // Here each interval is equally likely whatever its length, unlike the seed draw above.
    const int32_t k = random.NextInt(static_cast<int32_t>(std::min<size_t>(gaps.size(), INT32_MAX)));
    const StripeGap& g = gaps[static_cast<size_t>(k)];
    bool useLeft;
    if (g.hasRight && !g.hasLeft)
        useLeft = false;
    else if (g.hasLeft && !g.hasRight)
        useLeft = true;
    else
        useLeft = random.NextBool(0.5);

    // The start is already one spacing from the neighbour, and its slope and direction are taken
    // over so that the new strands begin parallel to it.
    const StripeCrossing b = useLeft ? g.left : g.right;
    const StrandMode mode = useLeft ? StrandMode::FollowLeft : StrandMode::FollowRight;
    const int32_t n = nextId;
    nextId += 2;
    growing.push_back(StripeStrand::MakeFollowing(this, n, b.x, g.row, b.slope, b.rowStep, mode, b.id));
    growing.push_back(StripeStrand::MakeFollowing(this, n + 1, b.x, g.row, -b.slope, -b.rowStep, mode, b.id));
    rows[static_cast<size_t>(g.row)].emplace(b.x, b);
    ++crossingCount;
    return true;
}

// Adds no end point: each strand keeps the points it has. Splicing relinks list nodes without
// copying the strands.
void ZebraStripeGrower::StopAll()
{
    for (StripeStrand& s : growing)
        s.growing = false;
    finished.splice(finished.end(), growing);
}

std::list<StripeStrand>::iterator ZebraStripeGrower::Finish(std::list<StripeStrand>::iterator strand,
                                                            const DoublePoint& end)
{
    StripeStrand& s = *strand;
    StripeCrossing last;
    last.id = s.id;
    last.x = end.x;
    last.y = end.y;
    last.slope = s.slope;
    last.rowStep = s.rowStep;
    s.points.push_back(last);
    s.growing = false;
    // Must be taken before the splice, after which the iterator walks the finished list instead of
    // the growing one.
    const auto next = std::next(strand);
    finished.splice(finished.end(), growing, strand);
    return next;
}

void ZebraStripeGrower::Step()
{
    const double E = spacing;
    const double W = width;
    const double h = rowHeight;
    // Strands move one after another, so a later one already sees the crossings that earlier ones
    // recorded in this same step.
    for (auto it = growing.begin(); it != growing.end();) {
        if (crossingCount > maxCrossings) {
            StopAll();
            return;
        }
        StripeStrand& s = *it;
        s.x += s.slope;
        s.row += s.rowStep;

        if (tileable) {
            s.x = WrapCoordinate(s.x, W);
            s.row = PositiveModulo(s.row, rowCount);
        } else if (s.row < 0 || s.row >= rowCount || s.x < 0.0 || s.x >= W) {
            it = Finish(it, DoublePoint(s.x, s.row * h)); // its last point lies outside the area
            continue;
        }

        const double x = s.x;
        const double y = s.row * h;
        const CrossingList& list = rows[static_cast<size_t>(s.row)];
        bool hasLeft = false;
        bool hasRight = false;
        StripeCrossing left;
        StripeCrossing right;
        if (!list.empty()) {
            // A crossing at exactly x counts as the left neighbour. When tiling, a missing side is
            // taken from the other end of the row: with W 100 and x 95, a first crossing at 3
            // becomes a right neighbour at 103.
            const auto u = list.upper_bound(x);
            if (u != list.end()) {
                right = u->second;
                hasRight = true;
            } else if (tileable) {
                right = list.begin()->second;
                right.x += W;
                hasRight = true;
            }
            if (u != list.begin()) {
                left = std::prev(u)->second;
                hasLeft = true;
            } else if (tileable) {
                left = std::prev(list.end())->second;
                left.x -= W;
                hasLeft = true;
            }
        }

        // The strand's last segment and each neighbour's segment on the row it came from.
        const DoublePoint p0(x - s.slope, y - s.rowStep * h);
        // Both points must be built before the slope is updated below, as p0 undoes the move just
        // made. It is left unwrapped, so the segment stays short at a tile edge.
        const DoublePoint p1(x, y);
        // A neighbour growing the same way is extended back against its slope; one growing the
        // opposite way leaves this row towards the row the strand came from, so its slope is
        // followed forwards. Parallel segments do not collide, which lets a follower run beside
        // its partner.
        auto collides = [&](const StripeCrossing& n, DoublePoint& at) {
            DoublePoint q0;
            if (n.rowStep == s.rowStep)
                q0 = DoublePoint(n.x - n.slope, n.y - n.rowStep * h);
            else
                q0 = DoublePoint(n.x + n.slope, n.y + n.rowStep * h);
            const int r = SegmentIntersection(q0, DoublePoint(n.x, n.y), p0, p1, at);
            return r == 0 || r == 1;
        };
        DoublePoint at;
        bool hit = hasLeft && collides(left, at);
        if (!hit)
            hit = hasRight && collides(right, at);
        if (hit) {
            it = Finish(it, at); // no entry in the row's list
            continue;
        }

        // Once another crossing lies between the strand and its partner, or the partner is absent
        // from this row, the strand turns free and never follows again.
        if (s.mode == StrandMode::FollowLeft && !(hasLeft && left.id == s.partner))
            s.mode = StrandMode::Free;
        else if (s.mode == StrandMode::FollowRight && !(hasRight && right.id == s.partner))
            s.mode = StrandMode::Free;

        // Aims the next row's x at one spacing from where the partner will be, turning the
        // partner's slope round if it grows the other way. With left.x 50, E 20, ns 2 and x 71 the
        // slope is 1, giving 72 = 52 + 20. This slope is not clamped to maxSlope.
        if (s.mode == StrandMode::FollowLeft) {
            const double ns = left.rowStep == s.rowStep ? left.slope : -left.slope;
            s.slope = left.x + E + ns - x;
        } else if (s.mode == StrandMode::FollowRight) {
            const double ns = right.rowStep == s.rowStep ? right.slope : -right.slope;
            s.slope = right.x - E + ns - x;
        } else {
            s.slope += slopeNoise->ValueAtPoint(DoublePoint(x, y));
            s.slope = ClampDouble(s.slope, -maxSlope, maxSlope);
        }

        StripeCrossing c;
        c.id = s.id;
        c.x = x;
        c.y = y;
        c.slope = s.slope;
        c.rowStep = s.rowStep;
        s.points.push_back(c);
        rows[static_cast<size_t>(s.row)].emplace(x, c);
        ++crossingCount;
        ++it;
    }
    // Runs after the loop, so the new strands first move in the next Step.
    if (growing.empty())
        StartStripe(true);
}

// Covers only finished strands and appends to out without clearing it. A repeated call refills the
// same outline vectors, so pointers handed out earlier see the rebuilt contents.
void ZebraStripeGrower::Outlines(std::list<const std::vector<StripeVertex>*>& out)
{
    const IntPoint size(localArea.Width(), localArea.Height());
    // The offset is added in unsigned arithmetic, where a large seed wraps round instead of
    // overflowing a signed integer.
    NoiseField<double> widthNoise(widthNoiseCell, widthNoiseAmplitude,
                                  static_cast<int32_t>(static_cast<uint32_t>(seed) + 99u), 1.0, tileable, size, true);
    for (StripeStrand& s : finished) {
        s.outline.clear();
        s.outline.reserve(s.points.size());
        for (const StripeCrossing& p : s.points) {
            const double v =
                ClampDouble(widthNoise.ValueAtPoint(DoublePoint(p.x, p.y)), -widthNoiseAmplitude, widthNoiseAmplitude);
            StripeVertex vertex;
            vertex.x = p.x + area.left;
            vertex.y = p.y + area.top;
            vertex.radius = halfWidth + v;
            s.outline.push_back(vertex);
        }
        out.push_back(&s.outline);
    }
}

int SegmentIntersection(const DoublePoint& a0, const DoublePoint& a1, const DoublePoint& b0, const DoublePoint& b1,
                        DoublePoint& out)
{
    const double cA = a1.x * a0.y - a0.x * a1.y;
    const double cB = b0.y * b1.x - b0.x * b1.y;
    auto sideA = [&](const DoublePoint& p) { return (a0.x - a1.x) * p.y + (a1.y - a0.y) * p.x + cA; };
    auto sideB = [&](const DoublePoint& p) { return (b0.x - b1.x) * p.y + (b1.y - b0.y) * p.x + cB; };

    // Each side value is 0 on the other segment's line and changes sign across it. Both ends
    // clearly on one side means the segments cannot meet.
    const double sAB0 = sideA(b0);
    const double sAB1 = sideA(b1);
    if (std::fabs(sAB0) > kTolerance && std::fabs(sAB1) > kTolerance && SameSign(sAB0, sAB1))
        return 2;
    const double sBA0 = sideB(a0);
    const double sBA1 = sideB(a1);
    if (std::fabs(sBA0) > kTolerance && std::fabs(sBA1) > kTolerance && SameSign(sBA0, sBA1))
        return 2;
    // Solves the two line equations by determinants. For (0,0)-(10,10) and (0,10)-(10,0), den is
    // -200, cA 0 and cB 100, which gives (5, 5).
    const double den = (a1.y - a0.y) * (b0.x - b1.x) - (b1.y - b0.y) * (a0.x - a1.x);
    if (std::fabs(den) <= kTolerance)
        return 3;
    out.x = ((a0.x - a1.x) * cB - (b0.x - b1.x) * cA) / den;
    out.y = ((b1.y - b0.y) * cA - (a1.y - a0.y) * cB) / den;
    // Touching needs an end of each segment on the other's line, as when two ends coincide; an end
    // resting on the middle of the other segment still returns 0.
    const bool aTouches = std::fabs(sBA0) <= kTolerance || std::fabs(sBA1) <= kTolerance;
    const bool bTouches = std::fabs(sAB0) <= kTolerance || std::fabs(sAB1) <= kTolerance;
    if (aTouches && bTouches)
        return 1;
    return 0;
}

} // namespace didora::animalfur
