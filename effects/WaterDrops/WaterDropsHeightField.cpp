/*
 * Turns the water map into a height surface in four steps meant to run in order: resample, mask,
 * shape, smooth. The first two work on channel values of type T; shaping then fills two float
 * images, height and edge, which smoothing combines by rewriting height and only reading edge.
 * Masking has to come before shaping, so that the selection's border becomes a rim with its own
 * rounded profile. Row passes write only to their own row, which lets them be shared among
 * threads.
 */
#include "effects/WaterDrops/WaterDropsHeightField.h"

#include "effects/framework/core/RenderStatus.h"
#include "engines/BiasCurveFloat.h"
#include "engines/DistanceTransformBands.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/NoiseField.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>

namespace didora::waterdrops {

namespace {

void Report(ProgressUpdateSink* progress, double value)
{
    if (progress)
        progress->SetProgress(value);
}

// Written so that NaN fails the first comparison and gives 0.
float Clamp01F(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/// The profile of a quarter circle of radius K on every rim: a visitor of
/// ComputeDistanceTransform writing only the pixel it is given.
struct ShapeRule {
    SingleChannelImage<float>* height; ///< not owned
    SingleChannelImage<float>* edge;   ///< not owned
    float K;
    float edgeOffset;

    void VisitPixel(int32_t x, int32_t y, float d) const
    {
        // A positive offset widens the water: with edgeOffset 0.5, a dry pixel at d = 0.3 gets t =
        // -0.2 and counts as wet at depth 0.2.
        const float t = d - edgeOffset;
        if (t > 0.0f) {
            OutsidePixel(x, y);
            return;
        }
        const float c = -t;
        // With K = 10 and depth 2, e is 0.2 and the height is sqrt(1 - 0.64) = 0.6. From depth K
        // on, the height stays 1, while the stored depth is not clamped.
        const float e = Clamp01F(c / K);
        const float h = std::sqrt(1.0f - (e - 1.0f) * (e - 1.0f));
        *height->SampleAddress(x, y) = Clamp01F(h);
        *edge->SampleAddress(x, y) = c;
    }
    // Wet pixels out of the transform's reach continue the plateau that the profile attains at
    // depth K.
    void InsidePixel(int32_t x, int32_t y) const
    {
        *height->SampleAddress(x, y) = 1.0f;
        *edge->SampleAddress(x, y) = K;
    }
    void OutsidePixel(int32_t x, int32_t y) const
    {
        *height->SampleAddress(x, y) = 0.0f;
        *edge->SampleAddress(x, y) = 0.0f;
    }
};

} // namespace

template <typename T>
void ResampleWaterMap(const SingleChannelImage<T>& waterMap, SingleChannelImage<T>& renderMap, float dropSize,
                      int32_t clumping, int32_t seed, AbortTester& abort, ProgressUpdateSink* progress, double from,
                      double to, int threads)
{
    Report(progress, from);
    const double D = dropSize;
    // A drop size of 40 with clumping 50 gives an amplitude of 2 pixels and a noise cell of 20.
    const double A = 0.1 * D * 0.01 * clumping;
    const double cell = 0.5 * D;
    // Seed arithmetic wraps.
    const int32_t wobbleSeed = static_cast<int32_t>(static_cast<uint32_t>(seed) + 1u);
    const NoiseField<double> wobble(DoublePoint(cell, cell), A, wobbleSeed, 1.0, false, IntPoint(0, 0), true);

    const Rect W = waterMap.Bounds();
    const Rect R = renderMap.Bounds();
    // Maps first pixel to first and last to last: 2001 map pixels onto 1001 render pixels gives a
    // step of 2. A single-pixel side would otherwise divide by zero.
    const double sx = R.Width() > 1 ? static_cast<double>(W.Width() - 1) / static_cast<double>(R.Width() - 1) : 0.5;
    const double sy = R.Height() > 1 ? static_cast<double>(W.Height() - 1) / static_cast<double>(R.Height() - 1) : 0.5;
    // The wobble a run of a row at a time (the row calls give ValueAtPoint
    // and LatticeNoiseAtPoint).
    constexpr int32_t kRun = 256;
    ParallelForRows(R.top, R.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        double X[kRun], shifted[kRun], dx[kRun], dy[kRun];
        T* out = renderMap.SampleAddress(R.left, y);
        const double Y = (y - R.top) * sy + W.top;
        for (int32_t x0 = R.left; x0 < R.right; x0 += kRun) {
            // Subtracted in 64 bits so that extreme coordinates cannot overflow. A row of 600
            // pixels is taken as runs of 256, 256 and 88.
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(kRun, static_cast<int64_t>(R.right) - x0));
            for (int32_t i = 0; i < n; ++i) {
                X[i] = (x0 + i - R.left) * sx + W.left;
                // The shift reads a distant part of the noise, so the vertical wobble does not
                // simply repeat the horizontal one.
                shifted[i] = X[i] + 50000.0;
            }
            wobble.PointValuesAlongRow(X, Y, n, dx);
            wobble.LatticeNoiseAlongRow(shifted, Y + 21000.0, n, dy);
            for (int32_t i = 0; i < n; ++i, ++out) {
                // The raw lattice value is not scaled by the amplitude here, only limited to it;
                // with clumping 0, d is therefore 0.
                const double d = dy[i] < -A ? -A : (dy[i] < A ? dy[i] : A);
                *out = waterMap.SampleBilinear(DoublePoint(X[i] + dx[i], Y + d));
            }
        }
    });
    Report(progress, to);
}

template <typename T>
void MaskWaterMap(SingleChannelImage<T>& renderMap, const SingleChannelImage<T>& mask, AbortTester& abort, int threads)
{
    using Acc = typename SampleTraits<T>::Accum;
    constexpr Acc kMax = SampleTraits<T>::kMax;
    const Rect R = renderMap.Bounds();
    ParallelForRows(R.top, R.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        T* out = renderMap.SampleAddress(R.left, y);
        // The product is formed in the wider accumulator type before dividing, since it would not
        // fit in T. In 8 bits, 200 under a mask of 128 becomes 25600 / 255, cut to 100.
        for (int32_t x = R.left; x < R.right; ++x, ++out)
            *out = static_cast<T>(static_cast<Acc>(*out) * static_cast<Acc>(mask.GetValue(IntPoint(x, y))) / kMax);
    });
}

template <typename T>
void ShapeWater(const SingleChannelImage<T>& renderMap, float K, float edgeOffset, SingleChannelImage<float>& height,
                SingleChannelImage<float>& edge, AbortTester& abort, ProgressUpdateSink* progress, double from,
                double to, int threads)
{
    const ShapeRule rule{&height, &edge, K, edgeOffset};
    ProgressRange range(progress, from, to);
    // Half the channel maximum. In 8 bits no value equals the level: 127 is dry and 128 is wet.
    const float threshold = sizeof(T) == 1 ? 127.5f : 16384.0f;
    // K is also the search limit, so pixels farther from the contour go to the rule's inside and
    // outside calls.
    ComputeDistanceTransform(renderMap, K, height.Bounds(), threshold, abort, &range, threads, rule);
}

// Must run once on each freshly shaped height image: it works in place, and a second call would
// multiply by K again.
void SmoothWater(SingleChannelImage<float>& height, const SingleChannelImage<float>& edge, float K, AbortTester& abort,
                 ProgressUpdateSink* progress, double from, double to, int threads)
{
    const Rect r = height.Bounds();
    const double mid = from + (to - from) * 0.25;
    {
        // The blur needs its own copy because the blend below reads both the sharp and the blurred
        // profile. The enclosing block releases it before the scaling pass.
        SingleChannelImage<float> blurred(r);
        ParallelForRows(r.top, r.bottom, threads, [&](int32_t y) {
            std::copy(height.SampleAddress(r.left, y), height.SampleAddress(r.left, y) + r.Width(),
                      blurred.SampleAddress(r.left, y));
        });
        KWResult status;
        GaussianBlurIIR(status, blurred, 0.1 * static_cast<double>(K), &abort, true, progress, from, mid, threads);
        // Checked before the blend, so a failed blur never reaches the height image.
        ThrowOnRenderStatus(status);

        BiasCurveFloat weight;
        // The weight is 0 at depth 0, so dry pixels stay at height 0 although the blur spreads
        // water over them. It climbs quickly inward: with K = 20 it is already 0.5 at depth 3.
        weight.SetFromPoint(0.15f, 0.5f);
        const float inverseK = 1.0f / K;
        ParallelForRows(r.top, r.bottom, threads, [&](int32_t y) {
            abort.ThrowIfAborted();
            float* h = height.SampleAddress(r.left, y);
            const float* b = blurred.SampleAddress(r.left, y);
            const float* e = edge.SampleAddress(r.left, y);
            // A height of 0.6 with a blurred value of 0.5 and weight 0.5 becomes 0.55. The depth
            // ratio is clamped because an outward offset can make depths exceed K.
            for (int32_t i = 0; i < r.Width(); ++i)
                h[i] = h[i] + weight.Apply(Clamp01F(e[i] * inverseK)) * (b[i] - h[i]);
        });
    }
    Report(progress, from + (to - from) * 0.5);
    ParallelForRows(r.top, r.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        float* h = height.SampleAddress(r.left, y);
        // Scaling comes last, as the blend works on the 0 to 1 profile; with K = 20, a height of
        // 0.6 ends as 12 pixels.
        for (int32_t i = 0; i < r.Width(); ++i)
            h[i] *= K;
    });
    Report(progress, to);
}

// These match the extern template declarations in the header, which stop callers from
// instantiating the functions themselves. Another sample type needs an entry in both places.
template void ResampleWaterMap<unsigned char>(const SingleChannelImage<unsigned char>&,
                                              SingleChannelImage<unsigned char>&, float, int32_t, int32_t, AbortTester&,
                                              ProgressUpdateSink*, double, double, int);
template void ResampleWaterMap<unsigned short>(const SingleChannelImage<unsigned short>&,
                                               SingleChannelImage<unsigned short>&, float, int32_t, int32_t,
                                               AbortTester&, ProgressUpdateSink*, double, double, int);
template void MaskWaterMap<unsigned char>(SingleChannelImage<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                          AbortTester&, int);
template void MaskWaterMap<unsigned short>(SingleChannelImage<unsigned short>&,
                                           const SingleChannelImage<unsigned short>&, AbortTester&, int);
template void ShapeWater<unsigned char>(const SingleChannelImage<unsigned char>&, float, float,
                                        SingleChannelImage<float>&, SingleChannelImage<float>&, AbortTester&,
                                        ProgressUpdateSink*, double, double, int);
template void ShapeWater<unsigned short>(const SingleChannelImage<unsigned short>&, float, float,
                                         SingleChannelImage<float>&, SingleChannelImage<float>&, AbortTester&,
                                         ProgressUpdateSink*, double, double, int);

} // namespace didora::waterdrops
