/*
 * Turns the selected shapes into melted copies and puts the result back over the source. One
 * record carries everything: PrepareDrip sizes and clears its work image and working mask,
 * MeltRows fills both by inverse mapping, so each output pixel looks up the source row it came
 * from, and ComposeDripCell reads the work image row by row. PrepareDrip has to finish before the
 * first MeltRows call, and every band has to be melted before cells are composed. Without melting,
 * PrepareDrip itself copies the content into the work image and MeltRows is not needed.
 */
#include "effects/Drip/DripMelt.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/RegionOperations.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace didora::drip {

namespace {

/// ceil(v) for a finite, non-negative length, kept where rectangle
/// coordinates cannot overflow.
int32_t CeilLength(double v)
{
    // The limit is applied before the cast because converting a double beyond the int32_t range is
    // undefined.
    return static_cast<int32_t>(std::min(std::ceil(v), 1073741824.0));
}

Rect GrowBottom(Rect r, int32_t by)
{
    // Adds in 64 bits and stops at the largest int32_t, so a rectangle near the coordinate limit
    // grows less rather than wrapping to a negative bottom.
    r.bottom = static_cast<int32_t>(std::min<int64_t>(int64_t(r.bottom) + by, 2147483647));
    return r;
}

/// FillAskingAbort in bands of 64 rows on the engines' helper threads.
template <typename Sample>
void FillInBands(Image<Sample>& image, Sample value, AbortTester& abort)
{
    const Rect b = image.Bounds();
    // Rounds up so that a partial last band is counted: 130 rows give (130 + 63) / 64 = 3 bands,
    // the last holding 2 rows. A height of 0 gives no band.
    const int bands = static_cast<int>((int64_t(b.Height()) + 63) / 64);
    ParallelFor(bands, AvailableThreads(), [&](int i) {
        abort.ThrowIfAborted();
        const int32_t top = b.top + 64 * i;
        image.FillRect(value, Rect(b.left, top, b.right, std::min<int32_t>(top + 64, b.bottom)));
    });
}

/// The lowest mask value the melt keeps for a source without alpha: 8-bit
/// 128 or more, 16-bit more than 16384.
inline bool HalfSelected(unsigned char m) { return m >= 128; }
// The comparison is strict here, unlike the 8-bit one: exactly half, 16384, is dropped, while 128
// is kept.
inline bool HalfSelected(unsigned short m) { return m > 16384; }

} // namespace

template <typename T>
Rect DripWorkRect(const RenderContext<T>& context)
{
    if (!context.parameters)
        return Rect();
    // The driver's own render area: the reach measured against the image
    // rectangle, within the output.
    const Lengths lengths = PixelLengths(Settings::Read(*context.parameters), context.imageRect,
                                                 static_cast<float>(TaskPixelScale(context)));
    const Rect area = Rect::Intersection(DripReach(context.scaledSelectionRect, lengths), context.outputRect);
    // The frame starts at 0, 0 and takes only the size of the scaled filter rectangle, so the
    // result never has negative coordinates.
    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    return Rect::Intersection(area, frame);
}

template <typename T>
void PrepareDrip(DripPrepared<T>& d, const RenderContext<T>& context, AbortTester& abort, ProgressUpdateSink& sink)
{
    const Image<T>& source = *context.source;
    const double s = TaskPixelScale(context);
    d.settings = Settings::Read(*context.parameters);
    d.pixelScale = s;
    d.lengths = PixelLengths(d.settings, context.referenceRect, static_cast<float>(s));
    // The same sizes at scale 1 feed only the ripple noise below; every distance in render pixels
    // comes from d.lengths.
    d.fullLengths = PixelLengths(d.settings, context.referenceRect, 1.0f);
    d.workRect = Rect::Intersection(DripWorkRect(context), source.Bounds());
    d.layerTransparency = context.layerTransparencyIsMask && source.format.hasAlpha;
    d.sourceHasAlpha = source.format.hasAlpha;

    // Without a selection the shape is the selection rectangle itself, the
    // same for every chunk.
    d.mask = SelectionMaskForDepth(context.scaledMask, context.scaledSelectionRect, &abort);
    abort.ThrowIfAborted();
    sink.SetProgress(0.01);

    const float t = d.lengths.meltLength;
    const float r = d.lengths.rippleWidth;
    d.melting = t > 0.0f;
    // The working mask starts at the selection's own bounds and gets room below for the melt plus
    // one ripple width. It is not clipped to the work rectangle, so the two can differ and
    // MeltRows tests them separately.
    Rect workingRect = d.mask->Bounds();
    if (d.melting)
        workingRect = GrowBottom(workingRect, CeilLength(t + r));
    d.workingMask.reset(new SingleChannelImage<T>(workingRect));
    if (d.melting)
        FillInBands<T>(*d.workingMask, 0, abort);
    else
        d.workingMask->CopyFromAndFill(*d.mask, 0);

    // The work image needs alpha even when the source has none, because melted pixels are
    // composited over it and later over the cell.
    PixelFormat workFormat = source.format;
    if (!workFormat.hasAlpha)
        workFormat = PixelFormat(source.format.colorModel, source.format.colorChannels, true);
    d.work.reset(new Image<T>(workFormat, d.workRect));
    Image<T>& work = *d.work;
    FillInBands<T>(work, 0, abort);
    if (!d.melting) {
        // With nothing to melt, the work image starts as the content itself. A source with alpha
        // is copied whole; one without is copied only inside the mask's bounds and takes the mask
        // as its alpha, leaving the rest transparent.
        if (d.sourceHasAlpha) {
            work.CopyRectFrom(source, d.workRect);
        } else {
            work.CopyRectFrom(source, d.mask->Bounds());
            d.mask->CopyToAlpha(work);
        }
        sink.SetProgress(1.0);
        return;
    }

    d.components.reset(new ConnectedComponents());
    int status = 0;
    ProgressRange labelling(&sink, 0.1, 0.9);
    d.components->template Label<T>(status, abort, &labelling, *d.mask, ConnectedComponents::ByBottomDescending, 1.0,
                                    AvailableThreads());
    // Tested before ThrowOnRenderStatus so that -1 counts as an empty selection and not as an
    // error. Setting complete lets the task skip the melt and the drip pass, and draws = false
    // makes ComposeDripCell stop after copying the source.
    if (status == -1 || d.components->count <= 0) {
        // Nothing selected: no shape to melt, the cells keep the source.
        d.draws = false;
        d.complete = true;
        return;
    }
    ThrowOnRenderStatus(KWResult(status));

    // Noise cells are 1.6 times as tall as they are wide. They are sized in full-resolution
    // pixels, with the pixel scale handed over separately.
    const double r1 = d.fullLengths.rippleWidth;
    d.meltNoise.reset(new NoiseField<double>(DoublePoint(r1, 1.6 * r1), 0.5, d.settings.seed, s, false, IntPoint(),
                                             true));
    // The work image is already transparent and the working mask 0.
    sink.SetProgress(1.0);
}

template <typename T>
void MeltRows(DripPrepared<T>& d, const Image<T>& source, const Rect& band, AbortTester& abort,
              ProgressUpdateSink& sink)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    Image<T>& work = *d.work;
    SingleChannelImage<T>& workingMask = *d.workingMask;
    const SingleChannelImage<T>& mask = *d.mask;
    const ConnectedComponents& components = *d.components;
    const SingleChannelImage<unsigned short>& labels = *components.labels;
    const NoiseField<double>& noise = *d.meltNoise;
    const double t = d.lengths.meltLength;
    const int32_t reach = CeilLength(t);
    // Pooling 0 gives power 1, an even stretch; pooling 100 gives 0.4. The limit of 166 still
    // gives 0.004, so the power stays positive and pow(0, power) below is finite.
    const double exponent = 1.0 - 0.006 * d.settings.pooling;
    const Rect& maskRect = mask.Bounds();
    const Rect& workingRect = workingMask.Bounds();
    const Rect limit = Rect::Intersection(work.Bounds(), band);

    std::vector<Rect> rects;
    int64_t totalRows = 0;
    for (int32_t i = 0; i < components.count; ++i) {
        const Rect& b = components.components[i].bounds;
        // A band sees only its own rows of each shape, which is what keeps tasks on different
        // bands from writing the same pixels.
        rects.push_back(Rect::Intersection(GrowBottom(b, reach), limit));
        totalRows += std::max(0, rects.back().Height());
    }

    Pixel<T> sample(source.format);
    Pixel<T> melted(work.format);
    Pixel<T> target(work.format);
    int64_t rowsDone = 0;
    // Shapes come lowest first, so a higher shape that melts down onto a lower one is drawn over
    // it.
    for (int32_t i = 0; i < components.count; ++i) {
        const ConnectedComponent& c = components.components[i];
        const Rect& r = rects[i];
        if (r.IsEmpty())
            continue;
        const double top = c.bounds.top;
        const double bottom = c.bounds.bottom;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            abort.ThrowIfAborted();
            for (int32_t x = r.left; x < r.right; ++x) {
                const double q = noise.ValueAtPixel(IntPoint(x, y)) + 0.5;
                // K is the row where this column's melt ends. Squaring q keeps it at or below the
                // shape's bottom, so no column ends higher than the shape did.
                const double K = t * (q * q) + bottom;
                if (y > K)
                    continue;
                // Maps y = top to the shape's top and y = K to its bottom. With top 0, bottom 100,
                // K 150 and power 1, row 75 gives s = 0.5 and reads source row 50. With power 0.4,
                // s is about 0.76 and the row read is about 24, so content from higher up reaches
                // further down.
                const double s = std::pow((K - y) / (K - top), exponent);
                const double Y = bottom - s * (bottom - top);
                const DoublePoint M(x, Y);
                // Points the target at the work image itself, so the Assign and CompositeOver
                // calls below write straight into it.
                target.data = work.PixelAddress(x, y);
                sample.Fill(0);
                if (d.layerTransparency) {
                    // The bounds test runs first, so labels are looked up only inside the shape's
                    // bounds. A source pixel belonging to another shape in the same rectangle is
                    // skipped, and the work image keeps what it had.
                    const IntPoint p(x, CeilToInt(Y));
                    if (!c.bounds.ContainsPoint(p) || labels.GetValue(p) != c.index)
                        continue;
                    source.SampleBilinear(M, sample);
                    target.Assign(sample);
                    if (workingRect.ContainsPoint(x, y))
                        *workingMask.SampleAddress(x, y) = mask.SampleBilinear(M);
                    continue;
                }
                source.SampleBilinear(M, sample);
                melted.Fill(0);
                melted.Assign(sample);
                const T m = mask.SampleBilinear(M);
                int32_t alpha;
                // The source's own alpha is scaled by the mask: in 8 bits, alpha 200 under mask
                // 128 gives 200 * 128 / 255 = 100.
                if (d.sourceHasAlpha)
                    alpha = static_cast<int32_t>(static_cast<int64_t>(*sample.AlphaSample()) * m / kMax);
                else
                    alpha = maskRect.ContainsDoublePoint(M) && HalfSelected(m) ? m : 0;
                // An unsigned short can hold more than the 16-bit maximum of 32768, so the result
                // is capped before it is stored.
                alpha = std::min(alpha, kMax);
                *melted.AlphaSample() = static_cast<T>(alpha);
                target.CompositeOver(melted, target);
                if (workingRect.ContainsPoint(x, y))
                    *workingMask.SampleAddress(x, y) = static_cast<T>(alpha);
            }
            ++rowsDone;
            // totalRows cannot be 0 here, since this row belongs to a non-empty rectangle that was
            // counted above.
            sink.SetProgress(static_cast<double>(rowsDone) / static_cast<double>(totalRows));
        }
    }
}

template <typename T>
void ComposeDripCell(const DripPrepared<T>& d, const Image<T>& source, Image<T>& cell, AbortTester& abort,
                     ProgressUpdateSink& sink)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    // Copying first means that the early returns below, and pixels outside the work rectangle,
    // already hold their final values.
    cell.CopyRectFrom(source, source.Bounds());
    if (!d.draws || !d.work)
        return;
    const Image<T>& work = *d.work;
    const Rect r = Rect::Intersection(cell.Bounds(), work.Bounds());
    if (r.IsEmpty())
        return;
    const double rows = r.Height();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        const Rect row(r.left, y, r.right, y + 1);
        if (d.layerTransparency) {
            // The whole layer is replaced by the melted and dripped copy.
            CopySamples(work, cell, row);
        } else if (d.melting) {
            // This is the only branch that reads the mask, and the task keeps the mask alive for
            // just this combination of flags.
            if (d.sourceHasAlpha) {
                // The selected content leaves its old place.
                const Rect erased = Rect::Intersection(row, d.mask->Bounds());
                const int32_t a = cell.format.AlphaIndex();
                for (int32_t x = erased.left; x < erased.right; ++x) {
                    T* p = cell.PixelAddress(x, y);
                    // Alpha is capped, not multiplied: mask 55 leaves room for 200, so alpha 255
                    // drops to 200 while 180 stays. A fully selected pixel becomes transparent.
                    const T keep = static_cast<T>(kMax - *d.mask->SampleAddress(x, y));
                    p[a] = std::min(keep, p[a]);
                }
            }
            CompositeOver(row, work, cell, cell);
        } else if (d.sourceHasAlpha) {
            // The work image already contains the source here, so it is copied; compositing would
            // count half-transparent pixels twice.
            cell.CopyRectFrom(work, row);
        } else {
            CompositeOver(row, work, cell, cell);
        }
        sink.SetProgress((y - r.top + 1) / rows);
    }
}

// The templates are defined in this source file, so both sample types have to be instantiated here
// for other files to link.
template Rect DripWorkRect<unsigned char>(const RenderContext<unsigned char>&);
template Rect DripWorkRect<unsigned short>(const RenderContext<unsigned short>&);
template void PrepareDrip<unsigned char>(DripPrepared<unsigned char>&, const RenderContext<unsigned char>&,
                                         AbortTester&, ProgressUpdateSink&);
template void PrepareDrip<unsigned short>(DripPrepared<unsigned short>&, const RenderContext<unsigned short>&,
                                          AbortTester&, ProgressUpdateSink&);
template void MeltRows<unsigned char>(DripPrepared<unsigned char>&, const Image<unsigned char>&, const Rect&,
                                      AbortTester&, ProgressUpdateSink&);
template void MeltRows<unsigned short>(DripPrepared<unsigned short>&, const Image<unsigned short>&, const Rect&,
                                       AbortTester&, ProgressUpdateSink&);
template void ComposeDripCell<unsigned char>(const DripPrepared<unsigned char>&, const Image<unsigned char>&,
                                             Image<unsigned char>&, AbortTester&, ProgressUpdateSink&);
template void ComposeDripCell<unsigned short>(const DripPrepared<unsigned short>&, const Image<unsigned short>&,
                                              Image<unsigned short>&, AbortTester&, ProgressUpdateSink&);

} // namespace didora::drip
