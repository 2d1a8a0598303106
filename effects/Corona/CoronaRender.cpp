/*
 * Draws the corona in two steps. PrepareCorona runs once per render: it decides how the selection
 * masks the light, builds the mask, colour table and noise, and lets one of two renderers fill a
 * shared CoronaPrepared. DrawCoronaCell then serves each cell from that constant result, either by
 * copying finished pixels or by colouring the fall-off through CompositeCoronaLight. Preparation
 * must be complete before a cell is drawn, and cells only read what it left.
 */
#include "effects/Corona/CoronaRender.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "engines/SaturatedRect.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace didora::corona {

// Masking is dropped only when all three own-layer conditions hold: purpose 0, a preference of 2
// or more, and the flag. The unsigned comparison makes a negative preference count as 2 or more.
// At most one of behind and cut is true, since layerTransparency picks between them; both are
// false when the light is not masked.
MaskDecision MaskDecision::For(bool maskSelection, int32_t purpose, int32_t outputOnNewLayer, bool newLayerFlag,
                               bool layerTransparency)
{
    MaskDecision d;
    const bool ownLayer = purpose == 0 && static_cast<uint32_t>(outputOnNewLayer) >= 2u && newLayerFlag;
    const bool masked = maskSelection && !ownLayer;
    d.behind = masked && layerTransparency;
    d.cut = masked && !layerTransparency;
    return d;
}

// Parses the gradient text and builds the lookup table in the output's pixel format. The last
// argument grows linearly with opacity: 50 gives 50 x 0.007 + 0.3 = 0.65. Opacity is not limited
// here, so 200 gives 1.7.
template <typename T>
std::unique_ptr<GradientLightTable<T>> CoronaColorTable(const Settings& s, const PixelFormat& outputFormat)
{
    ColorGradientData data;
    data.FromString(s.gradient);
    // 0.3 at opacity 0, 1 at 100.
    return std::unique_ptr<GradientLightTable<T>>(
        new GradientLightTable<T>(data, outputFormat, s.opacity * 0.007 + 0.3));
}

// Creates either the fractal or the turbulence field, plus a waver field in both cases; code using
// the noise must branch on the type in the same way. For flare width 10 and waver 29, Streaky gets
// waver cells of 40 with amplitude 10 x 29 / 65 = 4.46, while Turbulent first widens 10 to t = 18
// and gets cells of 63 with amplitude 18 x 29 / 25 = 20.88.
CoronaNoise::CoronaNoise(const Settings& s, float flareWidth, double scale, const IntPoint& tileSize)
{
    const double F = flareWidth;
    if (s.Streaky()) {
        fractal.reset(new FBMField<double>(DoublePoint(F, F), 0.5, s.seed, 0.5, scale, false, tileSize, true));
        // A flare width below 0.25 would give cells smaller than 1, and a width of 0 cells of no
        // size, hence the lower bound.
        const double cell = std::max(1.0, 4.0 * F);
        waver.reset(
            new NoiseField<double>(DoublePoint(cell, cell), F * s.waver / 65.0, s.seed, scale, false, tileSize, true));
    } else {
        const double t = (2.0 + F) * 1.5;
        turbulence.reset(
            new TurbulenceField<double>(DoublePoint(t, t), 0.5, s.seed, 0.5, scale, false, tileSize, true));
        const double cell = std::max(1.0, 3.5 * t);
        waver.reset(
            new NoiseField<double>(DoublePoint(cell, cell), t * s.waver / 25.0, s.seed, scale, false, tileSize, true));
    }
}

namespace {

/// Rows handed out at once to the threads of a pass.
constexpr int32_t kRowsPerPart = 16;

// The two flags are template arguments, so the choice of compositing is settled at compile time
// and not repeated for each pixel.
template <typename T, bool kCut, bool kBehind>
void CompositeRows(const CoronaLight<T>& light, const SingleChannelImage<float>& falloff, Image<T>& image,
                   const Rect& r, AbortTester& abort, int threads)
{
    const GradientLightTable<T>& table = *light.table;
    const SingleChannelImage<T>& mask = *light.mask;
    const Rect maskRect = mask.Bounds();
    const int32_t alphaIndex = table.format.AlphaIndex();
    // Rounds up so that a short last part is kept: 40 rows make 3 parts of 16, 16 and 8, the last
    // one ended by the min with r.bottom.
    const int parts = (r.Height() + kRowsPerPart - 1) / kRowsPerPart;
    ParallelFor(parts, threads, [&](int part) {
        // Both pixel objects are scratch space and belong to one part; shared between threads they
        // would overwrite each other.
        Pixel<T> colour(table.format);
        Pixel<T> pixel(image.format);
        const int32_t y0 = r.top + part * kRowsPerPart;
        const int32_t y1 = std::min(r.bottom, y0 + kRowsPerPart);
        for (int32_t y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            for (int32_t x = r.left; x < r.right; ++x) {
                const T* entry = table.Entry(table.Index(falloff.GetValue(IntPoint(x, y))));
                // The table entry is shared by all pixels of equal fall-off, so the mask reduces
                // this local copy of the alpha. Pixels outside the mask's bounds keep it uncut.
                int32_t alpha = entry[alphaIndex];
                if (kCut && maskRect.ContainsPoint(x, y))
                    alpha = CutByMask(alpha, *mask.SampleAddress(x, y));
                pixel.data = image.PixelAddress(x, y);
                CompositeLight(pixel, colour, entry, alpha, kBehind);
            }
        }
    });
}

} // namespace

template <typename T>
void CompositeCoronaLight(const CoronaLight<T>& light, const SingleChannelImage<float>& falloff, Image<T>& image,
                          const Rect& rows, AbortTester& abort, int threads)
{
    // Clipping to the image keeps PixelAddress within its bounds whatever rows the caller asks
    // for.
    const Rect r = Rect::Intersection(rows, image.Bounds());
    if (r.IsEmpty() || !light.table || !light.mask)
        return;
    // Light can go behind only where the image stores alpha. Without an alpha channel a behind
    // decision falls through to plain compositing, because cut is then false.
    if (light.decision.behind && image.format.hasAlpha)
        CompositeRows<T, false, true>(light, falloff, image, r, abort, threads);
    else if (light.decision.cut)
        CompositeRows<T, true, false>(light, falloff, image, r, abort, threads);
    else
        CompositeRows<T, false, false>(light, falloff, image, r, abort, threads);
}

template <typename T>
Rect CoronaRenderArea(const Settings& s, const RenderContext<T>& context)
{
    // Limited to the output rectangle, so the result can be empty; PrepareCorona then returns
    // early.
    return Rect::Intersection(
        InflatedSaturated(context.scaledSelectionRect, CoronaReach(s, context.imageRect, TaskPixelScale(context))),
        context.outputRect);
}

// The result is never null. Each early return leaves draws unset, which DrawCoronaCell reads as
// leaving the cell's pixels alone.
template <typename T>
std::shared_ptr<const CoronaPrepared<T>> PrepareCorona(const Settings& s, const RenderContext<T>& context,
                                                       const RenderPreferences& preferences, int threads,
                                                       AbortTester& abort, ProgressUpdateSink& progress)
{
    const auto p = std::make_shared<CoronaPrepared<T>>();
    const Rect area = CoronaRenderArea(s, context);
    if (!context.output || area.IsEmpty())
        return p;
    const double scale = TaskPixelScale(context);
    p->fromSelection = s.fromSelection;
    p->light.decision = MaskDecision::For(s.maskSelection, context.purpose, preferences.outputOnNewLayer,
                                          context.applyFlag, context.layerTransparencyIsMask);
    // Without a selection the mask is full everywhere: light that the
    // selection cuts loses all its alpha, and every pixel keeps the source.
    if (p->light.decision.cut && !context.scaledMask)
        return p;

    // The frame starts at 0, 0 because CompositeRows looks up mask and image with the same x and
    // y.
    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    p->light.mask = SelectionMaskForDepth(context.scaledMask, frame);
    p->light.table = CoronaColorTable<T>(s, context.output->format);
    const CoronaSizes sizes = MeasureCorona(s, context.referenceRect, static_cast<float>(scale));
    // No radius and no blur: the light fades over a distance of 0, so there
    // is no light to draw.
    if (sizes.maximumDistance <= 0)
        return p;
    // The tile is the unscaled selection size, in keeping with the flare width, which is also in
    // full-resolution pixels; the scale goes to the noise beside them.
    const IntPoint tile(context.selectionRect.Width(), context.selectionRect.Height());
    // The noise lives only until this function returns, so nothing a renderer stores in *p may
    // refer to it.
    const CoronaNoise noise(s, sizes.flareWidth, scale, tile);
    abort.ThrowIfAborted();
    progress.SetProgress(0.05);

    ProgressRange rendering(&progress, 0.05, 1.0);
    if (s.fromSelection)
        RenderFromSelection(*p, context, area, s, sizes, noise, threads, abort, rendering);
    else
        RenderFromCenter(*p, context, area, s, sizes, noise, threads, abort, rendering);
    // Set only after the renderer has returned, so an abort that throws never yields a result
    // marked as drawable.
    p->draws = true;
    progress.SetProgress(1.0);
    return p;
}

template <typename T>
void DrawCoronaCell(const CoronaPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    if (p.draws) {
        // Finished pixels take precedence over a fall-off. Only the overlap is copied, so cell
        // pixels outside the work image stay as they were.
        if (p.work)
            cell.CopyRectFrom(*p.work, Rect::Intersection(cell.Bounds(), p.work->Bounds()));
        else if (p.falloff)
            CompositeCoronaLight(p.light, *p.falloff, cell, cell.Bounds(), abort, 1);
    }
    progress.SetProgress(1.0);
}

// The templates are defined in this source file, so other sources can link only to the
// instantiations listed here: 8-bit and 16-bit samples. A further sample type needs a line for
// each of the five functions.
template std::unique_ptr<GradientLightTable<unsigned char>> CoronaColorTable<unsigned char>(const Settings&,
                                                                                            const PixelFormat&);
template std::unique_ptr<GradientLightTable<unsigned short>> CoronaColorTable<unsigned short>(const Settings&,
                                                                                              const PixelFormat&);
template void CompositeCoronaLight<unsigned char>(const CoronaLight<unsigned char>&, const SingleChannelImage<float>&,
                                                  Image<unsigned char>&, const Rect&, AbortTester&, int);
template void CompositeCoronaLight<unsigned short>(const CoronaLight<unsigned short>&, const SingleChannelImage<float>&,
                                                   Image<unsigned short>&, const Rect&, AbortTester&, int);
template Rect CoronaRenderArea<unsigned char>(const Settings&, const RenderContext<unsigned char>&);
template Rect CoronaRenderArea<unsigned short>(const Settings&, const RenderContext<unsigned short>&);
template std::shared_ptr<const CoronaPrepared<unsigned char>>
PrepareCorona<unsigned char>(const Settings&, const RenderContext<unsigned char>&, const RenderPreferences&, int,
                             AbortTester&, ProgressUpdateSink&);
template std::shared_ptr<const CoronaPrepared<unsigned short>>
PrepareCorona<unsigned short>(const Settings&, const RenderContext<unsigned short>&, const RenderPreferences&, int,
                              AbortTester&, ProgressUpdateSink&);
template void DrawCoronaCell<unsigned char>(const CoronaPrepared<unsigned char>&, Image<unsigned char>&, AbortTester&,
                                            ProgressUpdateSink&);
template void DrawCoronaCell<unsigned short>(const CoronaPrepared<unsigned short>&, Image<unsigned short>&,
                                             AbortTester&, ProgressUpdateSink&);

} // namespace didora::corona
