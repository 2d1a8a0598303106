/*
 * Builds a random row of bands along x and answers what their mean value is over a window. Build
 * must run first: it fills the starts and values that share one index, plus periodSum, which only
 * the tiled path uses. Average converts the window to full-resolution pixels, orders its ends and
 * hands it to the plain or the tiled reading. Both find the first layer with FindLayer and then
 * walk right, weighting each value by its overlap.
 */
#include "effects/Marble/MarbleLayerProfile.h"

#include "image/core/RandomGenerator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace didora::marble {

void LayerProfile::Build(double E, const Rect& rect, int32_t seed, double pixelScale, bool tile,
                         const IntPoint& wrapSize, size_t maxLayers)
{
    feature = E;
    start = rect.left;
    end = rect.right;
    top = rect.top;
    bottom = rect.bottom;
    tiled = tile;
    tileSize = wrapSize;
    scale = pixelScale;
    if (tiled)
        feature = std::min(E, static_cast<double>(end) - start);
    starts.clear();
    values.clear();

    // Value and width come from one sequence, so swapping the two draws would change the pattern a
    // seed gives.
    RandomGenerator random(seed);
    double pos = start;
    while (pos < end) {
        if (starts.size() >= maxLayers)
            throw std::bad_alloc();
        starts.push_back(pos);
        values.push_back(random.NextDouble());
        // The least step of 0.01 keeps pos moving even when the draw is 0.
        pos = pos + std::max(0.01, random.NextDoubleTo(feature));
    }
    periodSum = 0.0;
    for (size_t j = 0; j < starts.size(); ++j)
        periodSum += (LayerEnd(j) - starts[j]) * values[j];
}

size_t LayerProfile::FindLayer(double x, size_t lo, size_t hi) const
{
    const size_t n = starts.size();
    if (n <= 1)
        return 0;
    const size_t middle = n / 2;
    if (middle != 0) {
        if (x < starts[middle])
            hi = std::min(hi, middle);
        else
            lo = std::max(lo, middle);
    }
    // The layer sought stays in [lo, hi), and the search ends when one index is left. With five
    // layers and x in layer 3, the range goes from [2, 5) to [3, 5) to [3, 4).
    for (;;) {
        const size_t mid = (lo + hi) / 2;
        if (mid == lo)
            return mid;
        if (x < starts[mid])
            hi = mid;
        else
            lo = mid;
    }
}

double LayerProfile::Average(double a, double b) const
{
    if (starts.empty())
        return 0.0;
    a = a * scale;
    b = b * scale;
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // An infinite end would leave the tiled walk without an upper bound it could pass.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return 0.0;
    return tiled ? TiledAverage(lo, hi) : PlainAverage(lo, hi);
}

double LayerProfile::PlainAverage(double lo, double hi) const
{
    if (lo < start || hi > end)
        return 0.0;
    const size_t n = starts.size();
    const size_t i = FindLayer(lo, 0, n);
    if (hi == lo)
        return values[i];
    double sum = 0.0;
    for (size_t j = i; j < n && starts[j] <= hi; ++j)
        sum += (std::min(hi, LayerEnd(j)) - std::max(lo, starts[j])) * values[j];
    return sum / (hi - lo);
}

double LayerProfile::TiledAverage(double lo, double hi) const
{
    const double period = static_cast<double>(end) - start;
    if (!(period > 0.0))
        return 0.0;
    // The same whole number of periods moves both ends, so lo lies in the
    // first period.
    const double shift = std::floor((lo - start) / period) * period;
    lo -= shift;
    hi -= shift;
    if (lo < start) { // rounding of the shift
        lo += period;
        hi += period;
    } else if (lo >= start + period) {
        lo -= period;
        hi -= period;
    }
    const size_t n = starts.size();
    size_t j = FindLayer(lo, 0, n);
    if (hi == lo)
        return values[j];
    // Whole periods inside the window add their sum at once, which keeps the
    // walk below short however wide the window is.
    const double width = hi - lo;
    double sum = 0.0;
    const double periods = std::floor((hi - lo) / period);
    if (periods >= 1.0) {
        // With a period of 100, a window 10..260 takes two whole periods here and walks only
        // 10..60; the division still uses the full width of 250.
        sum = periods * periodSum;
        hi -= periods * period;
    }
    double offset = 0.0; // the period the layer j lies in
    for (;;) {
        const double layerStart = starts[j] + offset;
        if (layerStart > hi)
            break;
        const double layerEnd = LayerEnd(j) + offset;
        sum += (std::min(hi, layerEnd) - std::max(lo, layerStart)) * values[j];
        if (++j == n) {
            j = 0;
            offset += period;
        }
    }
    return sum / width;
}

} // namespace didora::marble
