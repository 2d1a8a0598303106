#pragma once
// The geometry of the smoke columns. A column rises from one stretch of the
// shape's edge that faces the smoke direction (a region of
// MaskRegions::FindRegionsInPerspective, in the smoke frame at render scale)
// and widens along its length as a perspective with a depth below its base:
// a column w wide at its base is w + w d / depth wide at the height d above
// it, and a point at height d maps back to the base by dividing its offset
// from the centre line by (d + depth) / depth. A depth of 1e9 is no widening.
//
// Profiles hold one float per base column (column 0 at `left`), 1e9 where
// the edge has no sample; they are read with MaskRegions::ProfileAt. Everything here is pure and allocation-free once a
// column is made; columns are read by many render tasks at once.

#include "engines/MaskRegions.h"
#include "image/core/Numeric.h"
#include "image/core/Rect.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace didora::smoke {

/// One column, copied from its region.
struct SmokeColumn {
    // The region's bounds in the smoke frame, rendered pixels.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width = 0;           ///< w = right - left
    double cx = 0.0;             ///< base centre line: left + (w - 1) / 2
    double start = 0.0;          ///< A: a base offset f lies in the column only when A < f < B
    double end = 0.0;            ///< B
    double centre = 0.0;         ///< (A + B) / 2
    double halfExtent = 0.0;     ///< max(B - centre, centre - A)
    double depth = 1e9;          ///< the region's own depth (ColumnCoordinates)
    double columnDepth = 1e9;    ///< the second depth (SetColumnDepth, ColumnEdgeDistance)
    std::vector<float> xProfile; ///< per base column the smallest x of the edge points mapping there
    std::vector<float> yProfile; ///< per base column the smallest y

    /// The column of a region the perspective search left.
    static SmokeColumn FromRegion(const MaskRegion& region);
};

/// Where a point lies in its column (ColumnCoordinates).
struct ColumnPoint {
    double across = 0.0; ///< -1 at the column's left limit, +1 at its right
    double along = 0.0;  ///< +1 at the edge, 0 half the column span from it, -1 at the span and beyond
    double dx = 0.0;     ///< from the point to the column's edge point
    double dy = 0.0;
};

/// Maps p into the column's base under `depth` and reads both profiles
/// there. False when p lies outside the column: its base offset f is not
/// strictly between A and B, the perspective factor is 0, or either profile
/// has no sample there.
inline bool MapToColumnBase(const SmokeColumn& c, double depth, double px, double py, double& f, float& x, float& y)
{
    const double k = (c.bottom + depth - py) / depth;
    if (k == 0.0)
        return false;
    f = (px - c.cx) / k;
    if (!(f > c.start && f < c.end))
        return false;
    const double e = f - c.left + c.cx;
    y = MaskRegions::ProfileAt(c.yProfile, e);
    x = MaskRegions::ProfileAt(c.xProfile, e);
    return y != MaskRegions::kNoSample && x != MaskRegions::kNoSample;
}

/// Whether p lies in the column under its second depth, and then h = the
/// column's edge y at p's base column minus p.y (positive above the edge,
/// toward the smoke).
inline bool ColumnEdgeDistance(const SmokeColumn& c, const DoublePoint& p, double& h)
{
    double f;
    float x, y;
    if (!MapToColumnBase(c, c.columnDepth, p.x, p.y, f, x, y))
        return false;
    h = y - p.y;
    return true;
}

/// Whether p lies in the column under its own depth, and then where
/// (ColumnPoint). `span` is the column span U in rendered pixels (the
/// column length at full resolution, rounded up, over the pixel scale), so
/// that `along` falls off over the same part of the picture at any scale.
inline bool ColumnCoordinates(const SmokeColumn& c, double span, const DoublePoint& p, ColumnPoint& out)
{
    double f;
    float x, y;
    if (!MapToColumnBase(c, c.depth, p.x, p.y, f, x, y))
        return false;
    out.dx = x - p.x;
    out.dy = y - p.y;
    out.across = ClampDouble((f - c.centre) / c.halfExtent, -1.0, 1.0);
    const double half = span / 2.0;
    out.along = ClampDouble(-(std::sqrt(out.dx * out.dx + out.dy * out.dy) - half) / half, -1.0, 1.0);
    return true;
}

/// The second depth: w x 0.4 x length / reach when reach > 0, else 1e9, so
/// that each side of the column widens by 1.25 x reach over `length`.
void SetColumnDepth(SmokeColumn& c, double length, double reach);

/// Makes `regions` an empty result with the smoke frame `frame`: no regions,
/// count 0, not filled, no rotated-mask rectangle.
void InitSmokeRegions(MaskRegions& regions, const Transform2D& frame);
/// Frees every region's profiles and points and empties the list; the count
/// stays as it was.
void ClearSmokeRegions(MaskRegions& regions);
/// The largest width of all regions; 0 without regions.
int32_t WidestRegion(const MaskRegions& regions);

} // namespace didora::smoke
