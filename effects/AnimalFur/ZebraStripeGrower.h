#pragma once
// Lays out the stripes of the Zebra coat: stripe centre lines grown row by
// row over a rectangle (full-resolution pixels), then turned into polylines
// of (x, y, radius) vertices whose radius varies with a noise field.
//
// A stripe starts at one point as two strands growing away from each other,
// one down and one up the rows. Each step moves every growing strand one row;
// its sideways move (slope) follows a noise field or keeps one spacing from
// the stripe it branched from. A strand stops where it would cross another
// strand or, when the pattern does not tile, where it leaves the rectangle.
// When nothing grows any more a new stripe branches off beside an existing
// one, in a free interval of some row, until no row has room left.
//
// Inside the grower positions are relative to the rectangle's top-left: x
// runs over [0, W), the y of row i is i times the row height. Only the output
// vertices are absolute.
//
// The layout depends only on the arguments, so every render task that builds
// a grower for the same render lays out the same stripes. A grower belongs to
// one task on one thread.

#include "engines/NoiseField.h"
#include "image/core/RandomGenerator.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace didora::animalfur {

/// A strand passing a row.
struct StripeCrossing {
    int32_t id = -1; ///< the strand's id
    double x = 0.0;
    double y = 0.0;      ///< row index times the row height
    double slope = 0.0;  ///< the slope with which the strand leaves this row
    int32_t rowStep = 0; ///< +1 growing down the rows, -1 up
};

enum class StrandMode : int32_t {
    FollowLeft = 0,  ///< keeps one spacing to the right of its partner, the nearest crossing on the left
    FollowRight = 1, ///< keeps one spacing to the left of its partner, the nearest crossing on the right
    Free = 2,        ///< slope driven by the slope noise
};

/// A free interval of one row, [left.x, right.x], where a stripe may start.
/// A side with a neighbour holds the neighbour's crossing moved one spacing
/// into the interval; a side without holds {id -1, x 0 or W, y, 0, 0}.
struct StripeGap {
    int32_t row = 0;
    bool hasLeft = false;
    bool hasRight = false;
    StripeCrossing left;
    StripeCrossing right;
};

/// One vertex of a stripe outline, absolute full-resolution pixels.
struct StripeVertex {
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
};

class ZebraStripeGrower;

struct StripeStrand {
    ZebraStripeGrower* grower = nullptr;
    bool growing = true;
    int32_t id = 0;
    StrandMode mode = StrandMode::Free;
    int32_t partner = -2; ///< the id followed; -2 for a strand made free
    double x = 0.0;
    int32_t row = 0;
    double slope = 0.0; ///< added to x at each step
    int32_t rowStep = 1;
    std::vector<StripeCrossing> points; ///< the centre line so far
    std::vector<StripeVertex> outline;  ///< filled by ZebraStripeGrower::Outlines

    /// A strand in mode FollowLeft or FollowRight. When the grower tiles, x is
    /// wrapped into [0, W). Its first point is {id, x, row * h, slope, rowStep}.
    static StripeStrand MakeFollowing(ZebraStripeGrower* grower, int32_t id, double x, int32_t row, double slope,
                                      int32_t rowStep, StrandMode mode, int32_t partner);
    /// The same in mode Free with partner -2.
    static StripeStrand MakeFree(ZebraStripeGrower* grower, int32_t id, double x, int32_t row, double slope,
                                 int32_t rowStep);
};

class ZebraStripeGrower {
public:
    /// `area` in full-resolution pixels, `spacing` E between neighbouring
    /// centre lines (a positive number), `angle` in degrees (sets the largest
    /// free slope), `variation` c scales the slope and width noise, `halfWidth`
    /// d is the base radius of the outlines. Row height: FitCellSize(H, 10, 4);
    /// an empty area has no rows and grows nothing.
    ZebraStripeGrower(bool tileable, const Rect& area, double spacing, int32_t seed, double angle, double variation,
                      double halfWidth);
    ZebraStripeGrower(const ZebraStripeGrower&) = delete;
    ZebraStripeGrower& operator=(const ZebraStripeGrower&) = delete;
    ~ZebraStripeGrower();

    /// Starts one stripe in a free interval: with `branch` false at a point
    /// drawn uniformly over all free intervals (an empty row counts as one
    /// interval [0, W]), with `branch` true beside an existing crossing in a
    /// randomly chosen interval (empty rows offer none). False, without a
    /// random draw, when there is no interval; also once the growth limit is
    /// reached.
    bool StartStripe(bool branch);
    bool HasGrowingStrands() const { return !growing.empty(); }
    /// Advances every growing strand one row; when none grows afterwards,
    /// branches a new stripe. Once the number of recorded crossings passes
    /// MaxCrossings every growing strand is stopped where it is, so growth
    /// always ends.
    void Step();
    /// One vertex list per finished strand, in the order they finished:
    /// (x + area left, y + area top, d + width noise) per point. The lists
    /// belong to the strands and live as long as the grower.
    void Outlines(std::list<const std::vector<StripeVertex>*>& out);

    /// The free intervals of every row, rows in order; within a row the one
    /// before the first crossing, the one after the last, then those between
    /// consecutive crossings. Empty rows give their whole width only when
    /// `seedMode` is set.
    std::vector<StripeGap> CollectGaps(bool seedMode) const;

    double RowHeight() const { return rowHeight; }
    int32_t RowCount() const { return rowCount; }
    double MaxSlope() const { return maxSlope; }
    double Width() const { return width; }
    bool Tileable() const { return tileable; }
    /// The safety bound on recorded crossings (strand points in rows).
    int64_t MaxCrossings() const { return maxCrossings; }

    using CrossingList = std::multimap<double, StripeCrossing>;

    std::vector<CrossingList> rows;
    std::list<StripeStrand> growing;
    std::list<StripeStrand> finished;
    int32_t nextId = 0;

private:
    friend struct StripeStrand;

    void StopAll();
    /// Ends a growing strand with its last point at `end` and moves it to the
    /// end of the finished list; returns the strand after it in the growing list.
    std::list<StripeStrand>::iterator Finish(std::list<StripeStrand>::iterator strand, const DoublePoint& end);

    bool tileable;
    Rect area;
    Rect localArea;
    double spacing;
    double rowHeight = 0.0;
    int32_t rowCount = 0;
    int32_t seed;
    RandomGenerator random;
    double maxSlope = 0.0;
    boost::shared_ptr<NoiseField<double>> slopeNoise;
    double halfWidth;
    DoublePoint widthNoiseCell;
    double widthNoiseAmplitude = 0.0;
    double width = 0.0;
    double height = 0.0;
    int64_t crossingCount = 0;
    int64_t maxCrossings = 0;
};

/// Whether segments a0-a1 and b0-b1 meet, with tolerance 1e-5: 0 crossing,
/// 1 touching at an end, 2 apart, 3 parallel. For 0 and 1 `out` receives the
/// intersection of the two lines; for 2 and 3 it is not written.
int SegmentIntersection(const DoublePoint& a0, const DoublePoint& a1, const DoublePoint& b0, const DoublePoint& b1,
                        DoublePoint& out);

} // namespace didora::animalfur
