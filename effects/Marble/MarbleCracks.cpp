/*
 * Turns a handful of settings into jagged cracks and blends them over a picture in the vein
 * colour. Control runs in a fixed order: MakeCrackLayout derives sizes and counts, DrawCracks
 * fills the float map, CrackOpacity turns the finished map and its blurred copy into integer
 * levels, and CompositeCracks applies those to a cell. Nothing is kept between calls; the layout,
 * map and opacity images passed in carry all the data. The three later steps each report progress
 * within the range they are given, and cancellation or failure leaves them as an exception.
 */
#include "effects/Marble/MarbleCracks.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/BoltBuilder.h"
#include "engines/BoltParameters.h"
#include "engines/BoltRenderer.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/SaturatedRect.h"
#include "image/core/CompositeOverTable.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace didora::marble {

namespace {

// Bolt settings every crack shares.
constexpr double kBranching = 35.0;
constexpr double kBranchSpread = 90.0;
constexpr double kSegmentLength = 6.0;
// Upper end of the crack angle in radians. The digits are part of the picture: more of them would
// shift the end of nearly every crack slightly.
constexpr double kFullTurn = 6.283185308;
/// The halo's Gaussian sigma in full-resolution pixels.
constexpr double kHaloSigma = 3.0;

/// Calls body(band) for bands of rows of `rect` (at least 16 rows, at most
/// 64 bands) through `runParts`, or on the calling thread without one.
void ForEachBand(const Rect& rect, const CrackParallelFor& runParts, const std::function<void(const Rect&)>& body)
{
    if (rect.IsEmpty())
        return;
    // A height of 200 gives 12 bands and 2000 gives the cap of 64; below 16 rows the quotient is 0
    // and the maximum makes it one band.
    const std::vector<Rect> bands = rect.SplitIntoRows(std::min(64, std::max(1, rect.Height() / 16)));
    // Captures the local band list by reference, so runParts may return only after every part has
    // run. Bodies may run at the same time; the ones below write only to rows of their own band.
    const auto band = [&](int index) { body(bands[static_cast<size_t>(index)]); };
    if (runParts) {
        runParts(static_cast<int>(bands.size()), band);
    } else {
        for (size_t i = 0; i < bands.size(); ++i)
            body(bands[i]);
    }
}

} // namespace

CrackLayout MakeCrackLayout(const Settings& s, double E, const Rect& selectionRect)
{
    CrackLayout layout;
    // E = 150 gives 0.5; from 300 up the term stays at 1, and small features stop at 0.1, which
    // bounds the crack count.
    layout.m = ClampDouble(std::max(15.0, E) / 300.0, 0.1, 1.0);
    // The 5.5 is five cracks plus a half for rounding, so coverage 0 still draws five. Coverage 50
    // with m = 0.5 gives 18.75 + 5.5 = 24.25, so 24 cracks, or 6 when seamless.
    int32_t n = static_cast<int32_t>(std::floor(s.coverage / 400.0 * 75.0 / layout.m + 5.5));
    if (s.seamless)
        n = std::max(2, n / 4);
    layout.count = n;
    layout.halfWidth = s.veinThickness / 100.0 * 4.5 + 0.5;
    layout.jaggedness = s.roughness / 100.0 * 75.0 + 25.0;
    layout.length = std::max(60.0, 4.0 * E);
    layout.boltRect = selectionRect;
    if (!s.seamless) {
        // The margin lets cracks start outside the selection and run into it; a seamless tile
        // needs none, as its pixels wrap. A width of 101 grows by 51 on either side. The 64-bit
        // type keeps the sums below from overflowing before they are saturated.
        const int64_t dx = static_cast<int64_t>(std::ceil(0.5 * selectionRect.Width()));
        const int64_t dy = static_cast<int64_t>(std::ceil(0.5 * selectionRect.Height()));
        const Rect& r = selectionRect;
        layout.boltRect = Rect(SaturateToInt32(r.left - dx), SaturateToInt32(r.top - dy), SaturateToInt32(r.right + dx),
                               SaturateToInt32(r.bottom + dy));
    }
    return layout;
}

// Places every crack from one generator and builds its shape from a seed of its own. With the
// other layout values unchanged, a larger count therefore adds cracks after the same first ones.
void DrawCracks(const CrackLayout& layout, int32_t seed, bool tiled, const Rect& wrapRect, double scale,
                SingleChannelImage<float>& map, AbortTester& abort, ProgressUpdateSink& progress, double from,
                double to)
{
    RandomGenerator placement(seed);
    const Rect& r = layout.boltRect;
    const double T = layout.halfWidth;
    for (int32_t i = 0; i < layout.count; ++i) {
        BoltParameters bolt(r, kBranching, kBranchSpread, layout.jaggedness, kSegmentLength);
        // Seven draws per crack, in this order. Reordering, adding or dropping one changes the
        // cracks that follow, and keeping each in its own statement fixes the order, which
        // function arguments would not.
        const double x0 = placement.NextDoubleInRange(r.left, r.right);
        const double y0 = placement.NextDoubleInRange(r.top, r.bottom);
        const double angle = placement.NextDoubleInRange(0.0, kFullTurn);
        const double f = placement.NextDoubleInRange(0.0, 0.5);
        const double w = placement.NextDoubleTo(T);
        // The ends get at most 0.3 of the middle's half width, which gives the taper: w = 4 leaves
        // them at no more than 1.2.
        const double w0 = placement.NextDoubleTo(0.3 * w);
        const double w1 = placement.NextDoubleTo(0.3 * w);
        // Between 1 and 1.5 times the layout's length, so 60 to 90 pixels for the shortest layout.
        const double len = (f + 1.0) * layout.length;
        const double x1 = x0 + std::cos(angle) * len;
        const double y1 = y0 + std::sin(angle) * len;

        const int32_t crackSeed = SeedPlus(seed, i);
        const BoltPoint start(x0, y0, w0, false);
        const BoltPoint middle((x0 + x1) / 2.0, (y0 + y1) / 2.0, w, false);
        const BoltPoint end(x1, y1, w1, false);
        // Both halves run from an outer end to the same middle point with the same width, so they
        // join without a step. They go into one bolt, which is rendered once.
        BoltBuilder::Build(bolt, start, middle, true, crackSeed);
        BoltBuilder::Build(bolt, end, middle, true, crackSeed);

        KWResult result;
        BoltRenderer::RenderVariant(bolt, result, map, scale, 1.0, 3.0, w, tiled, wrapRect, abort, progress, from,
                                    from + (to - from) * (i + 1) / layout.count);
        // Checked inside the loop so that a cancelled or failed crack stops the ones after it.
        ThrowOnRenderStatus(result);
    }
}

Rect CrackHaloRect(const Rect& mapRect, double scale, const Rect& period)
{
    if (period.IsEmpty())
        return mapRect;
    const double reach = std::ceil(6.0 * kHaloSigma / scale);
    // At scale 1 this is 18 + 10 = 28 pixels on each side, at scale 2 it is 9 + 10 = 19. The cap
    // keeps the conversion to an integer defined when a tiny scale makes the reach huge or
    // infinite.
    const int64_t grow = kCrackMargin + static_cast<int64_t>(std::min(reach, 1e9));
    return InflatedSaturated(period, grow);
}

template <typename T>
void CrackOpacity(const SingleChannelImage<float>& map, double halfWidth, double scale, const Rect& period,
                  SingleChannelImage<T>& opacity, AbortTester& abort, ProgressUpdateSink& progress, double from,
                  double to, const CrackParallelFor& runParts)
{
    const Rect rect = map.Bounds();
    const Rect haloRect = CrackHaloRect(rect, scale, period);
    // Tested before the halo is allocated, with the product taken in 64 bits. A halo of 16384 x
    // 16384 is exactly the limit and still passes.
    if (static_cast<int64_t>(haloRect.Width()) * haloRect.Height() > kMaxCrackMapPixels)
        throw std::bad_alloc();
    // Blurring flattens thin lines the most, so they are amplified more: half width 0.5 gives 6.5,
    // 5 gives 1.1, and from 6 up the factor is 1.
    const float k = (std::max(1.0f, 3.0f / (0.5f * static_cast<float>(halfWidth))) - 1.0f) * 0.5f + 1.0f;
    const double q1 = from + 0.25 * (to - from);
    const double q3 = from + 0.75 * (to - from);

    SingleChannelImage<float> halo(haloRect);
    if (period.IsEmpty()) {
        // Without a period the halo has the map's own rectangle, so this pass fills all of it.
        ForEachBand(rect, runParts, [&](const Rect& band) {
            for (int32_t y = band.top; y < band.bottom; ++y) {
                abort.ThrowIfAborted();
                const float* c = map.SampleAddress(rect.left, y);
                float* h = halo.SampleAddress(rect.left, y);
                for (int32_t x = 0; x < rect.Width(); ++x)
                    h[x] = k * c[x];
            }
        });
    } else {
        // The map repeated with the period (it holds the wrapped cracks over
        // the period's rectangle).
        std::vector<int32_t> column(static_cast<size_t>(haloRect.Width()));
        // Looks up, for each halo column, the offset into a map row, once instead of per pixel.
        // With a period from 0 to 100 and a map starting at -10, column -3 wraps to 97 and is read
        // at offset 107.
        for (int32_t x = haloRect.left; x < haloRect.right; ++x)
            column[static_cast<size_t>(x - haloRect.left)] =
                period.left + PositiveModulo(x - period.left, period.Width()) - rect.left;
        ForEachBand(haloRect, runParts, [&](const Rect& band) {
            for (int32_t y = band.top; y < band.bottom; ++y) {
                abort.ThrowIfAborted();
                // Unlike the column offsets this is a picture coordinate, because SampleAddress
                // takes those. It always falls inside the period, so the map has to cover the
                // period.
                const int32_t py = period.top + PositiveModulo(y - period.top, period.Height());
                const float* c = map.SampleAddress(rect.left, py);
                float* h = halo.SampleAddress(haloRect.left, y);
                for (int32_t x = 0; x < haloRect.Width(); ++x)
                    h[x] = k * c[column[static_cast<size_t>(x)]];
            }
        });
    }
    progress.SetProgress(q1);

    KWResult blurred;
    // Blurs the halo in place, so the amplified copy is gone afterwards; the map itself stays
    // sharp for the next pass. The sigma shrinks with the scale: 1.5 at scale 2.
    GaussianBlurIIR(blurred, halo, kHaloSigma / scale, &abort, false, &progress, q1, q3, AvailableThreads());
    ThrowOnRenderStatus(blurred);
    progress.SetProgress(q3);

    const float kMax = static_cast<float>(SampleTraits<T>::kMax);
    ForEachBand(rect, runParts, [&](const Rect& band) {
        for (int32_t y = band.top; y < band.bottom; ++y) {
            abort.ThrowIfAborted();
            const float* c = map.SampleAddress(rect.left, y);
            // Only the map's rectangle is read back; the rest of a periodic halo just feeds the
            // blur. The halo must therefore contain that rectangle.
            const float* h = halo.SampleAddress(rect.left, y);
            T* out = opacity.SampleAddress(rect.left, y);
            for (int32_t x = 0; x < rect.Width(); ++x) {
                // Combines the two like a screen blend: c = 0.5 and h = 0.4 give 0.7, stored as
                // 178 at 8 bits. The clamp is needed because the amplified halo can exceed 1, and
                // its form turns a NaN into 0 before the integer conversion.
                float v = c[x] + (1.0f - c[x]) * h[x];
                v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
                out[x] = static_cast<T>(v * kMax);
            }
        }
    });
    progress.SetProgress(to);
}

template <typename T>
void CompositeCracks(Image<T>& cell, const SingleChannelImage<T>& opacity, const KWColor& vein, AbortTester& abort,
                     ProgressUpdateSink& progress, double from, double to)
{
    // The cell may reach beyond the opacity image; pixels outside it are left alone, and no
    // overlap means no work.
    const Rect rect = Rect::Intersection(cell.Bounds(), opacity.Bounds());
    if (rect.IsEmpty())
        return;
    const PixelFormat& format = cell.format;
    const Pixel<T> veinPixel = ColorToPixel<T>(vein, format);
    const T* veinColour = veinPixel.ColorSamples();
    const int32_t n = format.colorChannels;
    const int32_t first = format.FirstColorIndex();
    const int32_t alphaIndex = format.hasAlpha ? format.AlphaIndex() : 0;
    // Only 8-bit samples use the lookup table; for 16-bit ones the pointer stays null.
    const CompositeOverTable* table = sizeof(T) == 1 ? &CompositeOverTable::Get() : nullptr;
    const double rows = rect.Height();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        abort.ThrowIfAborted();
        const T* a = opacity.SampleAddress(rect.left, y);
        T* out = cell.PixelAddress(rect.left, y);
        // The output pointer advances in the loop header, so skipping a pixel of level 0 still
        // moves on to the next one.
        for (int32_t x = 0; x < rect.Width(); ++x, out += cell.pixelStep) {
            const int32_t alpha = a[x];
            if (alpha == 0)
                continue;
            T* colour = out + first;
            if (format.hasAlpha)
                detail::CompositeOverWithAlpha(veinColour, alpha, colour, out[alphaIndex], colour, out + alphaIndex, n,
                                               table);
            else
                detail::CompositeOverOpaque(veinColour, alpha, colour, colour, n);
        }
        progress.SetProgress(from + (to - from) * (y - rect.top + 1) / rows);
    }
}

// The template bodies exist only here and the header declares these instances extern, so another
// sample type needs a line in both places.
template void CrackOpacity<unsigned char>(const SingleChannelImage<float>&, double, double, const Rect&,
                                          SingleChannelImage<unsigned char>&, AbortTester&, ProgressUpdateSink&, double,
                                          double, const CrackParallelFor&);
template void CrackOpacity<unsigned short>(const SingleChannelImage<float>&, double, double, const Rect&,
                                           SingleChannelImage<unsigned short>&, AbortTester&, ProgressUpdateSink&,
                                           double, double, const CrackParallelFor&);
template void CompositeCracks<unsigned char>(Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                             const KWColor&, AbortTester&, ProgressUpdateSink&, double, double);
template void CompositeCracks<unsigned short>(Image<unsigned short>&, const SingleChannelImage<unsigned short>&,
                                              const KWColor&, AbortTester&, ProgressUpdateSink&, double, double);

} // namespace didora::marble
