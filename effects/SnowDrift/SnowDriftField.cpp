#include "effects/SnowDrift/SnowDriftField.h"

#include "effects/framework/core/RenderStatus.h"
#include "engines/DistanceTransformBands.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/SaturatedRect.h"
#include "image/core/LargeBlock.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace didora::snowdrift {

namespace {

/// Rows of an image handed out as one piece of work.
constexpr int32_t kBandRows = 32;

/// A new image over `r`, every sample 0, filled in bands of rows on up to
/// `threads` threads (its pages are first touched there).
std::unique_ptr<SingleChannelImage<float>> ZeroImage(const Rect& r, int threads)
{
    std::unique_ptr<SingleChannelImage<float>> image(new SingleChannelImage<float>(r));
    ParallelForRows(r.top, r.bottom, threads, [&](int32_t y) {
        float* row = image->SampleAddress(r.left, y);
        std::fill(row, row + r.Width(), 0.0f);
    });
    return image;
}

/// Every sample of `from` into `to` (same bounds), in bands of rows on up to
/// `threads` threads.
void CopyRows(const SingleChannelImage<float>& from, SingleChannelImage<float>& to, int threads)
{
    const Rect b = from.Bounds();
    ParallelForRows(b.top, b.bottom, threads, [&](int32_t y) {
        std::copy(from.SampleAddress(b.left, y), from.SampleAddress(b.left, y) + b.Width(),
                  to.SampleAddress(b.left, y));
    });
}

/// body(rows) for bands of `r`'s rows, through `pieces`.
template <typename Body>
void InBands(const Rect& r, const PieceRunner& pieces, const Body& body)
{
    if (r.IsEmpty())
        return;
    const int32_t bands = (r.Height() + kBandRows - 1) / kBandRows;
    pieces(bands, [&](int i) {
        const int32_t top = r.top + i * kBandRows;
        body(Rect(r.left, top, r.right, std::min(r.bottom, top + kBandRows)));
    });
}

/// The ramp of the edge: writes into a copy, since the transform reads the
/// field while it runs.
struct RampWriter {
    SingleChannelImage<float>* out;
    double level;
    double width;

    void VisitPixel(int32_t x, int32_t y, double d)
    {
        if (d < 0.0)
            return; // at or above the level: solid snow stays
        const double t = std::min(1.0, d / width);
        *out->SampleAddress(x, y) = static_cast<float>((1.0 - t) * level);
    }
    void InsidePixel(int32_t, int32_t) {}
    void OutsidePixel(int32_t, int32_t) {}
};

/// bias(x) of the bright-feature dust: 0 at 0, 0.1 at 0.5, 1 at 1.
inline double DustBias(double x)
{
    return ClampDouble(0.14062499999999997 / (1.125 - x) - 0.12499999999999997, 0.0, 1.0);
}

template <typename T>
void SprinkleDust(const SnowDriftPlan& p, const Image<T>& source, SingleChannelImage<float>& D, const Rect& rows,
                  AbortTester& abort)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const Settings& s = p.settings;
    const NoiseField<double>& fine = *p.fineDust;
    const NoiseField<double>& broad = *p.broadDust;
    const bool all = s.dustAll > 0;
    const bool bright = s.dustBright > 0;
    const bool alpha = source.format.hasAlpha;
    const int32_t alphaIndex = source.format.alphaLast ? source.format.colorChannels : 0;
    const Rect sourceRect = source.Bounds();
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        abort.ThrowIfAborted();
        // The dust on all features thins out down the effect area.
        const double t = std::fabs((y - p.dustTop) * p.fade / p.dustHeight);
        const double M = BiasedSmoothFalloff(t, 0.5);
        float* d = D.SampleAddress(rows.left, y);
        for (int32_t x = rows.left; x < rows.right; ++x, ++d) {
            const IntPoint at(x, y);
            const double a = fine.ValueAtPixel(at) + 0.5;
            // Both kinds of dust read the same broad sample.
            const double b = broad.ValueAtPixel(at);
            double value = *d;
            if (all) {
                if (a > (1.0 - 0.4 * M) * p.keepA && y >= p.dustTop)
                    value = ClampDouble(value + ((b + 0.5) * p.keepA + p.baseA) * p.amountA, 0.0, 1.0);
            }
            if (bright && sourceRect.ContainsPoint(x, y)) {
                const T* px = source.PixelAddress(x, y);
                if (!(alpha && px[alphaIndex] == 0)) {
                    const double U = Luminance(px, source.format) / kMax;
                    if (DustBias(a) > (1.0 - U) * p.gateB) {
                        double w;
                        if (U < p.brightLow) {
                            w = 0.0;
                        } else if (U > p.brightHigh) {
                            w = 1.0;
                        } else {
                            const double u = (U - p.brightLow) / (p.brightHigh - p.brightLow);
                            w = u * u * (3.0 - 2.0 * u);
                        }
                        value = ClampDouble(value + ((b + 0.5) * p.keepB + p.baseB) * DustBias(w), 0.0, 1.0);
                    }
                }
            }
            *d = static_cast<float>(value);
        }
    }
}

} // namespace

template <typename T>
int32_t Luminance(const T* pixel, const PixelFormat& format)
{
    const T* c = pixel + format.FirstColorIndex();
    const int32_t kMax = SampleTraits<T>::kMax;
    switch (format.colorModel) {
    case ColorModelRGB:
        return (9798 * c[0] + 19234 * c[1] + 3736 * c[2] + 16384) >> 15;
    case ColorModelHSB:
        return c[2];
    case ColorModelCMYK: {
        const int32_t k = c[3];
        return (9798 * (c[0] * k / kMax) + 19234 * (c[1] * k / kMax) + 3736 * (c[2] * k / kMax) + 16384) >> 15;
    }
    case ColorModelLab:
        return c[0];
    case ColorModelGray:
    case 500:
        return pixel[0];
    default:
        return 0;
    }
}

int32_t FieldMargin(const SnowDriftPlan& plan)
{
    return 2 * CeilToInt(plan.maximumDistance) + 8;
}

int32_t TextureMargin(const SnowDriftPlan& plan)
{
    return CeilToInt(16.0 * plan.textureSigma) + 8;
}

void AccumulatePiles(const SnowDriftPlan& p, SingleChannelImage<float>& F, const Rect& rows, AbortTester& abort)
{
    const NoiseField<double>& bend = *p.bend;
    const NoiseField<double>& thickness = *p.thickness;
    // Piles overlap (most pixels lie in several): the two noise samples of a
    // pixel and its edge offset to one region (the piles of a region come one
    // after another) are taken once and kept for the band.
    const Rect band = Rect::Intersection(rows, F.Bounds());
    if (band.IsEmpty())
        return;
    const size_t count = static_cast<size_t>(band.Width()) * static_cast<size_t>(band.Height());
    // One block for the band's four arrays: a band of a wide picture takes
    // megabytes, which the next band then gets back with their pages rather
    // than from fresh ones. A pixel's noise samples and offset are written
    // before they are first read, so only the marks start known.
    constexpr size_t kPerPixel = 3 * sizeof(double) + sizeof(int32_t);
    if (count > SIZE_MAX / kPerPixel)
        throw std::bad_alloc();
    const LargeArray<unsigned char> work = MakeLargeArray<unsigned char>(count * kPerPixel);
    double* const bends = reinterpret_cast<double*>(work.get());
    double* const thicknesses = bends + count;
    double* const offsets = thicknesses + count;
    int32_t* const sampled = reinterpret_cast<int32_t*>(offsets + count); ///< the region whose offset is kept
    std::fill(sampled, sampled + count, -1);                              ///< -1: nothing yet
    for (const SnowPile& pile : p.piles) {
        const Rect r = Rect::Intersection(pile.box, band);
        if (r.IsEmpty())
            continue;
        const double xs = pile.box.left;
        const double span = static_cast<double>(static_cast<int64_t>(pile.box.right) - pile.box.left);
        const double middle = xs + (span - 1.0) / 2.0;
        const double hj = pile.height;
        const double dH = pile.droop;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            if (abort.IsAborted())
                throw RenderAbortException();
            float* f = F.SampleAddress(r.left, y);
            size_t k = static_cast<size_t>(y - band.top) * band.Width() + (r.left - band.left);
            for (int32_t x = r.left; x < r.right; ++x, ++f, ++k) {
                if (sampled[k] != pile.region) {
                    if (sampled[k] == -1) {
                        const IntPoint at(x, y);
                        bends[k] = bend.ValueAtPixel(at);
                        thicknesses[k] = thickness.ValueAtPixel(at);
                    }
                    offsets[k] = EdgeOffset(p, pile.region, x, y);
                    sampled[k] = pile.region;
                }
                // One noise sample bends the outline in both directions.
                const double e1 = offsets[k];
                const double z1 = bends[k];
                const double px = x + 0.2 * e1 * z1;
                const double py = y - 0.25 * e1 * z1;
                const double e2 = EdgeOffset(p, pile.region, px, py);
                double c;
                if (e2 < 0.0)
                    c = dH > 0.0 ? std::min(1.0, std::fabs(e2 / dH)) : 1.0;
                else
                    c = std::min(1.0, std::fabs(e2 / hj));
                const double rim = std::sqrt(1.0 - c * c);
                if (rim == 0.0)
                    continue;
                const double u = std::fabs(px - middle) / (rim * span / 2.0);
                double fall;
                if (pile.several) {
                    fall = BiasedSmoothFalloff(u, 0.5);
                } else {
                    const double v = std::min(u, 1.0);
                    fall = 1.0 - v * v * v;
                }
                const double z2 = thicknesses[k];
                *f += static_cast<float>((z2 + 1.0) * hj * std::sqrt((e2 + dH) / (dH + hj)) * (1.0 - c * c * c) * fall);
            }
        }
    }
}

void HorizontalBoxFilter(SingleChannelImage<float>& image, int32_t width, const Rect& rows, AbortTester& abort)
{
    const Rect b = image.Bounds();
    const int32_t h = width / 2;
    std::vector<float> copy(static_cast<size_t>(b.Width()) + 2 * h, 0.0f);
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        abort.ThrowIfAborted();
        float* row = image.SampleAddress(b.left, y);
        std::copy(row, row + b.Width(), copy.begin() + h);
        for (int32_t i = 0; i < b.Width(); ++i) {
            double sum = 0.0;
            for (int32_t k = 0; k <= 2 * h; ++k)
                sum += copy[static_cast<size_t>(i + k)];
            row[i] = static_cast<float>(sum / width);
        }
    }
}

void ApplyEdgeRamp(const SnowDriftPlan& p, SingleChannelImage<float>& F, const Rect& rect, int threads,
                   AbortTester& abort)
{
    const Rect b = F.Bounds();
    SingleChannelImage<float> ramped(b);
    CopyRows(F, ramped, threads);
    RampWriter writer{&ramped, p.level, p.rampWidth};
    const double threshold = static_cast<double>(static_cast<float>(p.level));
    ComputeDistanceTransform(F, p.maximumDistance, rect, threshold, abort, nullptr, threads, writer);
    CopyRows(ramped, F, threads);
}

template <typename T>
std::shared_ptr<const SnowDriftChunk>
MakeSnowDriftChunk(const SnowDriftPlan& p, const RenderContext<T>& context, const Rect& chunk, const Rect& frame,
                   const PieceRunner& pieces, int threads, AbortTester& abort, ProgressUpdateSink& progress)
{
    const auto made = std::make_shared<SnowDriftChunk>();
    SnowDriftChunk& c = *made;
    abort.ThrowIfAborted();

    // The dust, over the chunk where the selection lets it show.
    if (p.dust && context.source) {
        const Rect& source = context.source->Bounds();
        const Rect shown = context.scaledMask ? Rect::Intersection(chunk, context.scaledMask->Bounds()) : chunk;
        const Rect r = Rect::Intersection(InflatedSaturated(shown, kDustMargin), Rect::Intersection(frame, source));
        if (!shown.IsEmpty() && !r.IsEmpty()) {
            c.dust = ZeroImage(r, threads);
            InBands(r, pieces, [&](const Rect& rows) { SprinkleDust(p, *context.source, *c.dust, rows, abort); });
            KWResult blurred(0);
            GaussianBlurIIR(blurred, *c.dust, 0.8, &abort, true, nullptr, 0.0, 0.0, threads);
            ThrowOnRenderStatus(blurred);
        }
    }
    progress.SetProgress(0.3);

    // The snow, where a pile can reach the chunk.
    const int32_t margin = FieldMargin(p);
    const Rect fieldRect = InflatedSaturated(chunk, margin);
    if (!p.snow || Rect::Intersection(p.pileBounds, fieldRect).IsEmpty()) {
        progress.SetProgress(1.0);
        return made;
    }
    c.field = ZeroImage(fieldRect, threads);
    SingleChannelImage<float>& F = *c.field;
    InBands(fieldRect, pieces, [&](const Rect& rows) {
        AccumulatePiles(p, F, rows, abort);
        HorizontalBoxFilter(F, p.boxWidth, rows, abort);
    });
    progress.SetProgress(0.5);

    // Speckles where the snow is already thick.
    InBands(fieldRect, pieces, [&](const Rect& rows) {
        for (int32_t y = rows.top; y < rows.bottom; ++y) {
            abort.ThrowIfAborted();
            float* f = F.SampleAddress(rows.left, y);
            for (int32_t x = rows.left; x < rows.right; ++x, ++f)
                if (*f > 0.5 * p.level)
                    *f += static_cast<float>((p.speckles->ValueAtPixel(IntPoint(x, y)) + 0.5) * p.speck);
        }
    });

    // The ramp is exact on the chunk and one pixel around it (the cells read
    // gradients there) when its transform reports that much farther again.
    const int32_t reach = CeilToInt(p.maximumDistance);
    ApplyEdgeRamp(p, F, InflatedSaturated(chunk, reach + 3), threads, abort);
    progress.SetProgress(0.7);

    // The texture, around the part of the chunk the snow can cover.
    const Rect snowy = Rect::Intersection(InflatedSaturated(p.pileBounds, 8), chunk);
    const Rect t = Rect::Intersection(InflatedSaturated(snowy, TextureMargin(p)), frame);
    if (!snowy.IsEmpty() && !t.IsEmpty()) {
        c.texture = ZeroImage(t, threads);
        SingleChannelImage<float>& S = *c.texture;
        const double cut = p.roughnessCut;
        InBands(t, pieces, [&](const Rect& rows) {
            for (int32_t y = rows.top; y < rows.bottom; ++y) {
                abort.ThrowIfAborted();
                float* s = S.SampleAddress(rows.left, y);
                for (int32_t x = rows.left; x < rows.right; ++x, ++s) {
                    const IntPoint at(x, y);
                    const double a = p.grain->ValueAtPixel(at) + 0.5;
                    if (!(a > 1.0 - cut))
                        continue; // stays 0
                    const double b = (p.patches->ValueAtPixel(at) + 0.5) * (1.0 - cut / 120.0) + cut / 120.0;
                    *s = static_cast<float>(ClampDouble(b, 0.0, 1.0));
                }
            }
        });
        KWResult blurred(0);
        GaussianBlurIIR(blurred, S, p.textureSigma, &abort, true, nullptr, 0.0, 0.0, threads);
        ThrowOnRenderStatus(blurred);
    }
    progress.SetProgress(1.0);
    return made;
}

template int32_t Luminance<unsigned char>(const unsigned char*, const PixelFormat&);
template int32_t Luminance<unsigned short>(const unsigned short*, const PixelFormat&);
template std::shared_ptr<const SnowDriftChunk>
MakeSnowDriftChunk<unsigned char>(const SnowDriftPlan&, const RenderContext<unsigned char>&, const Rect&, const Rect&,
                                  const PieceRunner&, int, AbortTester&, ProgressUpdateSink&);
template std::shared_ptr<const SnowDriftChunk>
MakeSnowDriftChunk<unsigned short>(const SnowDriftPlan&, const RenderContext<unsigned short>&, const Rect&, const Rect&,
                                   const PieceRunner&, int, AbortTester&, ProgressUpdateSink&);

} // namespace didora::snowdrift
