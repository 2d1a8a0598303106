/*
 * Prepares a shadow once per render and then draws it cell by cell. PrepareShadow takes the shape
 * over a rectangle widened by the blur reach, as a mask or as premultiplied colours, fades it,
 * blurs it, and records what is left non-zero and how output points map back. RenderShadowCell
 * picks a variant of DrawCell, which maps output pixels back, samples the working image and
 * composites the result behind or over the layer. Preparation has to be complete before a cell is
 * drawn, as cells read it without locking.
 */
#include "effects/Shadow/ShadowRenderer.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/PerspectiveBlur.h"
#include "engines/SaturatedRect.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/CompositeOverTable.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace didora::shadow {

namespace {

/// Rows of the working image handled by one part of a parallel pass.
constexpr int kRowsPerPart = 16;

/// The fade factor of working row y as a sample: trunc(clamp(f, 0, 1) x max)
/// with f = ((y - top) / (bottom - top) - 1) x fadeAmount + 1.
template <typename T>
int32_t FadeSample(const Rect& work, int32_t y, double fadeAmount)
{
    // The fade is strongest at the top. With 100 rows and an amount of 0.5 the top row gets 0.5,
    // in 8 bits 127, and the last row 0.995, which gives 253. An amount above 1 makes f negative
    // in the upper rows, which the clamp turns fully transparent.
    const double f = (static_cast<double>(y - work.top) / (work.bottom - work.top) - 1.0) * fadeAmount + 1.0;
    return UnitSample<T>(f);
}

/// Where the samples of an output, source or shadow pixel are.
struct Layout {
    int32_t colours = 0;
    int32_t first = 0;
    int32_t alpha = 0;
    bool hasAlpha = false;
    int32_t step = 1;

    template <typename T>
    explicit Layout(const Image<T>& image)
        : colours(image.format.colorChannels), first(image.format.FirstColorIndex()), alpha(image.format.AlphaIndex()),
          hasAlpha(image.format.hasAlpha), step(image.pixelStep)
    {
    }
};

/// The working mask's bilinear value at (sx, sy): the four neighbours of
/// (floor sx, floor sy), 0 beyond the working rectangle; their value when all
/// four are equal, else the mix truncated. Points far outside (or not finite)
/// read 0.
template <typename T>
inline int32_t SampleWork(const SingleChannelImage<T>& work, double sx, double sy)
{
    const Rect& r = work.Bounds();
    // Negated so that NaN, which fails each comparison, also returns 0. It must precede the casts,
    // as converting a double outside the int range is undefined. One pixel left of or above the
    // rectangle passes, since its right or lower neighbour may lie inside.
    if (!(sx >= r.left - 1.0 && sx < r.right && sy >= r.top - 1.0 && sy < r.bottom))
        return 0;
    // floor() of a finite value inside the int range, without a library call.
    int32_t x0 = static_cast<int32_t>(sx);
    int32_t y0 = static_cast<int32_t>(sy);
    // The cast truncates towards zero, so a negative fraction lands one too high: -0.5 becomes 0
    // and this step takes it to -1, while -2.0 stays -2.
    x0 -= sx < x0;
    y0 -= sy < y0;
    int32_t c00;
    int32_t c01;
    int32_t c10;
    int32_t c11;
    if (x0 >= r.left && x0 + 1 < r.right && y0 >= r.top && y0 + 1 < r.bottom) {
        const T* p = work.SampleAddress(x0, y0);
        c00 = p[0];
        c10 = p[1];
        c01 = p[work.rowStep];
        c11 = p[work.rowStep + 1];
    } else {
        auto at = [&](int32_t x, int32_t y) -> int32_t {
            return (x >= r.left && x < r.right && y >= r.top && y < r.bottom) ? *work.SampleAddress(x, y) : 0;
        };
        c00 = at(x0, y0);
        c10 = at(x0 + 1, y0);
        c01 = at(x0, y0 + 1);
        c11 = at(x0 + 1, y0 + 1);
    }
    // Besides saving arithmetic, this keeps flat areas exact: rounding in the mix could land just
    // under the value, and the truncation would then drop it by one.
    if (c00 == c01 && c00 == c10 && c00 == c11)
        return c00;
    const double fx = sx - x0;
    const double fy = sy - y0;
    return static_cast<int32_t>((c00 * (1.0 - fy) + c01 * fy) * (1.0 - fx) + (c10 * (1.0 - fy) + c11 * fy) * fx);
}

/// The shadow pixel (colour samples `colour`, alpha `alpha`) composited with
/// the output pixel `o`: behind it when `behind`, else over it.
template <typename T, bool behind>
inline void Composite(T* o, const Layout& out, const T* colour, int32_t alpha, const CompositeOverTable* table)
{
    // Argument order decides which pixel is on top: here the output goes in first and the shadow
    // lies beneath it. This needs an alpha sample, so PrepareShadow sets behindLayer only for an
    // output that has one.
    if constexpr (behind) {
        detail::CompositeOverWithAlpha(o + out.first, o[out.alpha], colour, alpha, o + out.first, o + out.alpha,
                                       out.colours, table);
    } else {
        if (out.hasAlpha)
            detail::CompositeOverWithAlpha(colour, alpha, o + out.first, o[out.alpha], o + out.first, o + out.alpha,
                                           out.colours, table);
        else
            detail::CompositeOverOpaque(colour, alpha, o + out.first, o + out.first, out.colours);
    }
}

/// The shadow's alpha cut where the selection covers the pixel: coverage =
/// mask, times the source alpha / max when the source has one.
template <typename T>
inline int32_t CutBySelection(int32_t alpha, const SingleChannelImage<T>& mask, const T* source, const Layout& in,
                              int32_t x, int32_t y)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    if (!mask.Bounds().ContainsPoint(IntPoint(x, y)))
        return alpha;
    int32_t coverage = *mask.SampleAddress(x, y);
    if (in.hasAlpha)
        coverage = static_cast<int32_t>(static_cast<int64_t>(coverage) * source[in.alpha] / kMax);
    // In 8 bits, mask 255 over a source alpha of 128 gives coverage 128, so a shadow alpha of 200
    // becomes 200 x 127 / 255 = 99. Full coverage gives 0.
    return static_cast<int32_t>(static_cast<int64_t>(alpha) * (kMax - coverage) / kMax);
}

/// Draws the cell: every pixel whose point maps back is given the shadow
/// pixel `sample(sx, sy, colour)` returns (its alpha; its colour samples in
/// `colour`) and composited. Pixels whose shadow is transparent, and opaque
/// layer pixels a shadow behind them cannot show through, are left alone
/// (compositing would give them back unchanged).
template <typename T, bool behind, bool translation, typename Sample>
void DrawCell(const ShadowPrepared<T>& p, const Image<T>& source, Image<T>& cell, AbortTester& abort,
              ProgressUpdateSink& progress, Sample sample)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Rect b = cell.Bounds();
    const Layout out(cell);
    const Layout in(source);
    const SingleChannelImage<T>& mask = *p.mask;
    const CompositeOverTable* table = sizeof(T) == 1 ? &CompositeOverTable::Get() : nullptr;
    const Rect& z = p.support;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        abort.ThrowIfAborted();
        progress.SetProgress(static_cast<double>(y - b.top) / b.Height());
        int32_t first = b.left;
        int32_t last = b.right;
        if constexpr (translation) {
            // Only points within a pixel of the support can sample anything
            // but 0; a pixel more on each side covers rounding.
            const double sy = y - p.offset.y;
            if (!(sy >= z.top - 1.0 && sy < z.bottom))
                continue;
            // With a support from 10 to 20 and an offset of 2.5 this gives floor(11.5) - 1 = 10
            // and ceil(22.5) + 1 = 24, so pixels 10 to 23 are visited.
            first = std::max(first, FloorToInt(z.left - 1.0 + p.offset.x) - 1);
            last = std::min(last, CeilToInt(z.right + p.offset.x) + 1);
            if (first >= last)
                continue;
        }
        T* o = cell.PixelAddress(first, y);
        const T* s = source.PixelAddress(first, y);
        // Both pointers advance in the loop header, so a continue in the body still leaves them on
        // the pixel at x.
        for (int32_t x = first; x < last; ++x, o += out.step, s += in.step) {
            if (behind && o[out.alpha] == kMax)
                continue;
            double sx;
            double sy;
            if constexpr (translation) {
                sx = x - p.offset.x;
                sy = y - p.offset.y;
            } else if (!p.map.SourcePoint(x, y, sx, sy)) {
                continue;
            }
            const T* colour = nullptr;
            int32_t alpha = sample(sx, sy, colour);
            if (alpha == 0)
                continue;
            // Only a shadow drawn over the layer needs the cut, or it would cover the very shape
            // that casts it. Behind the layer, the layer's own alpha hides it instead.
            if (!behind)
                alpha = CutBySelection(alpha, mask, s, in, x, y);
            if (alpha == 0)
                continue;
            Composite<T, behind>(o, out, colour, alpha, table);
        }
    }
}

/// The mask path's shadow pixel: the shadow colour with alpha
/// RoundToInt(working value x opacity).
template <typename T, bool behind>
void RenderMaskPath(const ShadowPrepared<T>& p, const Image<T>& source, Image<T>& cell, AbortTester& abort,
                    ProgressUpdateSink& progress)
{
    const SingleChannelImage<T>& work = *p.maskWork;
    auto sample = [&](double sx, double sy, const T*& colour) {
        colour = p.colour;
        // RoundToInt of a value that is never negative.
        return static_cast<int32_t>(SampleWork(work, sx, sy) * p.opacity + 0.5);
    };
    // Chosen once per cell as a template argument: a plain shift costs one subtraction per
    // coordinate and can skip rows, while the general case solves the inverse map at each pixel.
    if (p.translation)
        DrawCell<T, behind, true>(p, source, cell, abort, progress, sample);
    else
        DrawCell<T, behind, false>(p, source, cell, abort, progress, sample);
}

/// The colour path's shadow pixel: the working image's bilinear sample,
/// unpremultiplied (rounded, at most max), its alpha times the opacity.
template <typename T, bool behind>
void RenderColourPath(const ShadowPrepared<T>& p, const Image<T>& source, Image<T>& cell, AbortTester& abort,
                      ProgressUpdateSink& progress)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Image<T>& work = *p.colourWork;
    const Layout shadowLayout(work);
    // Capped at four, the size of the buffer below. That buffer belongs to this call, and the
    // pointer handed out through colour shows the current pixel only until the next sample.
    const int32_t colours = std::min(shadowLayout.colours, std::min(cell.format.colorChannels, 4));
    Pixel<T> shadow(work.format);
    T unpremultiplied[4] = {0, 0, 0, 0};
    auto sample = [&](double sx, double sy, const T*& colour) {
        colour = unpremultiplied;
        work.SampleBilinear(DoublePoint(sx, sy), shadow);
        const int64_t alpha = shadow.data[shadowLayout.alpha];
        // Leaving here also protects the division below. Both returns must have the same type for
        // the lambda's result to be deduced.
        if (alpha == 0)
            return int32_t(0);
        for (int32_t c = 0; c < colours; ++c) {
            // Adding half the alpha rounds the quotient: a premultiplied 50 at alpha 100 gives
            // 12800 / 100 = 128. A colour above its alpha, say 11 at alpha 10, would give 281,
            // which the 8-bit cast would wrap to 25 without the cap.
            const int64_t v = (static_cast<int64_t>(shadow.data[shadowLayout.first + c]) * kMax + alpha / 2) / alpha;
            unpremultiplied[c] = static_cast<T>(std::min<int64_t>(kMax, v));
        }
        return static_cast<int32_t>(alpha * p.opacitySample / kMax);
    };
    if (p.translation)
        DrawCell<T, behind, true>(p, source, cell, abort, progress, sample);
    else
        DrawCell<T, behind, false>(p, source, cell, abort, progress, sample);
}

/// The mask path's working image: the mask over the working rectangle,
/// faded for a perspective shadow.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> MaskWork(const ShadowPrepared<T>& p, bool fade, double fadeAmount, int threads,
                                                AbortTester& abort)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    auto work = std::make_unique<SingleChannelImage<T>>(p.workRect);
    const Rect r = p.workRect;
    // Rounded up so that a short last part is kept: 100 rows make 7 parts, the last with 4 rows.
    // Parts cover separate rows, so they write without locking.
    const int parts = (r.Height() + kRowsPerPart - 1) / kRowsPerPart;
    ParallelFor(parts, threads, [&](int part) {
        abort.ThrowIfAborted();
        const int32_t y0 = r.top + part * kRowsPerPart;
        const int32_t y1 = std::min(r.bottom, y0 + kRowsPerPart);
        // The band is a window onto rows of work, not a copy, so the fade below finds the copied
        // mask in work itself. Pixels beyond the mask become 0, the margin the blur spreads into.
        SingleChannelImage<T> band(*work, Rect(r.left, y0, r.right, y1));
        band.CopyFromAndFill(*p.mask, 0);
        if (!fade)
            return;
        for (int32_t y = y0; y < y1; ++y) {
            // The fade spans the working rectangle with its blur margin, not the shape alone. For
            // a shape 100 rows high, a margin of 50 and an amount of 0.4, the shape's top row gets
            // 0.7 and its bottom about 0.9, so changing the blur also shifts the fade.
            const int32_t v = FadeSample<T>(r, y, fadeAmount);
            T* row = work->SampleAddress(r.left, y);
            for (int32_t x = 0; x < r.Width(); ++x)
                row[x] = static_cast<T>(static_cast<int64_t>(v) * row[x] / kMax);
        }
    });
    return work;
}

/// The colour path's working image: the selected pixels, premultiplied
/// (rounded), faded; transparent outside the mask and where the source has
/// no pixel.
template <typename T>
std::unique_ptr<Image<T>> ColourWork(const ShadowPrepared<T>& p, const Image<T>* source, const PixelFormat& format,
                                     bool fade, double fadeAmount, int threads, AbortTester& abort)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    constexpr int64_t kHalf = kMax / 2;
    PixelFormat wf(format.colorModel, format.colorChannels, true, 0);
    auto work = std::make_unique<Image<T>>(wf, p.workRect);
    const Layout w(*work);
    const Rect r = p.workRect;
    const SingleChannelImage<T>& mask = *p.mask;
    const Rect selected = source ? Rect::Intersection(mask.Bounds(), source->Bounds()) : Rect();
    const int parts = (r.Height() + kRowsPerPart - 1) / kRowsPerPart;
    ParallelFor(parts, threads, [&](int part) {
        abort.ThrowIfAborted();
        const int32_t y0 = r.top + part * kRowsPerPart;
        const int32_t y1 = std::min(r.bottom, y0 + kRowsPerPart);
        work->FillRect(0, Rect(r.left, y0, r.right, y1));
        for (int32_t y = std::max(y0, selected.top); y < std::min(y1, selected.bottom); ++y) {
            const Layout in(*source);
            const int32_t x0 = std::max(r.left, selected.left);
            const int32_t x1 = std::min(r.right, selected.right);
            for (int32_t x = x0; x < x1; ++x) {
                const T* s = source->PixelAddress(x, y);
                const int64_t m = *mask.SampleAddress(x, y);
                // Premultiplying keeps the colour of transparent pixels out of the blur. In 8
                // bits, mask 255 and source alpha 128 give alpha 128, and a colour of 200 becomes
                // (25600 + 127) / 255 = 100.
                const int64_t alpha = in.hasAlpha ? m * s[in.alpha] / kMax : m;
                T* d = work->PixelAddress(x, y);
                d[w.alpha] = static_cast<T>(alpha);
                for (int32_t c = 0; c < w.colours; ++c)
                    d[w.first + c] = static_cast<T>((s[in.first + c] * alpha + kHalf) / kMax);
            }
        }
        if (!fade)
            return;
        for (int32_t y = y0; y < y1; ++y) {
            // Colour and alpha are scaled by the same factor, so unpremultiplying later gives back
            // the original colour apart from rounding.
            const int64_t v = FadeSample<T>(r, y, fadeAmount);
            T* row = work->PixelAddress(r.left, y);
            for (int32_t i = 0; i < r.Width() * w.step; ++i)
                row[i] = static_cast<T>((v * row[i] + kHalf) / kMax);
        }
    });
    return work;
}

/// The bounds of the pixels of `image` whose sample `index` is not 0.
template <typename T>
Rect Support(const Image<T>& image, int32_t index, int threads, AbortTester& abort)
{
    const Rect r = image.Bounds();
    const int parts = (r.Height() + kRowsPerPart - 1) / kRowsPerPart;
    // One slot per part lets the parts store their boxes without a lock; they are joined once
    // ParallelFor has returned.
    std::vector<Rect> found(static_cast<size_t>(std::max(parts, 0)));
    ParallelFor(parts, threads, [&](int part) {
        abort.ThrowIfAborted();
        const int32_t y0 = r.top + part * kRowsPerPart;
        const int32_t y1 = std::min(r.bottom, y0 + kRowsPerPart);
        Rect box;
        for (int32_t y = y0; y < y1; ++y) {
            const T* row = image.PixelAddress(r.left, y) + index;
            int32_t a = 0;
            while (a < r.Width() && row[static_cast<ptrdiff_t>(a) * image.pixelStep] == 0)
                ++a;
            if (a == r.Width())
                continue;
            // The backward scan needs no limit, because the check above has shown that the row
            // holds a non-zero sample. With samples 3 to 6 of 10 set, a is 3 and e is 7, an
            // exclusive end.
            int32_t e = r.Width();
            while (row[static_cast<ptrdiff_t>(e - 1) * image.pixelStep] == 0)
                --e;
            box = box.United(Rect(r.left + a, y, r.left + e, y + 1));
        }
        found[static_cast<size_t>(part)] = box;
    });
    Rect all;
    for (const Rect& box : found)
        all = all.United(box);
    return all;
}

} // namespace

template <typename T>
std::shared_ptr<const ShadowPrepared<T>> PrepareShadow(const RenderContext<T>& context, const Settings& settings,
                                                       int threads, AbortTester& abort, ProgressUpdateSink& progress)
{
    const std::shared_ptr<ShadowPrepared<T>> p = std::make_shared<ShadowPrepared<T>>();
    const Rect effect = context.scaledSelectionRect;
    if (effect.IsEmpty() || !context.output)
        return p;
    const double scale = TaskPixelScale(context);
    const Rect& reference = context.selectionRect; // the shape's bounds at full resolution
    const bool perspectiveShadow = !settings.geometry.dropShadow;

    // Without a selection mask the shape is the whole effect area, whatever
    // part of the picture a chunk's source covers.
    p->mask = SelectionMaskForDepth(context.scaledMask, effect);
    p->behindLayer = context.layerTransparencyIsMask && context.output->format.hasAlpha;
    const float overall = BlurPixels(kOverallBlur, settings.overallBlur, reference, scale);
    const double sigma = overall * 0.4;
    const float perspective = BlurPixels(kPerspectiveBlur, settings.perspectiveBlur, reference, scale);
    const double reach = ShadowBlurRadius(settings, reference, scale);
    p->opacity = std::clamp(settings.opacity, 0, 100) * 0.01;
    p->opacitySample = UnitSample<T>(p->opacity);
    const PixelFormat& format = context.output->format;
    const Pixel<T> colour = ColorToPixel<T>(settings.color, PixelFormat(format.colorModel, format.colorChannels, true));
    for (int32_t c = 0; c < std::min(4, format.colorChannels); ++c)
        p->colour[c] = colour.ColorSamples()[c];
    // Rounded up so that a fractional reach still fits: an overall blur of 10 and a perspective
    // blur of 25.5 add 36 pixels on each side.
    p->workRect = InflatedSaturated(effect, CeilToInt(reach));
    // A zero or negative fadeOut means no fade, and a drop shadow ignores the setting. Values
    // above 100 may pass, since FadeSample limits the factor.
    const bool fade = perspectiveShadow && settings.fadeOut > 0;
    const double fadeAmount = 0.01 * settings.fadeOut;
    // A drop shadow keeps the shadow colour even when reflect is set. The flag also tells the
    // cells which of the two working images exists.
    p->colourPath = settings.reflect && perspectiveShadow;
    progress.SetProgress(0.05);

    if (!p->colourPath) {
        p->maskWork = MaskWork(*p, fade, fadeAmount, threads, abort);
        progress.SetProgress(0.2);
        // The Gaussian blur runs alone when no perspective blur applies, PerspectiveBlur takes
        // sigma along when one does, and with neither the mask stays sharp. A drop shadow's stored
        // perspective blur is ignored, just as ShadowBlurRadius leaves it out.
        if ((perspective == 0.0f || !perspectiveShadow) && sigma > 0.0) {
            KWResult result;
            GaussianBlurIIR(result, *p->maskWork, sigma, &abort, true, &progress, 0.2, 1.0, threads);
            ThrowOnRenderStatus(result);
        } else if (perspective != 0.0f && perspectiveShadow) {
            ProgressRange range(&progress, 0.2, 1.0);
            PerspectiveBlur(*p->maskWork, reach, sigma, effect.Height(), abort, range, threads);
        }
    } else {
        p->colourWork = ColourWork(*p, context.source.get(), format, fade, fadeAmount, threads, abort);
        progress.SetProgress(0.2);
        if (perspective == 0.0f && sigma > 0.0) {
            KWResult result;
            GaussianBlurIIR(result, *p->colourWork, sigma, &abort, true, &progress, 0.2, 1.0, threads);
            ThrowOnRenderStatus(result);
        } else {
            ProgressRange range(&progress, 0.2, 1.0);
            PerspectiveBlur(*p->colourWork, reach, sigma, effect.Height(), abort, range, threads);
        }
    }
    // Measured after the blur, which widens the shape. If nothing is left, draws becomes false and
    // RenderShadowCell leaves its cell untouched.
    p->support = p->colourPath ? Support<T>(*p->colourWork, p->colourWork->format.AlphaIndex(), threads, abort)
                               : Support<T>(*p->maskWork, 0, threads, abort);
    // The base is the effect rectangle, not the larger working one, so the blur margin lies
    // outside the corners. When translation is true, DrawCell uses offset and not map.
    p->map = ShadowInverseMap(effect, settings.geometry.Corners(effect, reference, scale));
    p->translation = settings.geometry.IsTranslation(effect, reference, scale, p->offset);
    p->draws = !p->support.IsEmpty();
    return p;
}

template <typename T>
void RenderShadowCell(const ShadowPrepared<T>& prepared, const RenderContext<T>& context, Image<T>& cell,
                      AbortTester& abort, ProgressUpdateSink& progress)
{
    const Image<T>* source = context.source.get();
    // DrawCell reads the source at the cell's pixels without a bounds check, so the cell has to
    // lie fully inside it.
    if (!prepared.draws || !source || cell.Bounds().IsEmpty() || !cell.Bounds().IsInside(source->Bounds()))
        return;
    // Both flags hold for the whole render, so they are settled here and not per pixel. With the
    // translation choice this makes eight forms of DrawCell per sample type.
    if (prepared.behindLayer) {
        if (prepared.colourPath)
            RenderColourPath<T, true>(prepared, *source, cell, abort, progress);
        else
            RenderMaskPath<T, true>(prepared, *source, cell, abort, progress);
    } else {
        if (prepared.colourPath)
            RenderColourPath<T, false>(prepared, *source, cell, abort, progress);
        else
            RenderMaskPath<T, false>(prepared, *source, cell, abort, progress);
    }
    progress.SetProgress(1.0);
}

// The template bodies are defined in this source file, so other files link against these
// instantiations; a further sample type needs its own pair.
template std::shared_ptr<const ShadowPrepared<unsigned char>>
PrepareShadow<unsigned char>(const RenderContext<unsigned char>&, const Settings&, int, AbortTester&,
                             ProgressUpdateSink&);
template std::shared_ptr<const ShadowPrepared<unsigned short>>
PrepareShadow<unsigned short>(const RenderContext<unsigned short>&, const Settings&, int, AbortTester&,
                              ProgressUpdateSink&);
template void RenderShadowCell<unsigned char>(const ShadowPrepared<unsigned char>&, const RenderContext<unsigned char>&,
                                              Image<unsigned char>&, AbortTester&, ProgressUpdateSink&);
template void RenderShadowCell<unsigned short>(const ShadowPrepared<unsigned short>&,
                                               const RenderContext<unsigned short>&, Image<unsigned short>&,
                                               AbortTester&, ProgressUpdateSink&);

} // namespace didora::shadow
