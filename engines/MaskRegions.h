#pragma once
// Edge regions of a mask and their per-column edge profiles.
//
// An edge region is an 8-connected run of pixels on the upper edges of the
// mask's shapes (the mask rises downward; with bottomEdges the lower edges,
// where it falls downward). LabelRegions finds them; FindEdgeRegions and
// FindRegionsInPerspective smooth or turn a copy of the mask first and give
// every region a profile: per column of the region the row of the edge
// (rowProfile) and, in perspective, the column of the edge (columnProfile).
// EdgeOffset reads a rowProfile at a real column.
//
// Profile conventions: entry c belongs to column bounds.left + c (after the
// perspective mapping, to mapped column c); 1e9 marks a column without a
// sample (1e9 / scale after a downscale). All coordinates of a region are
// those of the image that was labelled (the mask's own for FindEdgeRegions,
// the turned working image's, whose rectangle is workBounds, for
// FindRegionsInPerspective), divided by the scale after a downscale.
//
// A MaskRegions object, its working images and its regions belong to the one
// render task that fills and reads it. Cancellation throws
// RenderAbortException and leaves the object partly filled; out of memory
// throws std::bad_alloc.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Numeric.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <cmath>
#include <vector>

namespace didora {

struct MaskRegion {
    /// The region's pixels in raster order; emptied at the end of both passes.
    std::vector<IntPoint> points;
    /// Smallest rectangle holding the points (right/bottom exclusive).
    Rect bounds;
    /// Free for the effect; cleared by the perspective pass.
    bool marked = false;
    /// Per mapped column, the smallest source x; 1e9 = no sample.
    std::vector<float> columnProfile;
    /// Per column, the row of the edge; 1e9 = no sample.
    std::vector<float> rowProfile;
    double centre = 0.0;       ///< middle of the mapped extent
    double halfExtent = 0.0;   ///< half the mapped extent
    double depth = 0.0;        ///< viewing distance of the perspective mapping, pixels
    double effectValue = 0.0;  ///< owned by the effect
    IntPoint leftmost;         ///< point of smallest x; among equal x the smallest y
    IntPoint rightmost;        ///< point of largest x; among equal x the smallest y
    double mappedLeft = 0.0;   ///< mapped column of leftmost (rounded up)
    double mappedRight = 0.0;  ///< mapped column of rightmost (rounded down)
};

class MaskRegions {
public:
    /// Region order codes of FindEdgeRegions.
    enum Order {
        ByTopAscending = 1,
        ByBottomDescending = 2,
        ByPointCountDescending = 3,
        ByPointCountAscending = 4
    };

    /// The value of a profile entry without a sample.
    static constexpr float kNoSample = 1e9f;

    /// Empty: not filled, no regions.
    MaskRegions() = default;

    /// Forgets every region: no regions, count 0, not filled.
    void Clear();

    /// Labels the edge regions of `mask` (only read; its rectangle must be at
    /// least 5 pixels wide and high, else nothing is found). Edge pixels are
    /// the corners of the cells the iso-line at `threshold` crosses, inside
    /// the mask's rectangle shrunk by 2, whose vertical Sobel sum v (row below
    /// minus row above; negated with bottomEdges) exceeds slope * |horizontal
    /// sum| strictly. At most 65533 provisional labels are opened; isolated
    /// edge pixels beyond that belong to no region. Finding none leaves the
    /// regions as they were and sets count 0. Status is always 0. Progress 0,
    /// 0.2-0.3 (edge walk), 0.3-0.6 (labelling), 0.6-0.8 (collection), 1.0.
    /// With `threads` > 1 the edge walk, the labelling (unless more labels
    /// than that are needed) and the collection run in bands of rows on the
    /// engines' helper threads (ParallelFor); the regions are the same for
    /// any count.
    template <typename T>
    void LabelRegions(int& status, const SingleChannelImage<T>& mask, bool bottomEdges, T threshold, double slope,
                      AbortTester& abort, ProgressUpdateSink* progress, int threads = 1);

    /// Sets filled, labels the edge regions of a copy of `mask` over `rect`
    /// grown by 3, smoothed by a 5 x 5 box filter (the copy and the filter
    /// split between the engines' helper threads, AvailableThreads), sorts
    /// them by `order` (1 top
    /// ascending, 2 bottom descending, 3 point count descending, 4 point count
    /// ascending, other: label order; equal keys keep label order) and gives
    /// each a smoothed rowProfile: per column the row of the region's lowest
    /// pixel. scale > 1 divides bounds (outward) and resamples the profiles.
    /// Status 0 on return; failures are thrown. Progress 0-0.1 smoothing,
    /// 0.1-0.5 labelling, 0.7, 1.0.
    template <typename T>
    void FindEdgeRegions(int& status, AbortTester& abort, ProgressUpdateSink* progress, const Rect& rect,
                         const SingleChannelImage<T>& mask, T threshold, bool bottomEdges, int order, double slope,
                         double scale);
    /// The same for callers that pass their render seed (not used).
    template <typename T>
    void FindEdgeRegions(int& status, AbortTester& abort, ProgressUpdateSink* progress, int /*seed*/,
                         const Rect& rect, const SingleChannelImage<T>& mask, T threshold, bool bottomEdges,
                         int order, double slope, double scale)
    {
        FindEdgeRegions(status, abort, progress, rect, mask, threshold, bottomEdges, order, slope, scale);
    }

    /// Sets filled and depthScale = ceil(depthArgument), blurs a copy of the
    /// mask (Gaussian, sigma 1, zeros beyond it), turns it with `transform`
    /// over `rect` (workBounds = the turned image's rectangle), labels its
    /// edge regions at 127 (8-bit) or 16384 (16-bit), sorts them by bounds
    /// top ascending and gives each its perspective depth, mapped extent and
    /// smoothed columnProfile and rowProfile. scale > 1 divides the geometry
    /// by the scale. Status 0 on return; failures are thrown. Progress 0-0.5
    /// labelling, 0.5, 1.0. The caller sets `transform` first.
    template <typename T>
    void FindRegionsInPerspective(int& status, AbortTester& abort, ProgressUpdateSink* progress, const Rect& rect,
                                  const SingleChannelImage<T>& mask, double perspective, double depthArgument,
                                  bool bottomEdges, double scale, double slope);
    /// The same for callers that pass an unused integer (their render seed).
    template <typename T>
    void FindRegionsInPerspective(int& status, AbortTester& abort, ProgressUpdateSink* progress, int /*seed*/,
                                  const Rect& rect, const SingleChannelImage<T>& mask, double perspective,
                                  double depthArgument, bool bottomEdges, double scale, double slope)
    {
        FindRegionsInPerspective(status, abort, progress, rect, mask, perspective, depthArgument, bottomEdges, scale,
                                 slope);
    }

    /// The vertical distance from (x, y) to region `region`'s edge: its
    /// rowProfile at column x (linear between columns, held flat beyond the
    /// first and last column) minus y; positive above the edge. Reads two
    /// entries, allocates nothing. 0 for an index without a profile.
    double EdgeOffset(int region, double x, double y) const;
    double EdgeOffset(int region, const DoublePoint& point) const { return EdgeOffset(region, point.x, point.y); }

    /// A profile's value at the fractional entry e, 1e9 when it has none:
    /// with i0 = floor(e) and i1 = floor(e + 1), the sample at i1 when the one
    /// at i0 is missing; the sample at i0 when the one at i1 is missing or i1
    /// is the last entry or beyond; otherwise linear between them in single
    /// precision. Entries outside the profile count as missing.
    static float ProfileAt(const std::vector<float>& profile, double e)
    {
        const double n = static_cast<double>(profile.size());
        const double i0 = std::floor(e);
        const double i1 = std::floor(e + 1.0);
        const float a = (i0 >= 0.0 && i0 < n) ? profile[static_cast<size_t>(i0)] : kNoSample;
        const float b = (i1 >= 0.0 && i1 < n) ? profile[static_cast<size_t>(i1)] : kNoSample;
        if (a == kNoSample)
            return b;
        if (b == kNoSample || i1 >= n - 1.0)
            return a;
        return a + static_cast<float>(e - i0) * (b - a);
    }

    /// Every entry other than 1e9 becomes the mean (float, ascending) of the
    /// entries within 3 columns that are not 1e9 and differ from it by less
    /// than 10, itself included.
    static void SmoothProfile(std::vector<float>& profile);
    /// Entry floor(position + 0.5), when inside the profile, takes `value`
    /// when it holds 1e9 and the smaller of the two otherwise.
    static void SetProfileMin(std::vector<float>& profile, double position, int value);

    /// False after construction; set by the two passes.
    bool filled = false;
    /// Number of regions.
    int count = 0;
    std::vector<MaskRegion> regions;
    /// The turn of FindRegionsInPerspective, set by the caller.
    Transform2D transform;
    /// ceil of the depth argument of FindRegionsInPerspective.
    double depthScale = 0.0;
    /// Rectangle of the turned working image of FindRegionsInPerspective.
    Rect workBounds;
};

} // namespace didora
