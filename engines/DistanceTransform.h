#pragma once
// Signed Euclidean distance from the pixels of a rectangle to the iso-contour
// of a mask at a threshold, up to a maximum distance, handed to virtual
// callbacks instead of being stored.
//
// The contour is the piecewise-linear line through the threshold crossings on
// the edges of the mask's 2 x 2 sample cells (found with ContourIterator).
// Every contour cell offers its segment to its four corner pixels; the
// nearest segments then spread outward in unit bands (each finalised pixel
// offers its segment to the three neighbours in the fan of its direction).
// Each pixel of the rectangle gets exactly one callback:
//   - VisitPixel for a pixel reached within the maximum distance, in bands of
//     increasing distance, with its nearest contour point and the distance,
//     negative on the selected side (the side of the contour whose samples
//     lie above the threshold);
//   - afterwards, row by row, InsidePixel or OutsidePixel for every pixel
//     never reached, by whether its mask sample is at or above the threshold
//     (0 beyond the mask's rectangle).
//
// Users derive, override the three callbacks, call Initialize once (the mask
// is copied; 8-bit masks use the threshold 127.5, 16-bit masks 16384) and
// Compute once, then destroy the object. Work and memory follow the
// contour's neighbourhood: only pixels within the maximum distance of the
// contour ever hold a node.
//
// A transform belongs to one thread; the callbacks run on it inside Compute.
// ComputeDistanceTransform (DistanceTransformBands.h) gives the same results
// without a virtual call per pixel, on several threads.
// Instantiations: <unsigned char, double>, <unsigned short, double>,
// <float, double>, <unsigned char, float>, <unsigned short, float>. With
// TDist = float every coordinate and distance is computed in single precision
// except a segment's length, which is computed in double.

#include "effects/framework/core/AbortTester.h"
#include "engines/DistanceTransformBands.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace didora {

/// The type of the nearest contour point handed to VisitPixel.
template <typename TDist>
struct DistanceTransformPoint;
template <>
struct DistanceTransformPoint<double> {
    using Type = DoublePoint;
};
template <>
struct DistanceTransformPoint<float> {
    using Type = Vector2<float>;
};

template <typename TIn, typename TDist>
class DistanceTransform {
public:
    using Point = typename DistanceTransformPoint<TDist>::Type;

    /// Empty: nothing allocated, not initialized.
    DistanceTransform() = default;
    DistanceTransform(const DistanceTransform&) = delete;
    DistanceTransform& operator=(const DistanceTransform&) = delete;
    virtual ~DistanceTransform();

    /// Called once for each pixel of `rect` reached within the maximum
    /// distance, when it is finalised. signedDistance lies in
    /// -maximumDistance .. +maximumDistance, negative on the selected side.
    virtual void VisitPixel(const IntPoint& pixel, const Point& nearest, TDist signedDistance) = 0;
    /// Called once for each unreached pixel of `rect` whose mask sample is at
    /// or above the threshold.
    virtual void InsidePixel(const IntPoint& pixel) = 0;
    /// Called once for each unreached pixel of `rect` whose mask sample is
    /// below the threshold.
    virtual void OutsidePixel(const IntPoint& pixel) = 0;

    /// Keeps the parameters, copies the part of `mask` the transform reads
    /// (the rectangle grown by ceil(maximumDistance), clipped to the mask,
    /// plus one pixel) and prepares the node image and pool. The caller's mask
    /// is not kept. A NaN maximum distance counts as 0. Throws std::bad_alloc
    /// ("bad allocation") when the work images or the pool cannot be had.
    void Initialize(const SingleChannelImage<TIn>& mask, TDist maximumDistance, const Rect& rect, TDist threshold);

    /// Runs seeding, band propagation and the unreached pixels, calling the
    /// callbacks on this thread. Progress: 0-0.3 seeding, 0.3-0.6 bands,
    /// 0.6-1.0 unreached pixels (the last report is below 1); `sink` may be
    /// null. abort.ThrowIfAborted runs once per band and once per row of the
    /// last phase; RenderAbortException leaves Compute with some callbacks
    /// made. Does nothing before Initialize.
    void Compute(AbortTester& abort, ProgressUpdateSink* sink);

    /// Pixels farther from the contour are not measured.
    TDist maximumDistance = 0;
    /// The mask level of the contour.
    TDist threshold = 0;
    bool initialized = false;
    /// The rectangle whose pixels are reported.
    Rect rect;

protected:
    /// Room for active nodes: what Initialize reserved, grown to the most that
    /// were active at once.
    int32_t PoolCapacity() const;
    /// Room Initialize makes for active nodes; 0 (the default) gives one node
    /// per hundred pixels of the mask copy, at least 10. Results do not depend
    /// on it.
    int32_t initialPoolCapacity = 0;

private:
    void Release();

    std::unique_ptr<SingleChannelImage<TIn>> m_maskCopy;
    std::unique_ptr<distance_bands::Band<TIn, TDist>> m_band;
    size_t m_reserved = 0;
};

} // namespace didora
