#pragma once
// The two lengths that adaptive bevel widths refer to: how deep a selection
// reaches inside (a little more than the radius of the largest disc that fits
// in it) and how far its outside reaches, measured on the mask with a signed
// distance transform around the half-level iso-line.
//
// Bevel, Chrome and Glass call it when their width is given in percent, and
// the size scaler calls it to show such widths in pixels. Each call builds its
// own transform and mask copy on the calling thread.

#include "effects/framework/core/AbortTester.h"
#include "engines/DistanceTransform.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>
#include <vector>

namespace didora {

namespace ResolutionIndependence {

template <typename T>
class MaximumDiskTransform;

/// Counts the distances it is handed into two histograms of unit bins:
/// outside distances 0 <= d < maxOutside into outsideHistogram[floor(d + 0.5)],
/// inside distances with |d| < maxInside into insideHistogram[floor(|d| + 0.5)].
template <>
class MaximumDiskTransform<unsigned short> : public DistanceTransform<unsigned short, float> {
public:
    /// Limits below 0 (or NaN) count as 0.
    MaximumDiskTransform(float maxInside, float maxOutside);
    ~MaximumDiskTransform() override = default;

    void VisitPixel(const IntPoint& pixel, const Point& nearest, float signedDistance) override;
    void InsidePixel(const IntPoint&) override {}
    void OutsidePixel(const IntPoint&) override {}

    /// The first bin at which the running total reaches the count (the last
    /// bin counted into); 0 when nothing was counted.
    static int32_t LastCountedBin(const std::vector<int32_t>& histogram, int32_t count);

    float maxInside = 0.0f;
    float maxOutside = 0.0f;
    std::vector<int32_t> insideHistogram;  ///< ceil(maxInside) + 1 bins
    std::vector<int32_t> outsideHistogram; ///< ceil(maxOutside) + 1 bins
    int32_t insideCount = 0;
    int32_t outsideCount = 0;
};

/// The counting of MaximumDiskTransform as a visitor of
/// ComputeDistanceTransform: tiles count into copies that are merged.
struct DiskHistograms {
    DiskHistograms(float maxInside, float maxOutside);
    void VisitPixel(int32_t x, int32_t y, float signedDistance);
    void InsidePixel(int32_t, int32_t) {}
    void OutsidePixel(int32_t, int32_t) {}
    void Merge(const DiskHistograms& other);

    float maxInside = 0.0f;
    float maxOutside = 0.0f;
    std::vector<int32_t> insideHistogram;
    std::vector<int32_t> outsideHistogram;
    int32_t insideCount = 0;
    int32_t outsideCount = 0;
};

/// Measures the mask inside the area grown by ceil(max(maxInside, maxOutside)):
/// insideLength = 1.2 x the deepest inside bin reached (below maxInside),
/// outsideLength = the farthest outside bin reached (below maxOutside); 0 for a
/// side with no pixel counted. 8-bit mask values v count as (32768 v + 128) /
/// 255; the iso-line lies at 16384. Limits are taken within 0..2^20 pixels
/// (NaN as 0). Cancellation leaves as the transform's RenderAbortException;
/// memory shortage as std::bad_alloc. T = unsigned char or unsigned short.
/// `threads` > 1 splits the transform between threads (ComputeDistanceTransform);
/// the lengths are the same.
template <typename T>
void MeasureSelection(const SingleChannelImage<T>& mask, const Rect& area, float maxInside, float maxOutside,
                      float& insideLength, float& outsideLength, AbortTester& abortTester, int threads = 1);

/// MeasureSelection of a mask already in the 16-bit range (as MaskTo16Bit.h
/// makes it).
void MeasureSelection16(const SingleChannelImage<uint16_t>& mask16, const Rect& area, float maxInside, float maxOutside,
                        float& insideLength, float& outsideLength, AbortTester& abortTester, int threads = 1);

/// The lengths of MeasureSelection16 when witnesses decide them: where the
/// selection reaches as deep as the limits, a pixel counted into the top bin
/// of each side (the highest bin a distance below the limit can fall into)
/// fixes both lengths without the transform of the whole area. Looks for such
/// pixels in small squares placed by a coarse look at the mask, each measured
/// exactly as the whole transform would; returns false, with the lengths
/// untouched, when it finds none (MeasureSelection16 then measures the whole
/// area) or the area is too small to gain from it.
bool MeasureByWitnesses(const SingleChannelImage<uint16_t>& mask16, const Rect& area, float maxInside, float maxOutside,
                        float& insideLength, float& outsideLength, AbortTester& abortTester, int threads = 1);

/// The lengths MeasureSelection gives with these limits when its witnesses
/// find that the selection reaches `maxInside` deep inside and `maxOutside`
/// far outside (as a large selection does). A caller may start what depends
/// on them before the measurement ends, and keep it only when the
/// measurement gives the same.
void DeepestMeasurement(float maxInside, float maxOutside, float& insideLength, float& outsideLength);

extern template void MeasureSelection<unsigned char>(const SingleChannelImage<unsigned char>&, const Rect&, float,
                                                     float, float&, float&, AbortTester&, int);
extern template void MeasureSelection<unsigned short>(const SingleChannelImage<unsigned short>&, const Rect&, float,
                                                      float, float&, float&, AbortTester&, int);

} // namespace ResolutionIndependence

} // namespace didora
