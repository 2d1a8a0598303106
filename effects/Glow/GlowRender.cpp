/*
 * Turns a selection into a glow in two phases. PrepareGlow fixes the geometry, writes a distance
 * field, blurs it, tabulates the gradient and sets up the noise; it sets `draws` last, so each
 * early return leaves a result that DrawGlowCell passes over. DrawGlowCell then picks the DrawRows
 * variant that fits the render's flags, and that loop turns field values into colours and
 * composites them. Cells share the prepared data through const references, while each call keeps
 * its own working pixels.
 */
#include "effects/Glow/GlowRender.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientEvaluator.h"
#include "engines/DistanceTransformBands.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/SaturatedRect.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace didora::glow {

float GlowFieldValues::Reached(double d) const
{
    // insideOnly outranks outsideType. Both are set when an Outside Glow meets a selection the
    // size of the filter rectangle, and the glow must then run inward.
    if ((insideOnly && d > 0.0) || (!insideOnly && outsideType && d < 0.0))
        return 0.0f;
    // With R = 20, a distance of -5 gives 0.25 and one of 25 is held at 1.
    return static_cast<float>(std::min(1.0, std::fabs(d) / maximum));
}

float GlowFieldValues::Inside() const
{
    return !insideOnly && outsideType ? 0.0f : 1.0f;
}

float GlowFieldValues::Outside() const
{
    return insideOnly ? 0.0f : 1.0f;
}

GlowGeometry MeasureGlow(const Settings& s, const Rect& reference, double scale, const Rect& selection,
                         const Rect& area)
{
    GlowGeometry g;
    const float sf = static_cast<float>(scale);
    // The test below is a negated >= so that a NaN radius also takes the early return, with the
    // field still empty.
    g.radius = GlowRadius(s, reference, sf);
    // A radius below one pixel measures nothing (and R = 0 would divide the
    // distances by zero): the render keeps the source.
    if (!(g.radius >= 1.0))
        return g;
    g.sigma = CornerSigma(s, g.radius);
    g.blurMargin = MultirateGaussianRadius(static_cast<float>(g.sigma));
    // The noise cells are sized at scale 1 because NoiseField receives the render scale
    // separately. The amplitude is a distance in render pixels, so it is derived from the lump
    // size at the render's own scale.
    g.lumpFull = GlowLumpSize(s, reference, 1.0f);
    g.amplitude = DistortionAmplitude(s, GlowLumpSize(s, reference, sf));

    // Only pixels that pass two tests are measured: near enough to the selection for the glow to
    // reach them, and near enough to the area to be used. The second limit adds the noise's shift
    // of the sample point and the blur's margin around it. Fractions round up, so R = 20.5 grows
    // the selection by 21.
    const Rect aroundSelection = InflatedSaturated(selection, static_cast<int64_t>(std::ceil(g.radius)));
    const Rect bounds = InflatedSaturated(area, static_cast<int64_t>(std::ceil(g.amplitude + g.blurMargin)));
    g.measured = Rect::Intersection(aroundSelection, bounds);
    if (g.measured.IsEmpty())
        return g;
    // The extra margin gives the blur a border around the measured pixels; the intersection drops
    // whatever the area could never use.
    g.field = Rect::Intersection(InflatedSaturated(g.measured, g.blurMargin), bounds);
    g.distorted = InflatedSaturated(g.field, -5);
    return g;
}

namespace {

/// Writes the glow field through the distance transform; one pixel a call,
/// so the transform's threads need no lock.
struct FieldWriter {
    // Not owned: PrepareGlow keeps the image alive during the transform. The three methods write
    // without a bounds test, so the image has to contain the measured rectangle, as MeasureGlow
    // arranges.
    SingleChannelImage<float>* field;
    GlowFieldValues values;

    void VisitPixel(int32_t x, int32_t y, double d) { *field->SampleAddress(x, y) = values.Reached(d); }
    void InsidePixel(int32_t x, int32_t y) { *field->SampleAddress(x, y) = values.Inside(); }
    void OutsidePixel(int32_t x, int32_t y) { *field->SampleAddress(x, y) = values.Outside(); }
};

template <typename T>
void BuildColorTable(GlowPrepared<T>& p, const Settings& s, const PixelFormat& outputFormat)
{
    // Alpha is added even when the output has none, because the glow's strength is carried in that
    // sample until compositing. The sample count must be refreshed after the flag changes, since
    // the table's stride is taken from it.
    p.tableFormat = outputFormat;
    p.tableFormat.hasAlpha = true;
    p.tableFormat.UpdateSamplesPerPixel();

    ColorGradientData data;
    data.FromString(s.gradient);
    ColorGradient gradient;
    gradient.FromData(data);
    ColorGradientEvaluator evaluator(p.tableFormat);
    evaluator.SetGradient(gradient);

    // 0.3 at opacity 0, 1 at 100; opacities beyond the panel go on along the
    // same line, and the clamp keeps the product within the sample range.
    const double factor = 0.3 + 0.007 * s.opacity;
    const int32_t samples = p.tableFormat.samplesPerPixel;
    const int32_t alphaIndex = p.tableFormat.AlphaIndex();
    p.table.assign(static_cast<size_t>(kTableEntries) * samples, T(0));
    Pixel<T> pixel(p.tableFormat);
    for (int32_t i = 0; i < kTableEntries; ++i) {
        // Spreads the entries over locations 0 to 65536 with both ends included, hence the
        // division by 65535. Entry 32767 lands on 32767 and entry 32768 on 32769, so one location
        // in the middle is passed over.
        const int32_t location =
            static_cast<int32_t>(std::floor(static_cast<double>(i) / (kTableEntries - 1) * 65536.0 + 0.5));
        // Chosen at compile time so that only the call matching Pixel<T> is instantiated.
        if constexpr (std::is_same<T, unsigned char>::value)
            evaluator.EvaluateToPixel8(location, pixel);
        else
            evaluator.EvaluateToPixel16(location, pixel);
        // At the default opacity 90 the factor is 0.93, so a full 8-bit alpha of 255 becomes
        // 237.15 and is cut to 237.
        const double alpha = std::trunc(pixel.data[alphaIndex] * factor);
        pixel.data[alphaIndex] = static_cast<T>(ClampDouble(alpha, 0.0, SampleTraits<T>::kMax));
        std::copy(pixel.data, pixel.data + samples, p.table.begin() + static_cast<size_t>(i) * samples);
    }
}

} // namespace

template <typename T>
Rect GlowRenderArea(const Settings& s, const RenderContext<T>& context)
{
    return Rect::Intersection(
        InflatedSaturated(context.scaledSelectionRect, GlowReach(s, context.imageRect, TaskPixelScale(context))),
        context.outputRect);
}

template <typename T>
std::shared_ptr<const GlowPrepared<T>> PrepareGlow(const Settings& s, const RenderContext<T>& context,
                                                   const RenderPreferences& preferences, int threads,
                                                   AbortTester& abort, ProgressUpdateSink& progress)
{
    const auto p = std::make_shared<GlowPrepared<T>>();
    if (!context.output)
        return p;
    const double scale = TaskPixelScale(context);
    p->geometry = MeasureGlow(s, context.referenceRect, scale, context.scaledSelectionRect, GlowRenderArea(s, context));
    const GlowGeometry& g = p->geometry;
    if (g.field.IsEmpty())
        return p;
    abort.ThrowIfAborted();
    progress.SetProgress(0.05);

    // A selection rectangle as large as the filter rectangle (no selection,
    // or one that spans the area) always glows inward.
    p->insideOnly = Rect::SameSize(context.scaledSelectionRect, context.scaledFilterRect) || s.glowType == kInsideGlow;
    // An outside glow is cut by the selection except in a final render whose
    // result goes onto a layer of its own.
    p->outsideOnly =
        s.glowType == kOutsideGlow && !(context.purpose == 0 && preferences.outputOnNewLayer > 1 && context.applyFlag);
    p->shape = context.layerTransparencyIsMask;
    // Without a selection the mask is full over the whole picture: an inward
    // glow that the selection also cuts keeps m x (MAX - m) / MAX^2 = 0 of its
    // alpha everywhere, and every pixel keeps the source.
    if (p->insideOnly && p->outsideOnly && !p->shape && !context.scaledMask)
        return p;

    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    p->mask = SelectionMaskForDepth(context.scaledMask, frame);

    p->field.reset(new SingleChannelImage<float>(g.field));
    // Filled before measuring because the transform is given only g.measured. The blur's border
    // around it would otherwise hold no defined distance; this way it counts as fully reached, as
    // do points beyond the image.
    p->field->Fill(1.0f);
    p->field->outsideValue = 1.0f;
    // The glow type is passed here, not outsideOnly: the field must stay 0 inside an Outside Glow
    // even when the result goes onto its own layer and no cut is made.
    FieldWriter writer{p->field.get(), GlowFieldValues{p->insideOnly, s.glowType == kOutsideGlow, g.radius}};
    // Half of full coverage in each depth: between 127 and 128 for 8 bits, half of 32768 for 16
    // bits.
    const double threshold = std::is_same<T, unsigned char>::value ? 127.5 : 16384.0;
    ProgressRange measuring(&progress, 0.1, 0.7);
    ComputeDistanceTransform(*p->mask, g.radius, g.measured, threshold, abort, &measuring, threads, writer);

    // As MultirateGaussianBlurImage, with the lines split between threads.
    const float sigma = static_cast<float>(g.sigma);
    // Soften Corners 0 gives sigma 0, which skips the blur and keeps the distances as measured.
    // The blur changes the field in place, so it has to finish before any cell samples it.
    if (sigma >= 0.01f) {
        MultirateGaussianBlur blur;
        blur.Init(sigma, sigma, p->field->Bounds(), 1);
        blur.threads = threads;
        blur.Apply(*p->field, abort, &progress, 0.7, 0.8);
    }
    abort.ThrowIfAborted();

    BuildColorTable(*p, s, context.output->format);
    progress.SetProgress(0.9);

    // Distortion 0 leaves both pointers null, which is how DrawRowsChosen picks the variant
    // without noise. The two fields differ only in their seed; with equal seeds the x and y shifts
    // would match and move every point along one diagonal.
    if (s.distortion != 0) {
        const DoublePoint cell(g.lumpFull, g.lumpFull);
        const IntPoint noTile(0, 0);
        p->noiseX.reset(new NoiseField<double>(cell, g.amplitude, s.seed, scale, false, noTile, true));
        // Seed arithmetic wraps.
        const int32_t nextSeed = static_cast<int32_t>(static_cast<uint32_t>(s.seed) + 1u);
        p->noiseY.reset(new NoiseField<double>(cell, g.amplitude, nextSeed, scale, false, noTile, true));
    }
    p->draws = true;
    progress.SetProgress(1.0);
    return p;
}

namespace {

/// The per-pixel work of DrawGlowCell with the render's flags fixed:
/// kInside (I), kOutside (B), kShape (S), kDistorted (noise fields present).
template <typename T, bool kInside, bool kOutside, bool kShape, bool kDistorted>
void DrawRows(const GlowPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const SingleChannelImage<float>& field = *p.field;
    const SingleChannelImage<T>& mask = *p.mask;
    const Rect maskRect = mask.Bounds();
    const Rect& distorted = p.geometry.distorted;
    const int32_t samples = p.tableFormat.samplesPerPixel;
    const int32_t alphaIndex = p.tableFormat.AlphaIndex();
    Pixel<T> glow(p.tableFormat);
    Pixel<T> pixel(cell.format);
    const Rect r = cell.Bounds();
    const double rows = r.Height();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        for (int32_t x = r.left; x < r.right; ++x) {
            double dx = 0.0;
            double dy = 0.0;
            if constexpr (kDistorted) {
                // An inward glow's distortion fades to nothing at the edge.
                double v = 1.0;
                // The strength is read at the unshifted pixel, so it is 0 on the edge and grows
                // with the distance inward. A field value below 0 is raised to 0, as it would
                // reverse the shift. Pixels outside `distorted` keep the full shift.
                if (kInside && distorted.ContainsPoint(x, y))
                    v = std::max(0.0, static_cast<double>(*field.SampleAddress(x, y)));
                dx = p.noiseX->ValueAtPixel(IntPoint(x, y)) * v;
                dy = p.noiseY->ValueAtPixel(IntPoint(x, y)) * v;
            }
            // A shifted point may fall outside the field; it then reads the outside value 1, the
            // far end of the gradient.
            const double g = field.SampleBilinear(DoublePoint(x + dx, y + dy));
            // The offset starts the look-up a little way into the gradient: a field value of 0
            // gives t = 0.01 and entry 655, and values from 0.99 up share the last entry. Folding
            // negatives and capping at 1 keep the index within 0..65535.
            const double t = std::min(1.0, std::fabs(g + 0.01));
            const T* entry = p.table.data() + static_cast<size_t>(std::floor(t * 65535.0 + 0.5)) * samples;
            std::copy(entry, entry + samples, glow.data);

            const bool inMask = maskRect.ContainsPoint(x, y);
            // Pixels beyond the mask count as unselected. A 16-bit sample type can hold more than
            // kMax, so m is capped; products of two samples then reach at most 32768 x 32768 =
            // 1073741824, which fits int32_t.
            const int32_t m = inMask ? std::min<int32_t>(*mask.SampleAddress(x, y), kMax) : 0;
            // The cuts multiply when both flags are set. In 8 bits, m = 100 and a = 200 give 155 x
            // 200 / 255 = 121, then 100 x 121 / 255 = 47. Beyond the mask the outside cut would
            // change nothing and is skipped, while the inside cut removes the glow.
            if constexpr (!kShape) {
                int32_t a = glow.data[alphaIndex];
                if (kOutside && inMask)
                    a = (kMax - m) * a / kMax;
                if (kInside)
                    a = inMask ? m * a / kMax : 0;
                glow.data[alphaIndex] = static_cast<T>(a);
            }
            // Aimed at the cell's own samples, so the composite lands in the image with no copy
            // back.
            pixel.data = cell.PixelAddress(x, y);
            // With a shape, the alpha cuts above are left out and the compositing confines the
            // glow instead. An inward glow is laid over the pixel and alpha is then set to the
            // mask's value, so the glow cannot change the outline. This branch comes first and so
            // also serves renders with both flags set.
            if constexpr (kInside && kShape) {
                if (inMask) {
                    pixel.CompositeOver(glow, pixel);
                    *pixel.AlphaSample() = static_cast<T>(m);
                }
            } else if constexpr (kOutside && kShape) {
                // The glow goes beneath the pixel, so opaque pixels hide it and it shows through
                // where the layer is transparent.
                pixel.CompositeOver(pixel, glow);
            } else {
                pixel.CompositeOver(glow, pixel);
            }
        }
        progress.SetProgress((y - r.top + 1) / rows);
    }
}

// Each step from DrawGlowCell down to DrawRows turns one or two runtime flags into template
// arguments, which keeps those tests out of the pixel loop. The price is 16 variants for each
// sample type.
template <typename T, bool kInside, bool kOutside, bool kShape>
void DrawRowsChosen(const GlowPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    // Both fields are required, since the distorted variant dereferences both without a test.
    if (p.noiseX && p.noiseY)
        DrawRows<T, kInside, kOutside, kShape, true>(p, cell, abort, progress);
    else
        DrawRows<T, kInside, kOutside, kShape, false>(p, cell, abort, progress);
}

template <typename T, bool kInside, bool kOutside>
void DrawRowsForShape(const GlowPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    // The shape is the layer's transparency only where the pixels carry alpha.
    if (p.shape && cell.format.hasAlpha)
        DrawRowsChosen<T, kInside, kOutside, true>(p, cell, abort, progress);
    else
        DrawRowsChosen<T, kInside, kOutside, false>(p, cell, abort, progress);
}

} // namespace

template <typename T>
void DrawGlowCell(const GlowPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    // DrawRows uses the field and the mask unchecked, so they are tested here. Progress still goes
    // to 1, so that a skipped cell counts as finished.
    if (!p.draws || !p.field || !p.mask || cell.Bounds().IsEmpty()) {
        progress.SetProgress(1.0);
        return;
    }
    if (p.insideOnly) {
        if (p.outsideOnly)
            DrawRowsForShape<T, true, true>(p, cell, abort, progress);
        else
            DrawRowsForShape<T, true, false>(p, cell, abort, progress);
    } else {
        if (p.outsideOnly)
            DrawRowsForShape<T, false, true>(p, cell, abort, progress);
        else
            DrawRowsForShape<T, false, false>(p, cell, abort, progress);
    }
}

// The header declares these instantiations extern, so the code for both sample types is generated
// here. A further sample type needs an entry in both places, or its callers fail to link.
template Rect GlowRenderArea<unsigned char>(const Settings&, const RenderContext<unsigned char>&);
template Rect GlowRenderArea<unsigned short>(const Settings&, const RenderContext<unsigned short>&);
template std::shared_ptr<const GlowPrepared<unsigned char>>
PrepareGlow<unsigned char>(const Settings&, const RenderContext<unsigned char>&, const RenderPreferences&, int,
                           AbortTester&, ProgressUpdateSink&);
template std::shared_ptr<const GlowPrepared<unsigned short>>
PrepareGlow<unsigned short>(const Settings&, const RenderContext<unsigned short>&, const RenderPreferences&, int,
                            AbortTester&, ProgressUpdateSink&);
template void DrawGlowCell<unsigned char>(const GlowPrepared<unsigned char>&, Image<unsigned char>&, AbortTester&,
                                          ProgressUpdateSink&);
template void DrawGlowCell<unsigned short>(const GlowPrepared<unsigned short>&, Image<unsigned short>&, AbortTester&,
                                           ProgressUpdateSink&);

} // namespace didora::glow
