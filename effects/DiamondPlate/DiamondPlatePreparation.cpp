/*
 * Turns the settings into the data that all cells share: the reflection map, the covered area, a
 * height field and its maximum. The fitted period F drives everything after it: lozenge size, blur
 * radius, noise scale and roughness height. One height buffer is worked on in place, first filled
 * from the pattern, then blurred, then roughened. The order matters, because noise added before
 * the blur would be smoothed away with the edges. Each pass finishes before the next starts, and
 * within a pass the bands write separate rows.
 */
#include "effects/DiamondPlate/DiamondPlateRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderException.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/FractalFields.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/NoiseField.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace didora::diamondplate {

namespace {

/// Runs `row(y)` for every row of `r` in bands spread over the preparation's
/// threads, asking the abort tester before every band.
template <typename Row>
void ForEachRow(const Rect& r, const PlateParallelFor& parallelFor, AbortTester& abort, Row row)
{
    // Rounds the band count up, so 20 rows give (20 + 7) / 8 = 3 bands, and the last one is cut at
    // r.bottom to 4 rows. An empty rectangle runs nothing.
    const int32_t rows = r.Height();
    if (rows <= 0)
        return;
    constexpr int32_t kRowsPerBand = 8;
    const int32_t bands = (rows + kRowsPerBand - 1) / kRowsPerBand;
    parallelFor(bands, [&](int band) {
        abort.ThrowIfAborted();
        const int32_t top = r.top + band * kRowsPerBand;
        const int32_t bottom = std::min(r.bottom, top + kRowsPerBand);
        for (int32_t y = top; y < bottom; ++y)
            row(y);
    });
}

} // namespace

template <typename T>
std::shared_ptr<const PreparedPlate>
PreparePlate(const Settings& settings, const RenderContext<T>& context, ReflectionMapCache* maps, AbortTester& abort,
             ProgressUpdateSink& progress, const PlateParallelFor& parallelFor, int threads)
{
    auto prepared = std::make_shared<PreparedPlate>();
    const double s = TaskPixelScale(context);
    const ReflectionMapSpec& spec = settings.reflectionMap;
    prepared->strength = spec.strength * 0.01;

    // 1. The map, prepared for the output's format (the set-up of the render).
    if (spec.source == 1) {
        prepared->progressStart = 0.15;
        const PixelFormat format =
            context.output ? context.output->format : (context.source ? context.source->format : PixelFormat());
        ProgressRange mapProgress(&progress, 0.0, prepared->progressStart);
        prepared->map = ReflectionMapCache::AcquireFrom(maps, spec, format, true, abort, &mapProgress);
    }
    const double p0 = prepared->progressStart;
    progress.SetProgress(p0);

    // 2. The pattern over the selection: period, turn and stretch, lozenges.
    const Rect& selection = context.selectionRect;
    const double Sw = selection.Width();
    const double Sh = selection.Height();
    // A stored size of 0 is within the allowed range, but FitPlateFrame expects a period of at
    // least 1, hence the floor.
    const double featureSize =
        std::max(1.0, static_cast<double>(MultiModeValueToPixels(
                          context.referenceRect, 1.0f, AdaptiveScaleFactor(kFeatureSize), settings.featureSize)));
    const PlateFrame frame = FitPlateFrame(featureSize, settings.orientation, settings.seamless, Sw, Sh);
    // The fitted period rather than the requested one, so that lozenges, blur and noise keep their
    // proportions after a seamless fit.
    const double F = frame.period;
    double l = 0.0, w = 0.0;
    LozengeSize(F, settings.aspectRatio, l, w);
    const DiamondPlateGeometry geometry(l, w, settings.bevel / 100.0 * 0.75, settings.taper / 100.0, s);
    // Blur radius in render pixels, in proportion to the period: F = 300, smoothness 50 and s = 1
    // give 300 / 50 * 0.5 = 3.
    const double sigma = F / 50.0 * settings.smoothness / 100.0 / s;
    const float hs = static_cast<float>(settings.diamondHeight / 100.0 * 0.9 + 0.1);

    // 3. The heights over the area and the margin its blur and gradients read.
    const Rect& Q = context.scaledSelectionRect;
    prepared->area = Rect::Intersection(Q, context.outputRect);
    // Heights stay null here and maxHeight stays 0; ShadePlateCell takes the null as nothing to
    // draw.
    if (prepared->area.IsEmpty())
        return prepared;
    // Four sigmas for the blur plus 3 pixels: sigma 3 gives a margin of 15. Even with no blur the
    // 3 remain, because the shading reads one pixel beyond the area on each side.
    const Rect field = prepared->area.Inflated(CeilToInt(4.0 * sigma) + 3);
    prepared->heights.reset(new SingleChannelImage<float>(field));
    SingleChannelImage<float>& H = *prepared->heights;

    // The middle of the pixel indices: 10 up to but excluding 20 gives 14.5. Taken from the whole
    // selection and not from the area, so that clipping by the output rectangle does not shift the
    // pattern.
    const double cx = (Q.right - Q.left - 1) * 0.5 + Q.left;
    const double cy = (Q.bottom - Q.top - 1) * 0.5 + Q.top;
    ForEachRow(field, parallelFor, abort, [&](int32_t y) {
        float* out = H.SampleAddress(field.left, y);
        for (int32_t x = field.left; x < field.right; ++x) {
            double px = 0.0, py = 0.0;
            PatternPoint(frame, cx, cy, x, y, px, py);
            *out++ = geometry.HeightAt(px, py) * hs;
        }
    });
    progress.SetProgress(0.3);

    // 4. Smoothing.
    KWResult blurred;
    GaussianBlurIIR(blurred, H, sigma, &abort, true, &progress, 0.3, 0.4, threads);
    // The blur reports cancellation as a result code, while the callers expect the exception.
    if (blurred.Code() == KWResult::Cancelled)
        throw RenderAbortException();
    progress.SetProgress(0.4);

    // 5. Roughness: broad dents everywhere, pits where the fine noise dips.
    const IntPoint tile(static_cast<int32_t>(Sw), static_cast<int32_t>(Sh));
    const FBMField<double> pits(DoublePoint(0.05 * F, 0.05 * F), 1.0, settings.seed, 0.5, s, settings.seamless, tile,
                                false);
    const NoiseField<double> dents(DoublePoint(F, F), 1.0, settings.seed, s, settings.seamless, tile, true);
    // The roughness scale: a quarter of the lozenge width, at least one
    // full-resolution pixel, in render pixels.
    const double rs = std::max(1.0, 0.25 * w) / s;
    // R sets two amounts. M, the weight of the dents, is 0.025 at R = 0, so a plate without
    // roughness is still slightly uneven, 0.125 at R = 20, and stops at 0.5 from R = 95. k is the
    // threshold that holds the pits back: 0.48 at R = 20, 0 at R = 100.
    const int32_t R = settings.roughness;
    // In double: a stored roughness near the int range must not overflow.
    const double M = std::min(5.0 + R, 100.0) / 100.0 * 0.5;
    const double k = 0.6 - 0.6 * R / 100.0;
    ForEachRow(field, parallelFor, abort, [&](int32_t y) {
        float* h = H.SampleAddress(field.left, y);
        for (int32_t x = field.left; x < field.right; ++x, ++h) {
            const IntPoint p(x, y);
            const double noise = dents.ValueAtPixel(p);
            double q = 0.0;
            // The clamp leaves q at 0 until the fine noise falls below -(k + 0.4 (noise + 1)). At
            // R = 20 that is -0.48 where the broad noise is -1, but -0.88 where it is 0, so pits
            // gather where the broad noise is low.
            if (R > 0)
                q = ClampDouble(pits.ValueAtPixel(p) + k + 0.4 * (noise + 1.0), -1.0, 0.0);
            // All three terms carry rs, which is divided by s, so heights shrink along with the
            // pixel grid and slopes stay alike at any render scale. With w = 50 and s = 1, rs is
            // 12.5 and a full pit is 0.4 * 12.5 = 5 deep.
            const double broad = static_cast<float>((1.0 - noise) * M);
            *h = static_cast<float>(broad * (1.5 * rs) + 0.4 * rs * q + static_cast<double>(*h) * rs);
        }
    });
    progress.SetProgress(0.5);

    // 6. The highest height: how far the reflection's sphere must reach.
    float highest = 0.0f;
    for (int32_t y = field.top; y < field.bottom; ++y) {
        const float* h = H.SampleAddress(field.left, y);
        for (int32_t x = field.left; x < field.right; ++x, ++h)
            highest = std::max(highest, *h);
    }
    prepared->maxHeight = highest;
    progress.SetProgress(0.6);
    return prepared;
}

template std::shared_ptr<const PreparedPlate>
PreparePlate<unsigned char>(const Settings&, const RenderContext<unsigned char>&, ReflectionMapCache*, AbortTester&,
                            ProgressUpdateSink&, const PlateParallelFor&, int);
template std::shared_ptr<const PreparedPlate>
PreparePlate<unsigned short>(const Settings&, const RenderContext<unsigned short>&, ReflectionMapCache*, AbortTester&,
                             ProgressUpdateSink&, const PlateParallelFor&, int);

} // namespace didora::diamondplate
