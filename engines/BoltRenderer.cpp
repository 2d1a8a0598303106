#include "engines/BoltRenderer.h"

#include "engines/MultirateGaussianBlur.h"
#include "engines/SingleChannelDrawing.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace didora {

namespace {

double UsableScale(double scale)
{
    return (scale > 0.0 && std::isfinite(scale)) ? scale : 1.0;
}

DoublePoint Scaled(const BoltPoint& p, double scale)
{
    return DoublePoint(p.x / scale, p.y / scale);
}

int32_t Saturate(int64_t v)
{
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

/// The sample at (x, y), or 0 outside the image.
double ValueOrZero(const SingleChannelImage<double>& image, int32_t x, int32_t y)
{
    return image.Bounds().ContainsPoint(IntPoint(x, y)) ? *image.SampleAddress(x, y) : 0.0;
}

void ToPixel(const KWColor& color, Pixel<unsigned char>& pixel)
{
    color.ToPixel8(pixel);
}

void ToPixel(const KWColor& color, Pixel<unsigned short>& pixel)
{
    color.ToPixel16(pixel);
}

/// Draws every path's discs and segments, scaled, into the core.
void DrawCore(const BoltParameters& bolt, SingleChannelImage<double>& core, double scale, double intensity,
              AbortTester& abort)
{
    for (const BoltPath& path : bolt.paths) {
        abort.ThrowIfAborted();
        if (path.empty())
            continue;
        DrawDisc(core, Scaled(path.front(), scale), path.front().width / scale, intensity);
        for (size_t i = 1; i < path.size(); ++i) {
            const BoltPoint& q = path[i - 1];
            const BoltPoint& p = path[i];
            DrawTaperedSegment(core, Scaled(q, scale), q.width / scale, Scaled(p, scale), p.width / scale,
                               intensity);
            DrawDisc(core, Scaled(p, scale), p.width / scale, intensity);
        }
    }
}

/// DrawCore limited to the rows of `image` (a band of the core): paths and
/// pieces whose reach (with a pixel to spare) misses the rows are skipped,
/// which changes no sample, since drawing raises samples to the largest value.
void DrawCoreRows(const BoltParameters& bolt, SingleChannelImage<double>& image, double scale, double intensity,
                  AbortTester& abort)
{
    const double top = image.Bounds().top;
    const double bottom = image.Bounds().bottom;
    const auto misses = [&](double y0, double y1, double reach) {
        return std::max(y0, y1) + reach + 2.0 < top || std::min(y0, y1) - reach - 2.0 > bottom;
    };
    for (const BoltPath& path : bolt.paths) {
        abort.ThrowIfAborted();
        if (path.empty())
            continue;
        double lowest = path.front().y;
        double highest = lowest;
        double widest = 0.0;
        for (const BoltPoint& p : path) {
            lowest = std::min(lowest, p.y);
            highest = std::max(highest, p.y);
            widest = std::max(widest, p.width);
        }
        if (misses(lowest / scale, highest / scale, std::max(widest / scale, 1.0)))
            continue; // also for NaN coordinates, which draw nothing
        const BoltPoint& first = path.front();
        if (!misses(first.y / scale, first.y / scale, std::max(first.width / scale, 1.0)))
            DrawDisc(image, Scaled(first, scale), first.width / scale, intensity);
        for (size_t i = 1; i < path.size(); ++i) {
            const BoltPoint& q = path[i - 1];
            const BoltPoint& p = path[i];
            const double reach = std::max(std::max(q.width, p.width) / scale, 1.0);
            if (misses(q.y / scale, p.y / scale, reach))
                continue;
            DrawTaperedSegment(image, Scaled(q, scale), q.width / scale, Scaled(p, scale), p.width / scale, intensity);
            DrawDisc(image, Scaled(p, scale), p.width / scale, intensity);
        }
    }
}

/// Bands of rows of `rect` that together cover it (at most 64, at least 16
/// rows high); none for an empty rectangle.
std::vector<Rect> Bands(const Rect& rect)
{
    std::vector<Rect> bands;
    if (rect.IsEmpty())
        return bands;
    const int32_t height = rect.Height();
    const int32_t bandHeight = std::max<int32_t>(16, (height + 63) / 64);
    for (int32_t top = rect.top; top < rect.bottom; top += bandHeight)
        bands.emplace_back(rect.left, top, rect.right, std::min(rect.bottom, top + bandHeight));
    return bands;
}

/// Calls body(band) for every band of Bands(rect), through `runBands` when
/// there is one.
void ForEachBand(const Rect& rect, const BoltBandRunner& runBands, const std::function<void(const Rect&)>& body)
{
    const std::vector<Rect> bands = Bands(rect);
    const auto band = [&](int index) { body(bands[static_cast<size_t>(index)]); };
    if (runBands) {
        runBands(static_cast<int>(bands.size()), band);
    } else {
        for (size_t i = 0; i < bands.size(); ++i)
            band(static_cast<int>(i));
    }
}

/// Writes 0 to one sample in every 4 KB of the rows `rows` of `image`: the
/// memory behind them is then mapped (the kernel clears each page on its
/// first touch) before the samples are formed. The samples' values are left
/// undefined.
void TouchRows(SingleChannelImage<double>& image, const Rect& rows)
{
    constexpr int32_t kStep = 4096 / sizeof(double);
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        double* row = image.SampleAddress(rows.left, y);
        for (int32_t x = 0; x < rows.Width(); x += kStep)
            row[x] = 0.0;
        row[rows.Width() - 1] = 0.0;
    }
}

/// The glow source over the rows of `rows`: the boosted core, or the mask
/// where it is brighter, times 1.5 x opacity. `rowDone` is told after every
/// row.
template <typename T, typename RowDone>
void FormGlow(const SingleChannelImage<double>& core, SingleChannelImage<double>& glowImage, const Rect& rows,
              double gain, double opacity, bool useMask, const SingleChannelImage<T>& mask, AbortTester& abort,
              RowDone rowDone)
{
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        abort.ThrowIfAborted();
        const double* c = core.SampleAddress(rows.left, y);
        double* g = glowImage.SampleAddress(rows.left, y);
        if (useMask) {
            for (int32_t x = rows.left; x < rows.right; ++x, ++c, ++g) {
                const double m = mask.GetValue(IntPoint(x, y));
                *g = std::max(*c * gain, m) * (1.5 * opacity);
            }
        } else {
            for (int32_t x = rows.left; x < rows.right; ++x, ++c, ++g)
                *g = *c * 1.5 * opacity * gain;
        }
        rowDone(y);
    }
}

/// The coverage levels over the rows of `rows`: the core, raised toward the
/// maximum by the glow.
template <typename T>
void FormLevels(const SingleChannelImage<double>& core, const SingleChannelImage<double>& glowImage,
                SingleChannelImage<T>& coverage, const Rect& rows, AbortTester& abort)
{
    constexpr int32_t M = SampleTraits<T>::kMax;
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        abort.ThrowIfAborted();
        T* out = coverage.SampleAddress(rows.left, y);
        for (int32_t x = rows.left; x < rows.right; ++x, ++out) {
            double g = ValueOrZero(glowImage, x, y) / M;
            g = !(g > 0.0) ? 0.0 : (g < 1.0 ? g : 1.0);
            const double c = ValueOrZero(core, x, y);
            double level = 0.5 + c + g * (M - c);
            level = !(level > 0.0) ? 0.0 : (level < M ? level : static_cast<double>(M));
            *out = static_cast<T>(static_cast<int32_t>(level));
        }
    }
}

} // namespace

template <typename T>
void BoltRenderer::RenderCoverage(const BoltParameters& bolt, SingleChannelImage<T>& coverage, const Rect& area,
                                  double scale, double opacity, double glow, double flashSize, double flashPerspective,
                                  double width, bool useMask, const SingleChannelImage<T>& mask, AbortTester& abort,
                                  ProgressUpdateSink& progress, double from, double glowEnd, double to,
                                  const BoltBandRunner& runBands, const std::function<void()>& makeBolt,
                                  BoltWorkMemory* keepWork)
{
    constexpr int32_t M = SampleTraits<T>::kMax;
    scale = UsableScale(scale);

    // 1. The working rectangle: the coverage grown by the blur's reach, cut to
    //    the area.
    const float sigma = static_cast<float>(glow / scale);
    const int32_t radius = MultirateGaussianRadius(sigma);
    const Rect& d = coverage.Bounds();
    Rect working(Saturate(static_cast<int64_t>(d.left) - radius), Saturate(static_cast<int64_t>(d.top) - radius),
                 Saturate(static_cast<int64_t>(d.right) + radius),
                 Saturate(static_cast<int64_t>(d.bottom) + radius));
    working.Intersect(area);

    // 2-3. The core: every path at the channel maximum. Drawing blends by
    //      the maximum, so bands drawn apart give the same samples.
    SingleChannelImage<double> core(working);
    SingleChannelImage<double> glowImage(working);
    abort.ThrowIfAborted();
    if (runBands && makeBolt) {
        // While one thread makes the bolt, the others clear the core and map
        // the glow's and the levels' memory, which needs no bolt.
        const std::vector<Rect> bands = Bands(working);
        runBands(static_cast<int>(bands.size()) + 1, [&](int index) {
            if (index == 0) {
                makeBolt();
                return;
            }
            abort.ThrowIfAborted();
            const Rect& band = bands[static_cast<size_t>(index - 1)];
            SingleChannelImage<double> part(core, band);
            part.Fill(0.0);
            TouchRows(glowImage, band);
            const Rect levels = Rect::Intersection(band, d);
            if (!levels.IsEmpty())
                SingleChannelImage<T>(coverage, levels).Fill(0);
        });
        ForEachBand(working, runBands, [&](const Rect& band) {
            SingleChannelImage<double> part(core, band);
            DrawCoreRows(bolt, part, scale, M, abort);
        });
    } else if (runBands) {
        ForEachBand(working, runBands, [&](const Rect& band) {
            SingleChannelImage<double> part(core, band);
            part.Fill(0.0);
            DrawCoreRows(bolt, part, scale, M, abort);
        });
    } else {
        if (makeBolt)
            makeBolt();
        core.Fill(0.0);
        DrawCore(bolt, core, scale, M, abort);
    }

    // 4. The glow: the boosted core (or the mask where it is brighter).
    double gain = (std::max(1.0, glow / ((0.4 * std::min(1.0, 1.0 / scale) + 0.6) * width)) - 1.0) * 1.5 + 1.0;
    if (!std::isfinite(gain))
        gain = 1.0; // a width of 0 or a NaN glow: no boost instead of NaN samples
    if (runBands) {
        ForEachBand(working, runBands, [&](const Rect& band) {
            FormGlow(core, glowImage, band, gain, opacity, useMask, mask, abort, [](int32_t) {});
        });
        progress.SetProgress(glowEnd);
    } else {
        const double rows = working.Height();
        FormGlow(core, glowImage, working, gain, opacity, useMask, mask, abort,
                 [&](int32_t y) { progress.SetProgress(from + (glowEnd - from) * (y - working.top + 1) / rows); });
    }

    // 5. The blur, skipped for tiny sigmas.
    if (static_cast<double>(sigma) >= 0.01) {
        MultirateGaussianBlur blur;
        blur.Init(sigma, sigma, glowImage.Bounds(), 0);
        // Bands run on other threads: so do the blur's lines (the engines'
        // helpers are then the band runner's threads).
        if (runBands)
            blur.threads = AvailableThreads();
        blur.Apply<double>(glowImage, abort, progress, glowEnd, to);
    }

    // 6. Flashes, added after the blur.
    const double rx = 5.0 * flashSize * (glow / scale);
    const double ry = (-0.75 * flashPerspective + 1.0) * rx;
    const double value = opacity * ((5.0 + std::min(1.0, 2.5 * flashSize) * 235.0) * M / 255.0);
    const auto drawFlashes = [&](SingleChannelImage<double>& image) {
        for (const BoltPath& path : bolt.paths) {
            if (path.empty())
                continue;
            if (path.front().flash)
                DrawFlash(image, Scaled(path.front(), scale), DoublePoint(rx, ry), value);
            if (path.back().flash)
                DrawFlash(image, Scaled(path.back(), scale), DoublePoint(rx, ry), value);
        }
    };

    // 7. The level: the core, raised toward the maximum by the glow.
    if (runBands) {
        // A flash sets each sample from that sample alone, so each band
        // draws the flashes over the glow it reads itself (the glow beyond
        // the coverage is read by nothing), rather than one thread drawing
        // them whole while the others wait.
        ForEachBand(d, runBands, [&](const Rect& band) {
            SingleChannelImage<double> part(glowImage, band);
            drawFlashes(part);
            FormLevels(core, glowImage, coverage, band, abort);
        });
    } else {
        drawFlashes(glowImage);
        ForEachBand(d, runBands, [&](const Rect& band) { FormLevels(core, glowImage, coverage, band, abort); });
    }
    if (runBands)
        progress.SetProgress(to);
    if (keepWork) {
        using Work = std::pair<SingleChannelImage<double>, SingleChannelImage<double>>;
        *keepWork = std::make_shared<Work>(std::move(core), std::move(glowImage));
    }
}

template <typename T>
void BoltRenderer::CompositeCoverage(const SingleChannelImage<T>& coverage, Image<T>& destination, const KWColor& inner,
                                     const KWColor& outer, bool useMask, const SingleChannelImage<T>& mask,
                                     AbortTester& abort, ProgressUpdateSink& progress, double from, double to,
                                     const BoltBandRunner& runBands)
{
    constexpr int32_t M = SampleTraits<T>::kMax;

    // The colours, in the destination's layout with an alpha sample.
    PixelFormat colorFormat = destination.format;
    colorFormat.hasAlpha = true;
    colorFormat.UpdateSamplesPerPixel();
    Pixel<T> innerPixel(colorFormat);
    Pixel<T> outerPixel(colorFormat);
    ToPixel(inner, innerPixel);
    ToPixel(outer, outerPixel);
    *innerPixel.AlphaSample() = static_cast<T>(M);
    *outerPixel.AlphaSample() = 0;
    const int32_t samples = colorFormat.samplesPerPixel;

    // Every pixel is composited from its own coverage level, mask sample and
    // colour: rows composited apart give the same pixels.
    const auto composite = [&](const Rect& rows, ProgressUpdateSink* sink) {
        Pixel<T> boltPixel(colorFormat);
        typename Image<T>::LeftToRightTopToBottomIterator it(destination);
        for (it.BeginRect(rows, sink, from, to); it.IsValid(); it.Next()) {
            if (it.AtLineStart())
                abort.ThrowIfAborted();
            const int32_t m = coverage.GetValue(IntPoint(it.x, it.y));
            if (m == 0)
                continue; // the layer's alpha is 0 here: "over" leaves the pixel as it is
            for (int32_t i = 0; i < samples; ++i) {
                const int32_t o = outerPixel.data[i];
                boltPixel.data[i] = static_cast<T>(o + (innerPixel.data[i] - o) * m / M);
            }
            if (useMask) {
                // A 16-bit mask sample above the maximum must not turn the alpha negative.
                const int32_t maskValue = std::min<int32_t>(mask.GetValue(IntPoint(it.x, it.y)), M);
                T* alpha = boltPixel.AlphaSample();
                *alpha = static_cast<T>((M - maskValue) * static_cast<int32_t>(*alpha) / M);
            }
            it.pixel.CompositeOver(boltPixel, it.pixel);
        }
    };
    if (runBands) {
        ForEachBand(destination.Bounds(), runBands, [&](const Rect& band) { composite(band, nullptr); });
        progress.SetProgress(to);
    } else {
        composite(destination.Bounds(), &progress);
    }
}

template <typename T>
void BoltRenderer::Render(const BoltParameters& bolt, Image<T>& destination, const Rect& area, double scale,
                          double opacity, double glow, double flashSize, double flashPerspective, double width,
                          const KWColor& inner, const KWColor& outer, bool useMask, const SingleChannelImage<T>& mask,
                          AbortTester& abort, ProgressUpdateSink& progress, double from, double to)
{
    SingleChannelImage<T> coverage(destination.Bounds());
    const double glowEnd = from + 0.33 * (to - from);
    const double blurEnd = from + 0.66 * (to - from);
    RenderCoverage(bolt, coverage, area, scale, opacity, glow, flashSize, flashPerspective, width, useMask, mask,
                   abort, progress, from, glowEnd, blurEnd);
    CompositeCoverage(coverage, destination, inner, outer, useMask, mask, abort, progress, blurEnd, to);
}

template void BoltRenderer::RenderCoverage<unsigned char>(const BoltParameters&, SingleChannelImage<unsigned char>&,
                                                          const Rect&, double, double, double, double, double, double,
                                                          bool, const SingleChannelImage<unsigned char>&, AbortTester&,
                                                          ProgressUpdateSink&, double, double, double,
                                                          const BoltBandRunner&, const std::function<void()>&,
                                                          BoltWorkMemory*);
template void BoltRenderer::CompositeCoverage<unsigned char>(const SingleChannelImage<unsigned char>&,
                                                             Image<unsigned char>&, const KWColor&, const KWColor&,
                                                             bool, const SingleChannelImage<unsigned char>&,
                                                             AbortTester&, ProgressUpdateSink&, double, double,
                                                             const BoltBandRunner&);
template void BoltRenderer::Render<unsigned char>(const BoltParameters&, Image<unsigned char>&, const Rect&, double,
                                                  double, double, double, double, double, const KWColor&,
                                                  const KWColor&, bool, const SingleChannelImage<unsigned char>&,
                                                  AbortTester&, ProgressUpdateSink&, double, double);

template void BoltRenderer::RenderCoverage<unsigned short>(const BoltParameters&, SingleChannelImage<unsigned short>&,
                                                           const Rect&, double, double, double, double, double, double,
                                                           bool, const SingleChannelImage<unsigned short>&,
                                                           AbortTester&, ProgressUpdateSink&, double, double, double,
                                                           const BoltBandRunner&, const std::function<void()>&,
                                                           BoltWorkMemory*);
template void BoltRenderer::CompositeCoverage<unsigned short>(const SingleChannelImage<unsigned short>&,
                                                              Image<unsigned short>&, const KWColor&, const KWColor&,
                                                              bool, const SingleChannelImage<unsigned short>&,
                                                              AbortTester&, ProgressUpdateSink&, double, double,
                                                              const BoltBandRunner&);
template void BoltRenderer::Render<unsigned short>(const BoltParameters&, Image<unsigned short>&, const Rect&, double,
                                                   double, double, double, double, double, const KWColor&,
                                                   const KWColor&, bool, const SingleChannelImage<unsigned short>&,
                                                   AbortTester&, ProgressUpdateSink&, double, double);

void BoltRenderer::RenderVariant(const BoltParameters& bolt, KWResult& result, SingleChannelImage<float>& target,
                                 double scale, double, double, double, bool wrap, const Rect& wrapRect,
                                 AbortTester& abort, ProgressUpdateSink& progress, double /*from*/, double to)
{
    try {
        if (abort.IsAborted()) {
            result = KWResult::Cancelled;
            return;
        }
        scale = UsableScale(scale);
        for (const BoltPath& path : bolt.paths) {
            if (abort.IsAborted()) {
                result = KWResult::Cancelled;
                return;
            }
            if (path.empty())
                continue;
            DrawDisc(target, Scaled(path.front(), scale), path.front().width / scale, 1.0f, wrap, wrapRect);
            for (size_t i = 1; i < path.size(); ++i) {
                const BoltPoint& q = path[i - 1];
                const BoltPoint& p = path[i];
                DrawTaperedSegment(target, Scaled(q, scale), q.width / scale, Scaled(p, scale), p.width / scale,
                                   1.0f, wrap, wrapRect);
                DrawDisc(target, Scaled(p, scale), p.width / scale, 1.0f, wrap, wrapRect);
            }
        }
        progress.SetProgress(to);
        result = KWResult::Done;
    } catch (const std::bad_alloc&) {
        result = KWResult::OutOfMemory;
    }
}

} // namespace didora
