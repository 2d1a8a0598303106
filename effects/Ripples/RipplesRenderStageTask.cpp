/*
 * Renders one cell of the water. The render's shared preparation supplies the reflection map, the
 * water's coverage and, for edge ripples, the heights; Render copies the source into the cell,
 * then for each band of rows builds heights, adds the random waves and has the shader draw over
 * the copy. Tasks only read the preparation, while band heights and coordinate memory belong to
 * one task. InputRect has to ask for as much source around a chunk as the refraction can reach.
 */
#include "effects/Ripples/RipplesRenderStageTask.h"

#include "effects/Ripples/RipplesKernel.h"
#include "effects/Ripples/RipplesRenderPipeline.h"
#include "effects/Ripples/RipplesSurfaceShader.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"
#include "image/core/ShelfImage.h"
#include "surfaces/ReflectionMapSpec.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace didora::ripples {

namespace {

/// Rows of a cell whose heights are made and shaded at a time.
constexpr int32_t kBandRows = 64;

/// The picture's frame in render pixels: the rectangle every stage's source
/// is clipped to.
template <typename T>
Rect FrameOf(const RenderContext<T>& context)
{
    return Rect(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
}

template <typename T>
std::shared_ptr<const PreparedRipples<T>> PrepareRipples(const Settings& settings, const RippleSizes& sizes,
                                                         const RenderContext<T>& context, ReflectionMapCache* maps,
                                                         AbortTester& abort, ProgressUpdateSink* progress, int threads)
{
    auto prepared = std::make_shared<PreparedRipples<T>>();

    // The render holds its snapshot of the map, which nothing changes while
    // any render reads it.
    if (context.output) {
        ProgressRange mapProgress(progress, 0.0, 0.1);
        prepared->map = ReflectionMapCache::AcquireFrom(maps, ReflectionMapSpec(settings.reflectionMap),
                                                        context.output->format, true, abort, &mapProgress);
    }

    prepared->water = WaterArea(settings, context);
    const Rect water = prepared->water;
    // Coverage and edge heights stay null here. Render copes because its own rectangle is then
    // empty too and it returns before using them.
    if (water.IsEmpty())
        return prepared;

    // The selection over the frame (a view of the job's mask, or full).
    const auto mask = SelectionMaskForDepth(context.scaledMask, FrameOf(context));
    using Acc = typename SampleTraits<T>::Accum;
    constexpr Acc kMax = SampleTraits<T>::kMax;
    prepared->coverage.reset(new SingleChannelImage<T>(water));
    SingleChannelImage<T>& coverage = *prepared->coverage;
    const bool edge = settings.generator == kSelectionEdge;
    // Full coverage needs no look at the mask. Otherwise the coverage is the selection itself, or
    // its complement for edge ripples: a mask sample of 64 out of 255 becomes 191, so the water
    // lies outside.
    if (!edge && settings.drawOutside) {
        coverage.Fill(static_cast<T>(kMax));
    } else {
        // Rows may run on several threads; each writes its own row of the coverage and reads the
        // mask.
        ParallelForRows(water.top, water.bottom, threads, [&](int32_t y) {
            abort.ThrowIfAborted();
            T* out = coverage.SampleAddress(water.left, y);
            for (int32_t x = water.left; x < water.right; ++x, ++out) {
                const Acc m = mask->GetValue(IntPoint(x, y));
                *out = static_cast<T>(edge ? kMax - m : m);
            }
        });
    }

    if (edge) {
        WavePacket packet;
        packet.lambda = sizes.lambda;
        // The same 1.5 wavelengths as in LayRaindrops; keep the two equal so that both generators
        // make ripples of the same width.
        packet.envelope = 1.5 * packet.lambda;
        packet.time = settings.time;
        packet.gravity = RippleGravity(context.referenceRect);
        // The margin of 2 matches the one Render puts around each band: RippleHeights copies whole
        // rows from here unchecked, and a smaller margin would make it read outside the image.
        prepared->edgeHeights.reset(new SingleChannelImage<double>(water.Inflated(2)));
        EdgeRippleHeights(*prepared->edgeHeights, *mask, packet, sizes, abort, progress, 0.1, 0.4, threads);
    }
    return prepared;
}

/// The heights of the cell's water over `heights`' rectangle (its water
/// grown by 2), before the random waves.
template <typename T>
void RippleHeights(const Settings& settings, const RippleSizes& sizes, const RenderContext<T>& context,
                   const PreparedRipples<T>& prepared, SingleChannelImage<double>& heights, AbortTester& abort,
                   ProgressUpdateSink* progress)
{
    const Rect r = heights.Bounds();
    if (settings.generator == kRaindrop) {
        // Laid again for every band from the same seed, so all bands and cells see identical
        // drops. The selection rectangle is the full-resolution one, matching sizes.lambda.
        const std::vector<Raindrop> drops =
            LayRaindrops(settings, sizes, context.selectionRect, RippleGravity(context.referenceRect));
        RaindropHeights(heights, drops, sizes, abort, progress, 0.0, 0.4);
    } else if (settings.generator == kSelectionEdge && prepared.edgeHeights) {
        // Copied row by row, since the two images differ in width and so rows do not line up in
        // memory.
        for (int32_t y = r.top; y < r.bottom; ++y)
            std::memcpy(heights.SampleAddress(r.left, y), prepared.edgeHeights->SampleAddress(r.left, y),
                        sizeof(double) * static_cast<size_t>(r.Width()));
    } else {
        // Reached for random waves alone and for unknown generator values. The base is 0 here, not
        // the B x 0.5 of still water under the other generators.
        heights.Fill(0.0);
    }
}

} // namespace

template <typename T>
Rect WaterArea(const Settings& settings, const RenderContext<T>& context)
{
    // A selection that misses the output gives an empty rectangle, and the cell stays a plain copy
    // of the source.
    return settings.WaterEverywhere() ? context.outputRect
                                      : Rect::Intersection(context.scaledSelectionRect, context.outputRect);
}

template <typename T>
Rect RipplesRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                          const RenderContext<T>* context)
{
    (void)scaledSelectionRect;
    if (!context || !context->parameters)
        return chunk;
    const Settings settings = Settings::Read(*context->parameters);
    // Uses the same SizesOf as Render, so the two agree. For w = 10, wave wavelength 1.5 and
    // amplitude 6: B = 6, C = 0.54, 3.5 x (6.12 + 0.81) = 24.3, rounded up to 25, plus 3 makes 28
    // pixels on every side.
    return chunk.Inflated(RefractionReach(SizesOf(settings, context->referenceRect, TaskPixelScale(*context))));
}

template <typename T>
void RipplesRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const RippleSizes sizes = SizesOf(settings, context.referenceRect, this->PixelScale());

    const auto* stage = dynamic_cast<const RipplesRenderStage<T>*>(this->stage);
    auto* pipeline = stage ? dynamic_cast<RipplesRenderPipeline<T>*>(stage->pipeline) : nullptr;
    // Held until Render returns: the shader gets raw pointers into it.
    const std::shared_ptr<const PreparedRipples<T>> prepared =
        this->Prepared().Get([&](const typename RipplesRenderStageTask::Preparation::ParallelFor&) {
            return PrepareRipples<T>(settings, sizes, context, pipeline ? &pipeline->maps : nullptr, abort, &sink,
                                     this->Prepared().Threads());
        });
    if (!context.source)
        return;
    // Everything outside the water keeps this copy. The shader is given the source, not the cell,
    // to read from, so refraction does not pick up pixels already drawn.
    cell.CopyRectFrom(*context.source, context.source->Bounds());
    const Rect E = Rect::Intersection(prepared->water, cell.Bounds());
    if (E.IsEmpty())
        return;

    const LightingModel lighting(settings.lighting);
    const LightSource<double> light(lighting, context.source->format);
    const ReflectionMapSpec spec(settings.reflectionMap);
    const bool edge = settings.generator == kSelectionEdge;

    RipplesSurfaceShader<T> shader;
    shader.source = context.source.get();
    shader.rippleMask = prepared->coverage.get();
    shader.light = &light;
    shader.output = &cell;
    shader.frame = FrameOf(context);
    shader.maxHeight = sizes.H;
    shader.refraction = settings.refraction * 0.01;
    // False in one case: the layer's transparency serves as the mask and the ripples do not come
    // from the edge.
    shader.blendWithMask = !(context.layerTransparencyIsMask && !edge);
    // Without a map, or with one that has no levels, the water is drawn without reflection.
    shader.reflectionEnabled = prepared->map && prepared->map->levelCount >= 1;
    shader.reflectionStrength = spec.strength / 100.0;
    shader.reflectionMap = prepared->map.get();

    // Band by band of rows, so that the heights (and the map coordinates the
    // reflection remembers) a task holds stay small however large its cell:
    // the heights are functions of the position, so bands join exactly.
    // One band after another in the same memory for the map coordinates.
    std::vector<double> coordinateMemory;
    shader.coordinateMemory = &coordinateMemory;
    // Rounded up: 150 rows make 3 bands of 64, 64 and 22 rows, the last cut off by the min below.
    const int32_t bands = (E.Height() + kBandRows - 1) / kBandRows;
    for (int32_t b = 0; b < bands; ++b) {
        const Rect band(E.left, E.top + b * kBandRows, E.right, std::min(E.bottom, E.top + (b + 1) * kBandRows));
        // Each band gets an equal share of the cell's progress; within it heights take the first
        // 0.4 and shading the rest.
        ProgressRange progress(&sink, static_cast<double>(b) / bands, static_cast<double>(b + 1) / bands);
        ShelfImage<SingleChannelImage<double>> bandHeights(this->Shelf(), PixelFormat::SingleChannel(),
                                                           band.Inflated(2));
        SingleChannelImage<double>& heights = *bandHeights;
        RippleHeights(settings, sizes, context, *prepared, heights, abort, &progress);
        // Has to follow RippleHeights, which overwrites the image and would wipe out waves added
        // earlier.
        AddRandomWaves(heights, settings, sizes, abort);
        // Set anew in every pass, because the band's image lives only until the end of the loop
        // body.
        shader.heights = &heights;
        shader.ShadeRect(band, abort, &progress, 0.4, 1.0);
    }

    // The water never covers what the layer's transparency leaves out.
    if (!edge && context.layerTransparencyIsMask && !settings.drawOutside && cell.format.hasAlpha &&
        context.source->format.hasAlpha) {
        for (int32_t y = E.top; y < E.bottom; ++y) {
            for (int32_t x = E.left; x < E.right; ++x) {
                T* alpha = cell.PixelAddress(x, y) + cell.format.AlphaIndex();
                // Alpha can only go down: 255 over a source alpha of 128 becomes 128, while 90
                // stays 90. Colours are left as shaded.
                const T kept = context.source->PixelAddress(x, y)[context.source->format.AlphaIndex()];
                *alpha = std::min(*alpha, kept);
            }
        }
    }
}

template Rect WaterArea<unsigned char>(const Settings&, const RenderContext<unsigned char>&);
template Rect WaterArea<unsigned short>(const Settings&, const RenderContext<unsigned short>&);
template class RipplesRenderStageTask<unsigned char>;
template class RipplesRenderStageTask<unsigned short>;

} // namespace didora::ripples
