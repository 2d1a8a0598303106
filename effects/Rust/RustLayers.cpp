/*
 * Makes the two images of a rust render: the rust layer, whose alpha is the amount of rust at a
 * pixel, and a copy of it smeared into streaks. MakeRustLayers sets the order: RustRectsFor fixes
 * both rectangles, BuildCoverage turns the mask or the filter rectangle into coverage,
 * BuildSurface paints and lights the colour and stores the coverage as alpha, and the streaks
 * start from that finished layer. The row passes run in parallel pieces, and a piece works out for
 * itself what it needs from neighbouring rows, so pieces can finish in any order.
 */
#include "effects/Rust/RustLayers.h"

#include "effects/Rust/RustStreaks.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/FractalFields.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "engines/NoiseField.h"
#include "image/core/KWResult.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SampleTraits.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace didora::rust {

namespace {

/// Rows per piece of the parallel passes.
constexpr int32_t kRowsPerPiece = 16;

/// Runs body(top, bottom, scratch) over pieces of kRowsPerPiece rows of
/// `rect` on up to `threads` threads; reports the share of pieces done,
/// mapped onto from..to, to `progress` from the calling thread. Each thread
/// takes pieces in turn and hands each the same scratch vector, so a body's
/// working rows are allocated (and their pages first touched) once per
/// thread, not once per piece.
template <typename Body>
void ForRowPieces(const Rect& rect, int threads, ProgressUpdateSink& progress, double from, double to, Body body)
{
    if (rect.IsEmpty())
        return;
    // Rounded up so that a short last piece counts: 100 rows make 7 pieces, the last of 4 rows.
    const int pieces = (rect.Height() + kRowsPerPiece - 1) / kRowsPerPiece;
    const int parts = std::max(1, std::min(threads, pieces));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> next(0);
    std::atomic<int> done(0);
    // Each part is a loop drawing piece numbers from the shared counter, so a slow piece holds up
    // one thread and not a fixed share of the rows. A loop ends when it draws a number past the
    // last piece.
    ParallelFor(parts, parts, [&](int) {
        std::vector<double> scratch;
        for (int piece = next++; piece < pieces; piece = next++) {
            const int32_t top = rect.top + piece * kRowsPerPiece;
            body(top, std::min(rect.bottom, top + kRowsPerPiece), scratch);
            const int finished = ++done;
            if (std::this_thread::get_id() == caller)
                progress.SetProgress(from + (to - from) * finished / pieces);
        }
    });
    // The calling thread may not finish the last piece, or may get none, so the end value is set
    // here.
    progress.SetProgress(to);
}

/// The crust's raised share at a crust value c: 0 below -0.27, 1 above
/// -0.13, the smooth step between.
inline double CrustShare(double c)
{
    if (c < -0.27)
        return 0.0;
    if (c > -0.13)
        return 1.0;
    // c = -0.235 gives u = 0.25 and a share of 0.0625 x 2.5 = 0.156; c = -0.2 gives one half.
    const double u = (c + 0.27) / 0.14;
    return u * u * (3.0 - 2.0 * u);
}

/// A mask value (0..max) as 0..1: 8-bit c / 255, 16-bit c x 2^-15.
template <typename T>
inline double MaskUnit(T c)
{
    if constexpr (sizeof(T) == 1)
        return c / 255.0;
    else
        return c * (1.0 / 32768.0);
}

// Works in place: the mask first, then a blur, then RustCoverageValue weighs each value against
// the turbulence pattern. The blur has to come before the weighing, which replaces the mask values
// it reads.
template <typename T>
void BuildCoverage(SingleChannelImage<T>& coverage, const Settings& settings, const RenderContext<T>& context,
                   double pixelScale, double feature, AbortTester& abort, ProgressUpdateSink& progress, int threads)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Rect bounds = coverage.Bounds();
    // The mask may cover just part of the bounds. What it leaves out must be 0, since the final
    // coverage is a multiple of this value.
    coverage.Fill(0);
    if (context.scaledMask)
        coverage.CopyOverlapFrom(*context.scaledMask);
    else
        coverage.FillRect(static_cast<T>(kMax), Rect::Intersection(bounds, context.scaledFilterRect.AtOrigin()));

    const IntPoint tile(context.selectionRect.Width(), context.selectionRect.Height());
    // Roughness 0 to 100 becomes a persistence of 0.3 to 0.7. A higher one keeps more of the finer
    // octaves, which frays the edges of the patches.
    const double persistence = 0.3 + (0.7 - 0.3) * settings.edgeRoughness / 100.0;
    const TurbulenceField<double> pattern(DoublePoint(feature, feature), 1.0, settings.seed, persistence, pixelScale,
                                          settings.seamless, tile, true);

    // A seamless render is left unblurred, in step with RustRectsFor, which then adds no spot
    // margin to the selection. Otherwise the blur shrinks as pixelScale grows: feature 200 and
    // soften 50 give 5 at scale 1 and 2.5 at scale 2.
    if (!settings.seamless) {
        KWResult status;
        GaussianBlurIIR(status, coverage, 0.0005 * feature * settings.softenSpots / pixelScale, &abort, false, nullptr,
                        0.0, 1.0, threads);
        ThrowOnRenderStatus(status);
    }
    progress.SetProgress(0.3);

    const int32_t amount = settings.coverage;
    const int32_t soften = settings.softenSpots;
    ForRowPieces(bounds, threads, progress, 0.3, 1.0, [&](int32_t top, int32_t bottom, std::vector<double>&) {
        for (int32_t y = top; y < bottom; ++y) {
            abort.ThrowIfAborted();
            T* c = coverage.SampleAddress(bounds.left, y);
            for (int32_t x = bounds.left; x < bounds.right; ++x, ++c) {
                const double v = MaskUnit<T>(*c);
                // RustCoverageValue ignores r from 100 up, so the pattern need not be evaluated.
                const double r = amount >= 100 ? 0.0 : pattern.ValueAtPoint(DoublePoint(x, y));
                *c = UnitSample<T>(RustCoverageValue(v, r, amount, soften));
            }
        }
    });
}

// Paints the whole layer, also where there is no rust: the colour is not multiplied by the
// coverage, which goes into the alpha alone. Layer and coverage must have the same bounds, because
// the same x and y address both.
template <typename T>
void BuildSurface(Image<T>& layer, const SingleChannelImage<T>& coverage, const Settings& settings,
                  const RenderContext<T>& context, double pixelScale, double feature, const PixelFormat& outputFormat,
                  AbortTester& abort, ProgressUpdateSink& progress, int threads)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const Rect bounds = layer.Bounds();
    const IntPoint tile(context.selectionRect.Width(), context.selectionRect.Height());
    // t runs from 0 to 1 and drives crust detail, grain, height, darkening and blotches together.
    // At t = 0.5 the crust height is 17 x 0.05 = 0.85, the darkening 0.08 and the blotch weight
    // 0.33.
    const double t = settings.textureVariation / 100.0;
    const double fine = 0.25 * feature;
    const int32_t seed = settings.seed;
    const bool tiled = settings.seamless;
    const FBMField<double> crust(DoublePoint(fine, fine), 1.0, seed, 0.3 + (0.7 - 0.3) * t, pixelScale, tiled, tile,
                                 true);
    const FBMField<double> blotch(DoublePoint(15.0 * fine, 15.0 * fine), 1.0, seed, 0.8, pixelScale, tiled, tile, true);
    const NoiseField<double> grain(DoublePoint(1.0, 1.0), 0.1 + (0.18 - 0.1) * t, seed, pixelScale, tiled, tile, false);
    const double crustHeight = (6.0 * t + 14.0) * 0.05;
    const double crustDarkening = 0.04 + (0.12 - 0.04) * t;
    const double blotchWeight = 0.28 + (0.38 - 0.28) * t;

    Pixel<double> rust(outputFormat);
    ColorToPixel<T>(settings.rustColor, outputFormat).ToDoublePixel(rust);

    LightingModel model;
    model.SetDefaults();
    model.SetHighlightBrightness(0.0);
    model.SetHighlightSize(50.0);
    model.direction = 70.0;
    model.inclination = 70.0;
    model.SetHighlightColor(KWColor(255, 255, 255).AsPixel());
    const LightSource<double> light(model, outputFormat);

    const int32_t channels = outputFormat.colorChannels;
    const int32_t rustFirst = outputFormat.FirstColorIndex();
    const int32_t layerFirst = layer.format.FirstColorIndex();
    const int32_t layerAlpha = layer.format.AlphaIndex();
    const int32_t width = bounds.Width() + 2;

    ForRowPieces(bounds, threads, progress, 0.0, 1.0, [&](int32_t top, int32_t bottom, std::vector<double>& share) {
        // The crust's share s of the piece's rows and one row above and
        // below, one column beyond either side (the surface rectangle's
        // part); the height there is crustHeight x s. Every entry is written
        // below before it is read.
        share.resize(static_cast<size_t>(bottom - top + 2) * width);
        // A piece of 16 rows computes 18. The two outer rows are also computed by the neighbouring
        // pieces, which spares the threads from waiting for each other.
        for (int32_t y = top - 1; y <= bottom; ++y) {
            abort.ThrowIfAborted();
            double* s = &share[static_cast<size_t>(y - top + 1) * width];
            for (int32_t x = bounds.left - 1; x <= bounds.right; ++x)
                *s++ = CrustShare(crust.ValueAtPoint(DoublePoint(x, y)));
        }
        ShadingColors colors(light, outputFormat);
        Pixel<double> p(outputFormat);
        for (int32_t y = top; y < bottom; ++y) {
            abort.ThrowIfAborted();
            // The + 1 skips the extra left column, so row[-1] and row[1] stay within the buffer at
            // both ends of a row.
            const double* row = &share[static_cast<size_t>(y - top + 1) * width + 1];
            const double* above = row - width;
            const double* below = row + width;
            T* out = layer.PixelAddress(bounds.left, y);
            const T* cover = coverage.SampleAddress(bounds.left, y);
            for (int32_t x = bounds.left; x < bounds.right; ++x, ++row, ++above, ++below, ++cover) {
                const double s = *row;
                const double g = grain.ValueAtPixel(IntPoint(x, y));
                const double b = blotch.ValueAtPoint(DoublePoint(x, y));
                // One offset for all colour channels, so the texture lightens or darkens the rust
                // colour. With t = 0.5, s = 1, g = 0.05 and b = -0.1 it is 0.05 - 0.08 - 0.033 =
                // -0.063.
                const double R = g - s * crustDarkening + b * blotchWeight;
                double* pc = p.ColorSamples();
                // The sum is turned into a T sample and back, so shading starts from a value that
                // T can hold.
                for (int32_t i = 0; i < channels; ++i)
                    pc[i] = static_cast<double>(UnitSample<T>(rust.data[rustFirst + i] + R)) / kMax;
                if (outputFormat.hasAlpha)
                    *p.AlphaSample() = 1.0;
                // Central differences: half the height change between the two neighbours. With a
                // crust height of 0.7, a share of 1 on the right and 0 on the left gives gx =
                // 0.35; level crust gives 0.
                const double gx = (crustHeight * row[1] - crustHeight * row[-1]) * 0.5;
                const double gy = (crustHeight * *below - crustHeight * *above) * 0.5;
                ShadePixel(p, colors.shadow, 1.0, Vector2<double>(gx, gy), gx * gx + gy * gy, light, 1.0);
                for (int32_t i = 0; i < channels; ++i)
                    out[layerFirst + i] = UnitSample<T>(pc[i]);
                out[layerAlpha] = *cover;
                out += layer.format.samplesPerPixel;
            }
        }
    });
}

} // namespace

// S is where rust can lie and K is what can affect the area; their overlap is all that has to be
// made. S lies within S2 and both are cut by the same K, so the coverage rectangle fits inside the
// streak rectangle, which MakeRustLayers relies on when it copies the layer.
RustRenderRects RustRectsFor(const Settings& settings, const Rect& scaledSelectionRect, const Rect& imageRect,
                             const Rect& area)
{
    const RustMarginPair m = RustMargins(settings, imageRect);
    Rect S = scaledSelectionRect;
    if (!settings.seamless)
        S.Inflate(m.spot);
    Rect S2 = S;
    Rect K = area;
    K.Inflate(m.spot);
    if (settings.drawStreaks) {
        S2.bottom = SaturatingToInt(static_cast<double>(S2.bottom) + m.streak);
        S2.Inflate(3);
        // Streaks run down, so rust above the area can reach into it: K grows upwards where S2
        // grew downwards. With spot 10 and streak 40, an area starting at row 100 needs rows from
        // 100 - 10 - 40 - 3 = 47. The sum is made in double so that it cannot overflow an integer.
        K.top = SaturatingToInt(static_cast<double>(K.top) - m.streak);
        K.Inflate(3);
    }
    RustRenderRects r;
    r.coverage = Rect::Intersection(S, K);
    r.streaks = Rect::Intersection(S2, K);
    return r;
}

// Keeps the output's colour layout but always adds alpha, even if the output has none, because the
// coverage is stored there.
PixelFormat RustLayerFormat(const PixelFormat& output)
{
    return PixelFormat(output.colorModel, output.colorChannels, true, 1, output.alphaLast);
}

double RustCoverageValue(double v, double r, int32_t coverage, int32_t soften)
{
    double w = 1.0;
    if (coverage < 100) {
        const double N = soften / 300.0;
        const double O = (1.0 + N) - (coverage / 100.0) * (1.0 + 2.0 * N) - 0.5;
        const double Q = v * O + 0.42;
        if (Q - N > r) {
            w = 0.0;
        } else if (!(r > Q + N)) {
            const double band = (Q + 2.0 * N) - Q;
            // With soften 0 the band has no width and r equal to Q arrives here; the test avoids 0
            // / 0 and gives 0.
            const double t = band > 0.0 ? (r - (Q - N)) / band : 0.0;
            w = t * t * (3.0 - 2.0 * t);
        }
    }
    return Clamp01(v * w);
}

// Either image pointer may be left unset: both when no rust can reach the area, the streaks alone
// when they are off, have no opacity or have an empty rectangle. Callers must test for that.
template <typename T>
std::shared_ptr<const RustLayers<T>> MakeRustLayers(const Settings& settings, const RenderContext<T>& context,
                                                    double pixelScale, const PixelFormat& outputFormat,
                                                    AbortTester& abort, ProgressUpdateSink& progress, int threads)
{
    auto layers = std::make_shared<RustLayers<T>>();
    const Rect area = Rect::Intersection(RustRenderArea(settings, context.scaledSelectionRect, context.imageRect),
                                         context.outputRect);
    const RustRenderRects rects = RustRectsFor(settings, context.scaledSelectionRect, context.imageRect, area);
    if (rects.coverage.IsEmpty())
        return layers;
    const double feature = FeaturePixels(settings, context.imageRect);
    const PixelFormat layerFormat = RustLayerFormat(outputFormat);

    {
        // The block ends the coverage image's life once the layer's alpha holds its values, before
        // the streak image is allocated.
        SingleChannelImage<T> coverage(rects.coverage);
        ProgressRange coverageProgress(&progress, 0.0, 0.25);
        BuildCoverage(coverage, settings, context, pixelScale, feature, abort, coverageProgress, threads);
        layers->layer.reset(new Image<T>(layerFormat, rects.coverage));
        ProgressRange surfaceProgress(&progress, 0.25, 0.7);
        BuildSurface(*layers->layer, coverage, settings, context, pixelScale, feature, outputFormat, abort,
                     surfaceProgress, threads);
    }

    const double opacity = settings.streakOpacity / 100.0;
    // The opacity merely decides whether streaks are made; it is not worked into their pixels.
    if (settings.Streaks() && opacity > 0.0 && !rects.streaks.IsEmpty()) {
        layers->streaks.reset(new Image<T>(layerFormat, rects.streaks));
        Image<T>& streaks = *layers->streaks;
        // The streak image is larger than the layer, so the part around the copy has to start out
        // empty for the smear and blur to spread into.
        streaks.Fill(0);
        streaks.CopyRectFrom(*layers->layer, layers->layer->Bounds());
        const double length = 0.4 * MultiModeValueToPixels(context.imageRect, static_cast<float>(pixelScale),
                                                           AdaptiveScaleFactor(kStreakLength), settings.streakLength);
        // A length of 0 skips the smear, but the copy of the rust is still blurred and returned as
        // streaks.
        if (length > 0.0)
            SmearStreaks(streaks, length, abort, threads);
        progress.SetProgress(0.85);
        KWResult status;
        GaussianBlurIIR(status, streaks, 1.0, &abort, false, nullptr, 0.0, 1.0, threads);
        ThrowOnRenderStatus(status);
    }
    progress.SetProgress(1.0);
    return layers;
}

// The template body is in this source file, so other files can link just the sample types
// instantiated here.
template std::shared_ptr<const RustLayers<unsigned char>>
MakeRustLayers<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, const PixelFormat&,
                              AbortTester&, ProgressUpdateSink&, int);
template std::shared_ptr<const RustLayers<unsigned short>>
MakeRustLayers<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, const PixelFormat&,
                               AbortTester&, ProgressUpdateSink&, int);

} // namespace didora::rust
