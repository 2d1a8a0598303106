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
// Instantiations: <unsigned char, double>, <unsigned short, double>,
// <float, double>, <unsigned char, float>, <unsigned short, float>. With
// TDist = float every coordinate and distance is computed in single precision
// except a segment's length, which is computed in double.

#include "effects/framework/AbortTester.h"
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

    /// One pixel that the contour's neighbourhood has reached and that is not
    /// yet finalised. Direction codes 0..7 name the neighbours (0, -1),
    /// (+1, -1), (+1, 0), (+1, +1), (0, +1), (-1, +1), (-1, 0), (-1, -1).
    /// Its nearest contour point is worked out again from the segment when
    /// the pixel is reported.
    struct Node {
        int32_t x = 0;
        int32_t y = 0;
        int32_t segment = 0;  ///< index of the contour segment the pixel uses
        uint8_t flags = 0;    ///< bits 0-2 direction, bit 3 inside, bit 4 finalised
        TDist distance = 0;   ///< from the pixel to its nearest point on the segment
    };

    /// A contour segment: end A, end B and the unit direction from B toward
    /// A ((1, 0) for a segment shorter than 1e-10). Segments are made while
    /// seeding and only referred to afterwards.
    struct Segment {
        TDist ax = 0, ay = 0;
        TDist bx = 0, by = 0;
        TDist ux = 1, uy = 0;
    };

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
    /// Nodes the pool holds room for; it grows on demand.
    int32_t PoolCapacity() const { return static_cast<int32_t>(m_active.Capacity()); }
    /// Room Initialize makes for nodes; 0 (the default) gives one node per
    /// hundred pixels of the mask copy, at least 10. Results do not depend on it.
    int32_t initialPoolCapacity = 0;

private:
    static constexpr int32_t kUnvisited = -1;
    static constexpr int32_t kDone = -2;

    static Segment MakeSegment(TDist ax, TDist ay, TDist bx, TDist by);
    /// The point of `segment` nearest to (px, py) and its distance. Used both
    /// when a segment is offered and when the pixel is reported, so the two
    /// agree to the last bit.
    static inline void NearestPoint(const Segment& segment, int32_t px, int32_t py, TDist& nx, TDist& ny, TDist& d)
    {
        const TDist fx = static_cast<TDist>(px);
        const TDist fy = static_cast<TDist>(py);
        const TDist s = (fx - segment.bx) * segment.ux + (fy - segment.by) * segment.uy;
        if (s <= TDist(0)) {
            nx = segment.bx;
            ny = segment.by;
        } else if ((fx - segment.ax) * segment.ux + (fy - segment.ay) * segment.uy >= TDist(0)) {
            nx = segment.ax;
            ny = segment.ay;
        } else {
            nx = segment.bx + s * segment.ux;
            ny = segment.by + s * segment.uy;
        }
        const TDist dx = fx - nx;
        const TDist dy = fy - ny;
        d = std::sqrt(dx * dx + dy * dy);
    }

    /// Storage in fixed-size chunks: growing never moves an element, and the
    /// chunks stay until the transform is released.
    template <typename Element>
    class ChunkedArray {
    public:
        static constexpr size_t kChunk = size_t(1) << 14;
        size_t Size() const { return m_size; }
        bool Empty() const { return m_size == 0; }
        size_t Capacity() const { return m_chunks.size() * kChunk; }
        Element& operator[](size_t i) { return m_chunks[i / kChunk][i % kChunk]; }
        const Element& operator[](size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }
        Element& Append()
        {
            if (m_size == Capacity())
                m_chunks.emplace_back(new Element[kChunk]);
            Element& e = (*this)[m_size++];
            e = Element();
            return e;
        }
        void Truncate(size_t n) { m_size = n; }
        void Reserve(size_t n)
        {
            while (Capacity() < n)
                m_chunks.emplace_back(new Element[kChunk]);
        }
        void Release()
        {
            std::vector<std::unique_ptr<Element[]>>().swap(m_chunks);
            m_size = 0;
        }

    private:
        std::vector<std::unique_ptr<Element[]>> m_chunks;
        size_t m_size = 0;
    };

    void Release();
    void Seed(ProgressUpdateSink* sink);
    void Propagate(AbortTester& abort, ProgressUpdateSink* sink);
    void ReportUnreached(AbortTester& abort, ProgressUpdateSink* sink);
    /// Offers segment `index` to one pixel; creates or improves its node.
    inline void RelaxPixel(int32_t px, int32_t py, int32_t index, const Segment& segment, int32_t direction,
                           bool inside);
    size_t EntryOf(int32_t px, int32_t py) const
    {
        return static_cast<size_t>(static_cast<int64_t>(py - m_nodeRect.top) * m_nodeRect.Width() +
                                   (px - m_nodeRect.left));
    }

    std::unique_ptr<SingleChannelImage<TIn>> m_maskCopy;
    TIn m_walkThreshold = TIn();
    Rect m_nodeRect;                 ///< rect united with the work area
    std::vector<int32_t> m_nodeImage;  ///< per pixel of m_nodeRect: index into m_active, kUnvisited or kDone
    /// The active list in creation order: its head (the most recently created
    /// node) is the back. Kept as one array so every pass over the list is a
    /// sequential scan; finalised nodes are squeezed out in order each round.
    ChunkedArray<Node> m_active;
    ChunkedArray<Segment> m_segments;
};

} // namespace didora
