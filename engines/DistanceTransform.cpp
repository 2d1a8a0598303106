#include "engines/DistanceTransform.h"

#include "engines/ContourIterator.h"
#include "engines/SaturatedRect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace didora {

namespace {

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The neighbours a node of each direction offers its segment to: directions
// c - 1, c and c + 1 (modulo 8) in ascending order of code.
constexpr int32_t kFan[8][3] = {{0, 1, 7}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}, {0, 6, 7}};

constexpr uint8_t kDirectionMask = 0x07;
constexpr uint8_t kInsideBit = 0x08;
constexpr uint8_t kFinalisedBit = 0x10;

// Any reach at least as wide as an image gives the same work area; the cap
// keeps the rectangle arithmetic inside 32 bits.
constexpr int64_t kMaxReach = int64_t(1) << 30;

// The threshold of the contour walk: truncated to an integer for integer
// masks (127.5 walks at 127), converted for float masks. Out-of-range and NaN
// thresholds are clamped so the conversion stays defined.
template <typename TIn, typename TDist>
TIn WalkThreshold(TDist threshold)
{
    if (std::is_floating_point<TIn>::value) {
        const double t = static_cast<double>(threshold);
        const double limit = static_cast<double>(std::numeric_limits<TIn>::max());
        if (t > limit)
            return std::numeric_limits<TIn>::max();
        if (t < -limit)
            return std::numeric_limits<TIn>::lowest();
        return static_cast<TIn>(t);
    }
    if (!(threshold > 0))
        return TIn(0);
    const double maxValue = static_cast<double>(std::numeric_limits<TIn>::max());
    const double t = static_cast<double>(threshold);
    return t >= maxValue ? std::numeric_limits<TIn>::max() : static_cast<TIn>(t);
}

} // namespace

template <typename TIn, typename TDist>
DistanceTransform<TIn, TDist>::~DistanceTransform()
{
    Release();
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Release()
{
    if (initialized) {
        m_active.Release();
        m_segments.Release();
        initialized = false;
    }
    std::vector<int32_t>().swap(m_nodeImage);
    m_maskCopy.reset();
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Initialize(const SingleChannelImage<TIn>& mask, TDist maximum, const Rect& area,
                                               TDist level)
{
    Release();
    maximumDistance = (maximum == maximum) ? maximum : TDist(0);
    rect = area;
    threshold = level;
    m_walkThreshold = WalkThreshold<TIn>(level);

    int64_t reach = 0;
    if (maximumDistance > 0) {
        const double c = std::ceil(static_cast<double>(maximumDistance));
        reach = c >= static_cast<double>(kMaxReach) ? kMaxReach : static_cast<int64_t>(c);
    }

    // Work area: the pixels within reach of the rectangle that the mask covers.
    const Rect work = Rect::Intersection(InflatedSaturated(area, reach), mask.Bounds());
    m_nodeRect = work.United(area);

    const int64_t nodeArea = m_nodeRect.Area();
    if (nodeArea > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    m_nodeImage.assign(static_cast<size_t>(nodeArea), kUnvisited);

    // Mask copy over the work area grown by 1; 0 (unselected) where the mask
    // has no samples, and 0 beyond its own rectangle.
    const Rect copyRect = InflatedSaturated(work, 1);
    m_maskCopy.reset(new SingleChannelImage<TIn>(copyRect));
    m_maskCopy->outsideValue = TIn(0);
    const Rect overlap = Rect::Intersection(copyRect, mask.Bounds());
    for (int32_t y = copyRect.top; y < copyRect.bottom; ++y) {
        TIn* row = m_maskCopy->SampleAddress(copyRect.left, y);
        std::fill(row, row + copyRect.Width(), TIn(0));
        if (!overlap.IsEmpty() && y >= overlap.top && y < overlap.bottom)
            std::memcpy(m_maskCopy->SampleAddress(overlap.left, y), mask.SampleAddress(overlap.left, y),
                        static_cast<size_t>(overlap.Width()) * sizeof(TIn));
    }

    int64_t capacity = initialPoolCapacity > 0 ? initialPoolCapacity : copyRect.Area() / 100;
    capacity = std::max<int64_t>(capacity, 10);
    capacity = std::min<int64_t>(capacity, std::max<int64_t>(nodeArea, 10));
    m_active.Release();
    m_segments.Release();
    m_active.Reserve(static_cast<size_t>(capacity));
    initialized = true;
}

template <typename TIn, typename TDist>
typename DistanceTransform<TIn, TDist>::Segment DistanceTransform<TIn, TDist>::MakeSegment(TDist ax, TDist ay, TDist bx,
                                                                                         TDist by)
{
    Segment segment;
    segment.ax = ax;
    segment.ay = ay;
    segment.bx = bx;
    segment.by = by;
    const TDist abx = ax - bx;
    const TDist aby = ay - by;
    // The length is taken in double in both precisions.
    const double length = std::sqrt(static_cast<double>(abx) * static_cast<double>(abx) +
                                    static_cast<double>(aby) * static_cast<double>(aby));
    if (!(length < 1e-10)) {
        const TDist l = static_cast<TDist>(length);
        segment.ux = abx / l;
        segment.uy = aby / l;
    }
    return segment;
}

template <typename TIn, typename TDist>
inline void DistanceTransform<TIn, TDist>::RelaxPixel(int32_t px, int32_t py, int32_t index, const Segment& segment,
                                               int32_t direction, bool inside)
{
    if (px < m_nodeRect.left || px >= m_nodeRect.right || py < m_nodeRect.top || py >= m_nodeRect.bottom)
        return;
    const size_t entry = EntryOf(px, py);
    const int32_t current = m_nodeImage[entry];
    if (current == kDone)
        return;
    TDist nx;
    TDist ny;
    TDist d;
    NearestPoint(segment, px, py, nx, ny, d);
    // Written as "not within" so that a NaN distance (from NaN mask samples)
    // is refused too: such a node could never be finalised.
    if (!(d <= maximumDistance))
        return;

    Node* node;
    if (current == kUnvisited) {
        // A new node joins the active list at its head.
        if (m_active.Size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw std::bad_alloc();
        m_nodeImage[entry] = static_cast<int32_t>(m_active.Size());
        node = &m_active.Append();
        node->x = px;
        node->y = py;
        node->flags = inside ? kInsideBit : uint8_t(0);
    } else {
        node = &m_active[static_cast<size_t>(current)];
        if (!(d < node->distance))
            return;
    }
    node->segment = index;
    node->distance = d;
    node->flags = static_cast<uint8_t>((node->flags & ~kDirectionMask) | (direction & kDirectionMask));
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Seed(ProgressUpdateSink* sink)
{
    ContourIterator<TIn> cells(*m_maskCopy, m_walkThreshold);
    const Rect walk = Rect::Intersection(InflatedSaturated(m_nodeRect, 1), m_maskCopy->Bounds());
    cells.BeginRect(walk, sink, 0.0, 1.0);
    const TDist level = threshold;
    auto crossing = [level](TIn a, TIn b) {
        return (level - static_cast<TDist>(a)) / (static_cast<TDist>(b) - static_cast<TDist>(a));
    };
    while (cells.IsValid()) {
        const TDist x = static_cast<TDist>(cells.x);
        const TDist y = static_cast<TDist>(cells.y);
        const TIn tl = *cells.topLeft;
        const TIn tr = *cells.topRight;
        const TIn bl = *cells.bottomLeft;
        const TIn br = *cells.bottomRight;
        const bool fTL = cells.topLeftAbove;
        const bool fTR = cells.topRightAbove;
        const bool fBL = cells.bottomLeftAbove;
        const bool fBR = cells.bottomRightAbove;

        // Crossings in the order top, bottom, left, right; a saddle cell
        // keeps only its top-to-bottom segment (its first two crossings).
        TDist px[4];
        TDist py[4];
        int n = 0;
        if (fTL != fTR) {
            px[n] = x + crossing(tl, tr);
            py[n++] = y;
        }
        if (fBL != fBR) {
            px[n] = x + crossing(bl, br);
            py[n++] = y + TDist(1);
        }
        if (fTL != fBL) {
            px[n] = x;
            py[n++] = y + crossing(tl, bl);
        }
        if (fTR != fBR) {
            px[n] = x + TDist(1);
            py[n++] = y + crossing(tr, br);
        }
        if (n >= 2) {
            if (m_segments.Size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                throw std::bad_alloc();
            const int32_t index = static_cast<int32_t>(m_segments.Size());
            Segment& segment = m_segments.Append();
            segment = MakeSegment(px[1], py[1], px[0], py[0]);
            RelaxPixel(cells.x, cells.y, index, segment, 7, fTL);
            RelaxPixel(cells.x + 1, cells.y, index, segment, 1, fTR);
            RelaxPixel(cells.x, cells.y + 1, index, segment, 5, fBL);
            RelaxPixel(cells.x + 1, cells.y + 1, index, segment, 3, fBR);
        }
        cells.Advance();
    }
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Propagate(AbortTester& abort, ProgressUpdateSink* sink)
{
    TDist band = TDist(1);
    while (!m_active.Empty()) {
        if (sink) {
            TDist fraction = TDist(0);
            if (maximumDistance > TDist(0))
                fraction = (band - TDist(1)) / maximumDistance;
            fraction = std::min(TDist(1), std::max(TDist(0), fraction));
            sink->SetProgress(static_cast<double>(fraction));
        }
        abort.ThrowIfAborted();

        // Finalise every node below the band limit, head (newest) first.
        for (size_t i = m_active.Size(); i-- > 0;) {
            Node& node = m_active[i];
            if (!(node.distance < band))
                continue;
            if (node.x >= rect.left && node.x < rect.right && node.y >= rect.top && node.y < rect.bottom) {
                TDist nx;
                TDist ny;
                TDist d;
                NearestPoint(m_segments[static_cast<size_t>(node.segment)], node.x, node.y, nx, ny, d);
                const TDist signedDistance = (node.flags & kInsideBit) ? -node.distance : node.distance;
                VisitPixel(IntPoint(node.x, node.y), Point(nx, ny), signedDistance);
            }
            m_nodeImage[EntryOf(node.x, node.y)] = kDone;
            node.flags = static_cast<uint8_t>(node.flags | kFinalisedBit);
        }

        // Finalised nodes offer their segment to the fan of their direction.
        // Nodes created here join at the head (the end) and are not visited
        // by this pass; the store may grow, so each node is copied first.
        for (size_t i = m_active.Size(); i-- > 0;) {
            const Node node = m_active[i];
            if (!(node.flags & kFinalisedBit))
                continue;
            const Segment& segment = m_segments[static_cast<size_t>(node.segment)];
            const bool inside = (node.flags & kInsideBit) != 0;
            for (int32_t k : kFan[node.flags & kDirectionMask])
                RelaxPixel(node.x + kDx[k], node.y + kDy[k], node.segment, segment, k, inside);
        }

        // Drop the finalised nodes, keeping the order of the others.
        size_t kept = 0;
        const size_t total = m_active.Size();
        for (size_t i = 0; i < total; ++i) {
            if (m_active[i].flags & kFinalisedBit)
                continue;
            if (kept != i) {
                m_active[kept] = m_active[i];
                m_nodeImage[EntryOf(m_active[kept].x, m_active[kept].y)] = static_cast<int32_t>(kept);
            }
            ++kept;
        }
        m_active.Truncate(kept);
        band += TDist(1);
    }
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::ReportUnreached(AbortTester& abort, ProgressUpdateSink* sink)
{
    const int32_t height = rect.Height();
    const int32_t width = m_nodeRect.Width();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (sink)
            sink->SetProgress(static_cast<double>(static_cast<TDist>(y - rect.top) / static_cast<TDist>(height)));
        abort.ThrowIfAborted();
        const int32_t* entries = m_nodeImage.data() + static_cast<int64_t>(y - m_nodeRect.top) * width;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            if (entries[x - m_nodeRect.left] != kUnvisited)
                continue;
            const TIn sample = m_maskCopy->GetValue(IntPoint(x, y));
            if (static_cast<TDist>(sample) >= threshold)
                InsidePixel(IntPoint(x, y));
            else
                OutsidePixel(IntPoint(x, y));
        }
    }
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Compute(AbortTester& abort, ProgressUpdateSink* sink)
{
    if (!initialized || !m_maskCopy)
        return;
    ProgressRange seeding(sink, 0.0, 0.3);
    ProgressRange bands(sink, 0.3, 0.6);
    ProgressRange rest(sink, 0.6, 1.0);
    Seed(sink ? &seeding : nullptr);
    Propagate(abort, sink ? &bands : nullptr);
    if (!rect.IsEmpty())
        ReportUnreached(abort, sink ? &rest : nullptr);
}

template class DistanceTransform<unsigned char, double>;
template class DistanceTransform<unsigned short, double>;
template class DistanceTransform<float, double>;
template class DistanceTransform<unsigned char, float>;
template class DistanceTransform<unsigned short, float>;

} // namespace didora
