/*
 * Drives a distance_bands::Band over a private copy of the mask and turns its results into virtual
 * calls. Initialize builds the geometry, the copy and the band; Compute then seeds the band, runs
 * rounds until it is finished and sweeps the rectangle for pixels no round reached. The band's own
 * record of reached pixels links the two phases, so the sweep has to come after the last round.
 */
#include "engines/DistanceTransform.h"

#include <algorithm>
#include <cstring>

namespace didora {

template <typename TIn, typename TDist>
DistanceTransform<TIn, TDist>::~DistanceTransform()
{
    Release();
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Release()
{
    // The band goes first because it was given a pointer into the mask copy.
    m_band.reset();
    m_maskCopy.reset();
    initialized = false;
}

template <typename TIn, typename TDist>
int32_t DistanceTransform<TIn, TDist>::PoolCapacity() const
{
    // The larger of the reserved figure and the observed peak: 10 reserved and a peak of 37 give
    // 37. The cap keeps the cast to int32_t in range.
    const size_t peak = m_band ? m_band->PeakActive() : 0;
    return static_cast<int32_t>(std::min<size_t>(std::max(peak, m_reserved), INT32_MAX));
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Initialize(const SingleChannelImage<TIn>& mask, TDist maximum, const Rect& area,
                                               TDist level)
{
    // Dropping the old state first clears initialized, so if an allocation below throws, Compute
    // does nothing.
    Release();
    const distance_bands::Geometry<TIn, TDist> g =
        distance_bands::MakeGeometry<TIn>(mask.Bounds(), maximum, area, level);
    // The maximum is taken back from the geometry, not from the argument, so progress is measured
    // against the value the band works with.
    maximumDistance = g.maximumDistance;
    rect = area;
    threshold = level;

    // The copy of the samples the transform reads: 0 (unselected) where the
    // mask has none.
    const Rect copyRect = g.sampleRect;
    m_maskCopy.reset(new SingleChannelImage<TIn>(copyRect));
    m_maskCopy->outsideValue = TIn(0);
    // The copy rectangle can reach past the mask, so each row is zeroed first and just the shared
    // columns are copied over it.
    const Rect overlap = Rect::Intersection(copyRect, mask.Bounds());
    for (int32_t y = copyRect.top; y < copyRect.bottom; ++y) {
        TIn* row = m_maskCopy->SampleAddress(copyRect.left, y);
        std::fill(row, row + copyRect.Width(), TIn(0));
        if (!overlap.IsEmpty() && y >= overlap.top && y < overlap.bottom)
            std::memcpy(m_maskCopy->SampleAddress(overlap.left, y), mask.SampleAddress(overlap.left, y),
                        static_cast<size_t>(overlap.Width()) * sizeof(TIn));
    }

    distance_bands::MaskSamples<TIn> samples;
    samples.valid = copyRect;
    // An empty copy has no first sample whose address could be taken, so samples keeps its
    // defaults.
    if (!copyRect.IsEmpty()) {
        samples.origin = m_maskCopy->SampleAddress(copyRect.left, copyRect.top);
        samples.rowStep = m_maskCopy->rowStep;
        samples.pixelStep = m_maskCopy->pixelStep;
    }
    m_band.reset(new distance_bands::Band<TIn, TDist>(g, samples));
    if (!g.nodeRect.IsEmpty())
        m_band->Reset(g.nodeRect);

    // A 200 x 100 copy gives 20000 / 100 = 200, cut to 150 if the node rectangle holds 150 pixels.
    // Both bounds are at least 10, so the result is too.
    int64_t capacity = initialPoolCapacity > 0 ? initialPoolCapacity : copyRect.Area() / 100;
    capacity = std::max<int64_t>(capacity, 10);
    capacity = std::min<int64_t>(capacity, std::max<int64_t>(g.nodeRect.Area(), 10));
    m_reserved = static_cast<size_t>(capacity);
    initialized = true;
}

template <typename TIn, typename TDist>
void DistanceTransform<TIn, TDist>::Compute(AbortTester& abort, ProgressUpdateSink* sink)
{
    // The round count makes a repeated call return at once, so no pixel is reported twice.
    if (!initialized || !m_band || m_band->Rounds() > 0)
        return;
    ProgressRange seeding(sink, 0.0, 0.3);
    ProgressRange bands(sink, 0.3, 0.6);
    ProgressRange rest(sink, 0.6, 1.0);
    distance_bands::Band<TIn, TDist>& band = *m_band;

    band.Seed(sink ? &seeding : nullptr, &abort);
    band.BeginRounds();

    // Rounds: pixels are reported as they are finalised, newest node first.
    while (!band.Finished()) {
        if (sink) {
            TDist fraction = TDist(0);
            // Three rounds of a maximum of 12 give 0.25, or 0.375 overall. A zero maximum skips
            // the division, and the clamp holds a fractional maximum such as 2.5 at 1 after three
            // rounds.
            if (maximumDistance > TDist(0))
                fraction = static_cast<TDist>(band.Rounds()) / maximumDistance;
            fraction = std::min(TDist(1), std::max(TDist(0), fraction));
            bands.SetProgress(static_cast<double>(fraction));
        }
        abort.ThrowIfAborted();
        band.Round([&](int32_t x, int32_t y, size_t e) {
            // The band can finalise pixels outside the requested rectangle; they are dropped
            // before their result is worked out.
            if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
                return;
            TDist nx, ny, d;
            band.Result(x, y, e, nx, ny, d);
            VisitPixel(IntPoint(x, y), Point(nx, ny), d);
        });
    }

    // Unreached pixels, row by row.
    const int32_t height = rect.Height();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (sink)
            rest.SetProgress(static_cast<double>(static_cast<TDist>(y - rect.top) / static_cast<TDist>(height)));
        abort.ThrowIfAborted();
        for (int32_t x = rect.left; x < rect.right; ++x) {
            // Reached pixels inside the rectangle already had VisitPixel, so skipping them keeps
            // it to one callback per pixel.
            if (band.Reached(band.Entry(x, y)))
                continue;
            if (band.InsideAt(x, y))
                InsidePixel(IntPoint(x, y));
            else
                OutsidePixel(IntPoint(x, y));
        }
    }
}

// The member bodies are in this source file, so a new pair of sample and distance types must be
// added here before it can link.
template class DistanceTransform<unsigned char, double>;
template class DistanceTransform<unsigned short, double>;
template class DistanceTransform<float, double>;
template class DistanceTransform<unsigned char, float>;
template class DistanceTransform<unsigned short, float>;

} // namespace didora
