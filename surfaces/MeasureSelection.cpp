#include "surfaces/MeasureSelection.h"

#include "engines/DistanceTransformBands.h"
#include "image/core/ParallelFor.h"
#include "image/core/ProgressUpdateSink.h"
#include "surfaces/MaskTo16Bit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

namespace didora {

namespace ResolutionIndependence {

namespace {

/// Limits become sizes of histograms and of the transform's band, so they
/// stay within a range no selection needs to exceed.
constexpr float kLargestLimit = 1048576.0f;

float SanitizedLimit(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return v < kLargestLimit ? v : kLargestLimit;
}

size_t BinCount(float limit)
{
    return static_cast<size_t>(std::ceil(limit)) + 1;
}

void Count(std::vector<int32_t>& histogram, int32_t& count, float distance)
{
    const size_t bin = static_cast<size_t>(std::floor(distance + 0.5f));
    if (bin < histogram.size()) {
        ++histogram[bin];
        ++count;
    }
}

/// The inside length of a selection whose deepest inside bin is `bin`.
float InsideLength(int32_t bin)
{
    return static_cast<float>(bin) * 1.2f;
}

/// The highest bin a distance below `limit` is counted into; -1 when none is.
int32_t TopBin(float limit)
{
    if (!(limit > 0.0f))
        return -1;
    return static_cast<int32_t>(std::floor(std::nextafter(limit, 0.0f) + 0.5f));
}

// The witnesses' squares: blocks of the coarse look at the mask, the side of
// the square searched around a chosen block, and how far (in pixels) a block's
// estimate may lie from the distance a witness needs.
constexpr int32_t kBlock = 8;
constexpr int32_t kWitnessSide = 64;
constexpr float kEstimateSlack = 12.0f;

/// The squared Euclidean distance of every cell of a grid to the nearest cell
/// where `seed` holds, by the lower envelope of parabolas along rows, then
/// along columns; infinite without seeds.
std::vector<double> SquaredDistances(const std::vector<uint8_t>& seed, int64_t across, int64_t down)
{
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> d(seed.size());
    for (size_t i = 0; i < seed.size(); ++i)
        d[i] = seed[i] ? 0.0 : infinity;
    auto pass = [infinity](double* f, int64_t n, int64_t step) {
        std::vector<double> g(static_cast<size_t>(n)), z(static_cast<size_t>(n + 1));
        std::vector<int64_t> v(static_cast<size_t>(n));
        for (int64_t q = 0; q < n; ++q)
            g[static_cast<size_t>(q)] = f[q * step];
        int64_t k = -1;
        for (int64_t q = 0; q < n; ++q) {
            const double fq = g[static_cast<size_t>(q)];
            if (fq == infinity)
                continue;
            double sCross = -infinity;
            while (k >= 0) {
                const int64_t p = v[static_cast<size_t>(k)];
                const double fp = g[static_cast<size_t>(p)];
                sCross = ((fq + double(q) * q) - (fp + double(p) * p)) / (2.0 * double(q - p));
                if (sCross > z[static_cast<size_t>(k)])
                    break;
                --k;
            }
            ++k;
            v[static_cast<size_t>(k)] = q;
            z[static_cast<size_t>(k)] = k == 0 ? -infinity : sCross;
            z[static_cast<size_t>(k + 1)] = infinity;
        }
        if (k < 0)
            return;
        int64_t j = 0;
        for (int64_t q = 0; q < n; ++q) {
            while (z[static_cast<size_t>(j + 1)] < double(q))
                ++j;
            const int64_t p = v[static_cast<size_t>(j)];
            f[q * step] = double(q - p) * double(q - p) + g[static_cast<size_t>(p)];
        }
    };
    for (int64_t y = 0; y < down; ++y)
        pass(d.data() + y * across, across, 1);
    for (int64_t x = 0; x < across; ++x)
        pass(d.data() + x, down, across);
    return d;
}

using Samples16 = distance_bands::MaskSamples<uint16_t>;

/// The samples of a mask in the 16-bit range (0 beyond its rectangle): an
/// 8-bit mask is read through MaskSampleTo16Bit's table, with no copy.
Samples16 SamplesIn16Bit(const SingleChannelImage<uint16_t>& mask)
{
    return distance_bands::SamplesOf(mask, mask.Bounds());
}
Samples16 SamplesIn16Bit(const SingleChannelImage<uint8_t>& mask)
{
    Samples16 samples;
    samples.valid = mask.Bounds();
    if (!samples.valid.IsEmpty()) {
        samples.bytes = mask.SampleAddress(samples.valid.left, samples.valid.top);
        samples.table = MaskTo16BitTable();
        samples.rowStep = mask.rowStep;
        samples.pixelStep = mask.pixelStep;
    }
    return samples;
}

bool MeasureByWitnesses(const Samples16& mask16, const Rect& area, float maxInside, float maxOutside,
                        float& insideLength, float& outsideLength, AbortTester& abortTester, int threads)
{
    const float limits[2] = {SanitizedLimit(maxInside), SanitizedLimit(maxOutside)};
    const float reach = std::max(limits[0], limits[1]);
    const Rect work = area.Inflated(static_cast<int32_t>(std::ceil(reach)));
    // Each witness costs a transform over its square grown by the reach on
    // every side; the whole measurement is one over the work area grown so.
    const double grown = double(kWitnessSide) + 2.0 * (std::ceil(reach) + 3.0);
    const double whole =
        (double(work.Width()) + 2.0 * std::ceil(reach)) * (double(work.Height()) + 2.0 * std::ceil(reach));
    if (work.IsEmpty() || reach < 2.0f * kEstimateSlack || 8.0 * grown * grown > whole)
        return false;

    // Blocks of the work area, the line's blocks and how far from them the
    // others lie (block centres, in pixels).
    const int64_t across = (int64_t(work.Width()) + kBlock - 1) / kBlock;
    const int64_t down = (int64_t(work.Height()) + kBlock - 1) / kBlock;
    if (across * down > (int64_t(1) << 26))
        return false;
    // Per block of kBlock x kBlock sample cells (its samples and the row and
    // column after them, 0 beyond the mask): crossed by the half-level line
    // (0), wholly inside (1) or outside (2).
    const Samples16& samples = mask16;
    std::vector<uint8_t> kind = distance_bands::BlockSides(samples, uint16_t(16384), work.left, work.top, across, down,
                                                           kBlock, std::numeric_limits<int64_t>::max(), threads);
    std::vector<uint8_t> line(kind.size());
    for (size_t i = 0; i < kind.size(); ++i) {
        const uint8_t sides = kind[i];
        line[i] = sides == (distance_bands::kBlockAbove | distance_bands::kBlockBelow);
        kind[i] = line[i] ? 0 : (sides & distance_bands::kBlockAbove ? 1 : 2);
    }
    const std::vector<double> squared = SquaredDistances(line, across, down);

    // Per side, the block whose estimate lies nearest the distances of the top
    // bin, and the square around it.
    std::array<Rect, 2> squares;
    for (int side = 0; side < 2; ++side) {
        const int32_t top = TopBin(limits[side]);
        if (top < 0)
            continue; // nothing counted on this side: no witness needed
        const double target = double(top);
        double best = std::numeric_limits<double>::infinity();
        int64_t chosen = -1;
        for (size_t i = 0; i < kind.size(); ++i) {
            if (kind[i] != (side == 0 ? 1 : 2))
                continue;
            const double miss = std::fabs(double(kBlock) * std::sqrt(squared[i]) - target);
            if (miss < best) {
                best = miss;
                chosen = static_cast<int64_t>(i);
            }
        }
        if (chosen < 0 || best > kEstimateSlack)
            return false; // the side may not reach its top bin
        const int32_t cx = work.left + static_cast<int32_t>((chosen % across) * kBlock + kBlock / 2);
        const int32_t cy = work.top + static_cast<int32_t>((chosen / across) * kBlock + kBlock / 2);
        squares[static_cast<size_t>(side)] = Rect::Intersection(
            Rect(cx - kWitnessSide / 2, cy - kWitnessSide / 2, cx + kWitnessSide / 2, cy + kWitnessSide / 2), work);
    }

    // The squares' distances, exactly as the whole transform gives them: a
    // pixel counted into a side's top bin decides that side, as no distance
    // below the limit falls into a higher bin.
    std::array<DiskHistograms, 2> counted{DiskHistograms(limits[0], limits[1]), DiskHistograms(limits[0], limits[1])};
    ParallelFor(2, std::min(2, std::max(1, threads)), [&](int side) {
        const Rect& square = squares[static_cast<size_t>(side)];
        if (!square.IsEmpty())
            ComputeDistanceTransformPart(mask16, reach, work, 16384.0f, square, abortTester,
                                         counted[static_cast<size_t>(side)]);
    });
    const int32_t insideTop = TopBin(limits[0]);
    const int32_t outsideTop = TopBin(limits[1]);
    const bool insideFound = insideTop < 0 || counted[0].insideHistogram[static_cast<size_t>(insideTop)] > 0;
    const bool outsideFound = outsideTop < 0 || counted[1].outsideHistogram[static_cast<size_t>(outsideTop)] > 0;
    if (!insideFound || !outsideFound)
        return false;
    insideLength = InsideLength(std::max(0, insideTop));
    outsideLength = static_cast<float>(std::max(0, outsideTop));
    return true;
}

} // namespace

MaximumDiskTransform<unsigned short>::MaximumDiskTransform(float inside, float outside)
    : maxInside(SanitizedLimit(inside)),
      maxOutside(SanitizedLimit(outside)),
      insideHistogram(BinCount(maxInside), 0),
      outsideHistogram(BinCount(maxOutside), 0)
{
}

void MaximumDiskTransform<unsigned short>::VisitPixel(const IntPoint&, const Point&, float d)
{
    if (d >= 0.0f) {
        if (d < maxOutside)
            Count(outsideHistogram, outsideCount, d);
    } else if (-d < maxInside) {
        Count(insideHistogram, insideCount, -d);
    }
}

DiskHistograms::DiskHistograms(float inside, float outside)
    : maxInside(SanitizedLimit(inside)), maxOutside(SanitizedLimit(outside)), insideHistogram(BinCount(maxInside), 0),
      outsideHistogram(BinCount(maxOutside), 0)
{
}

void DiskHistograms::VisitPixel(int32_t, int32_t, float d)
{
    if (d >= 0.0f) {
        if (d < maxOutside)
            Count(outsideHistogram, outsideCount, d);
    } else if (-d < maxInside) {
        Count(insideHistogram, insideCount, -d);
    }
}

void DiskHistograms::Merge(const DiskHistograms& other)
{
    for (size_t i = 0; i < insideHistogram.size() && i < other.insideHistogram.size(); ++i)
        insideHistogram[i] += other.insideHistogram[i];
    for (size_t i = 0; i < outsideHistogram.size() && i < other.outsideHistogram.size(); ++i)
        outsideHistogram[i] += other.outsideHistogram[i];
    insideCount += other.insideCount;
    outsideCount += other.outsideCount;
}

int32_t MaximumDiskTransform<unsigned short>::LastCountedBin(const std::vector<int32_t>& histogram, int32_t count)
{
    if (count <= 0)
        return 0;
    int64_t total = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        total += histogram[i];
        if (total >= count)
            return static_cast<int32_t>(i);
    }
    return 0;
}

namespace {

void MeasureSamples16(const Samples16& mask16, const Rect& area, float maxInside, float maxOutside, float& insideLength,
                      float& outsideLength, AbortTester& abortTester, int threads)
{
    if (MeasureByWitnesses(mask16, area, maxInside, maxOutside, insideLength, outsideLength, abortTester, threads))
        return;
    DiskHistograms histograms(maxInside, maxOutside);
    const float reach = std::max(histograms.maxInside, histograms.maxOutside);
    const Rect work = area.Inflated(static_cast<int32_t>(std::ceil(reach)));
    distance_bands::RunTiled(mask16, reach, work, 16384.0f, abortTester, nullptr, threads, histograms,
                             distance_bands::Tiling());
    insideLength = InsideLength(
        MaximumDiskTransform<unsigned short>::LastCountedBin(histograms.insideHistogram, histograms.insideCount));
    outsideLength = static_cast<float>(
        MaximumDiskTransform<unsigned short>::LastCountedBin(histograms.outsideHistogram, histograms.outsideCount));
}

} // namespace

bool MeasureByWitnesses(const SingleChannelImage<uint16_t>& mask16, const Rect& area, float maxInside, float maxOutside,
                        float& insideLength, float& outsideLength, AbortTester& abortTester, int threads)
{
    return MeasureByWitnesses(SamplesIn16Bit(mask16), area, maxInside, maxOutside, insideLength, outsideLength,
                              abortTester, threads);
}

void DeepestMeasurement(float maxInside, float maxOutside, float& insideLength, float& outsideLength)
{
    insideLength = InsideLength(std::max(0, TopBin(SanitizedLimit(maxInside))));
    outsideLength = static_cast<float>(std::max(0, TopBin(SanitizedLimit(maxOutside))));
}

template <typename T>
void MeasureSelection(const SingleChannelImage<T>& mask, const Rect& area, float maxInside, float maxOutside,
                      float& insideLength, float& outsideLength, AbortTester& abortTester, int threads)
{
    MeasureSamples16(SamplesIn16Bit(mask), area, maxInside, maxOutside, insideLength, outsideLength, abortTester,
                     threads);
}

void MeasureSelection16(const SingleChannelImage<uint16_t>& mask16, const Rect& area, float maxInside, float maxOutside,
                        float& insideLength, float& outsideLength, AbortTester& abortTester, int threads)
{
    MeasureSamples16(SamplesIn16Bit(mask16), area, maxInside, maxOutside, insideLength, outsideLength, abortTester,
                     threads);
}

template void MeasureSelection<unsigned char>(const SingleChannelImage<unsigned char>&, const Rect&, float, float,
                                              float&, float&, AbortTester&, int);
template void MeasureSelection<unsigned short>(const SingleChannelImage<unsigned short>&, const Rect&, float, float,
                                               float&, float&, AbortTester&, int);

} // namespace ResolutionIndependence

} // namespace didora
