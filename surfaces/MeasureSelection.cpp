#include "surfaces/MeasureSelection.h"

#include "engines/DistanceTransformBands.h"
#include "image/core/ProgressUpdateSink.h"
#include "surfaces/MaskTo16Bit.h"

#include <algorithm>
#include <cmath>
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

template <typename T>
void MeasureSelection(const SingleChannelImage<T>& mask, const Rect& area, float maxInside, float maxOutside,
                      float& insideLength, float& outsideLength, AbortTester& abortTester, int threads)
{
    if constexpr (std::is_same<T, uint16_t>::value) {
        MeasureSelection16(mask, area, maxInside, maxOutside, insideLength, outsideLength, abortTester, threads);
    } else {
        const std::unique_ptr<SingleChannelImage<uint16_t>> mask16 = NewMaskCopy16(mask);
        MeasureSelection16(*mask16, area, maxInside, maxOutside, insideLength, outsideLength, abortTester, threads);
    }
}

void MeasureSelection16(const SingleChannelImage<uint16_t>& mask16, const Rect& area, float maxInside, float maxOutside,
                        float& insideLength, float& outsideLength, AbortTester& abortTester, int threads)
{
    DiskHistograms histograms(maxInside, maxOutside);
    const float reach = std::max(histograms.maxInside, histograms.maxOutside);
    const Rect work = area.Inflated(static_cast<int32_t>(std::ceil(reach)));
    ComputeDistanceTransform(mask16, reach, work, 16384.0f, abortTester, nullptr, threads, histograms);
    insideLength = static_cast<float>(MaximumDiskTransform<unsigned short>::LastCountedBin(histograms.insideHistogram,
                                                                                           histograms.insideCount)) *
                   1.2f;
    outsideLength = static_cast<float>(
        MaximumDiskTransform<unsigned short>::LastCountedBin(histograms.outsideHistogram, histograms.outsideCount));
}

template void MeasureSelection<unsigned char>(const SingleChannelImage<unsigned char>&, const Rect&, float, float,
                                              float&, float&, AbortTester&, int);
template void MeasureSelection<unsigned short>(const SingleChannelImage<unsigned short>&, const Rect&, float, float,
                                               float&, float&, AbortTester&, int);

} // namespace ResolutionIndependence

} // namespace didora
