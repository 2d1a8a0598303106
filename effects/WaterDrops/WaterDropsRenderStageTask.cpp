/*
 * Makes the liquid surface of a whole render and shades one cell from it. PrepareWaterDrops lays
 * out pools and drops in a water map at full resolution, resamples that map to render resolution,
 * masks it and turns it into a height field and an edge field. Render obtains this surface through
 * the shared preparation, then either copies the source when nothing is wet or fills in a
 * WaterDropsShader and runs it over its cell. InputRect works out K from the same settings as the
 * preparation, so that the source a task is given reaches as far as the shader may look.
 */
#include "effects/WaterDrops/WaterDropsRenderStageTask.h"

#include "effects/WaterDrops/WaterDropsHeightField.h"
#include "effects/WaterDrops/WaterDropsLayout.h"
#include "effects/WaterDrops/WaterDropsShading.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "engines/LightingModel.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/ParallelFor.h"
#include "image/core/RandomGenerator.h"
#include "surfaces/LightSourceFloat.h"
#include "surfaces/LightingModelFloat.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace didora::waterdrops {

namespace {

/// The steepest light the drops are shaded with, degrees of inclination.
constexpr float kHighestInclination = 60.0f;

/// ceil(v) as a margin in pixels, for a finite v >= 0 far below the int range.
int32_t Margin(double v)
{
    // The cap is applied before the cast, since converting a double beyond the int32_t range is
    // undefined; 3.2 becomes 4.
    return static_cast<int32_t>(std::min(std::ceil(v), 268435456.0));
}

/// K: a quarter of the drop size in render pixels (single precision).
float QuarterDropSize(float dropSize, double pixelScale)
{
    // Dividing by the pixel scale turns full-resolution pixels into render pixels: a drop size of
    // 60 gives 15 at scale 1 and 7.5 at scale 2.
    return dropSize * 0.25f / static_cast<float>(pixelScale);
}

} // namespace

int32_t RefractionReach(float K)
{
    // Written as a negated test so that NaN lands here too, along with zero, negative and infinite
    // K.
    if (!(K > 0.0f) || !std::isfinite(K))
        return 0;
    // The factor named in the header is 0.98 / (2 * sqrt(0.02)), about 3.465, rounded up to 3.5; K
    // = 15 gives ceil(52.5) + 2 = 55.
    return Margin(3.5 * static_cast<double>(K)) + 2;
}

template <typename T>
std::shared_ptr<const PreparedWaterDrops>
PrepareWaterDrops(const Settings& settings, const RenderContext<T>& context, double pixelScale, AbortTester& abort,
                  ProgressUpdateSink* progress, int threads, WaterDropsSurfaceCache<T>* cache)
{
    // Starts dry with null fields, which is what the early return below hands back; Render tests
    // wet before it touches either field.
    auto prepared = std::make_shared<PreparedWaterDrops>();
    const float D = DropSizePixels(settings, context.referenceRect);
    const float K = QuarterDropSize(D, pixelScale);
    const Rect& effectRect = context.selectionRect;
    const Rect& renderEffectRect = context.scaledSelectionRect;
    // Below a pixel a drop has no size to divide by. Coverage 0 makes
    // neither pools nor drops.
    if (!(D >= kSmallestDropSize) || !(K > 0.0f) || !std::isfinite(K) || settings.coverage <= 0 ||
        effectRect.IsEmpty() || renderEffectRect.IsEmpty())
        return prepared;

    // The surface follows from the key and the masks alone.
    if (renderEffectRect.Area() > WaterDropsSurfaceCache<T>::kMostPixels)
        cache = nullptr;
    // Filled by position, so the order has to follow the members of WaterDropsSurfaceKey: swapping
    // the two floats or the three integers would still compile. A new input to the surface needs a
    // member here and in operator==, or a stale surface would be reused.
    const WaterDropsSurfaceKey key{D,
                                   K,
                                   settings.coverage,
                                   settings.clumping,
                                   settings.seed,
                                   context.referenceRect,
                                   effectRect,
                                   renderEffectRect,
                                   context.scaledFilterRect,
                                   context.layerTransparencyIsMask};
    if (cache) {
        if (std::shared_ptr<const PreparedWaterDrops> held = cache->Held(key, context.fullMask, context.scaledMask)) {
            // The held surface stands for all the work of the preparation, whose share of the
            // progress ends at 0.8.
            if (progress)
                progress->SetProgress(0.8);
            return held;
        }
    }

    // Full resolution: pools, then drops where the selection and the pools
    // leave room.
    auto waterMap = std::make_unique<SingleChannelImage<T>>(effectRect.Inflated(Margin(0.25 * static_cast<double>(D))));
    // Valid only until waterMap.reset() below. The quarter-drop margin of the map matches, at full
    // resolution, the ceil(K) margin of the render fields.
    SingleChannelImage<T>& water = *waterMap;
    // Dry to begin with; the rows on all threads (the map is the size of the
    // effect area at full resolution, and new to this render).
    const Rect waterBounds = water.Bounds();
    ParallelForRows(waterBounds.top, waterBounds.bottom, threads, [&](int32_t y) {
        T* row = water.SampleAddress(waterBounds.left, y);
        std::fill(row, row + waterBounds.Width(), T(0));
    });
    // Pools go in first because MakeAvailableArea reads them from the water map to find where
    // drops may still go.
    BuildClumpMap(water, settings.coverage, settings.clumping, settings.seed, D, abort, threads);
    {
        // The selection, or without one the reference rectangle fully
        // selected (0 beyond it), read only where the water map lies.
        const Rect selection = Rect::Intersection(context.referenceRect, water.Bounds());
        const auto fullMask = context.fullMask ? SelectionMaskForDepth(context.fullMask, selection) : nullptr;
        // Declared outside the inner block so that the drops outlive the available map, a second
        // full-resolution buffer that is freed before StampDrops runs.
        std::vector<WaterDrop> drops;
        {
            SingleChannelImage<T> available(water.Bounds());
            const double selected = MakeAvailableArea(water, fullMask.get(), selection, available, abort, threads);
            RandomGenerator generator(settings.seed);
            PlaceDrops(available, effectRect, D, generator,
                       DropTargetArea(settings.coverage, settings.clumping, selected), drops, abort, progress, 0.0, 0.3,
                       threads);
        }
        StampDrops(water, drops, abort, progress, 0.3, 0.4, threads);
    }

    // Render resolution: the water map resampled with a wobble of its edges
    // and cut by the selection (or by the source frame without one), then
    // the rounded profile of every pool and drop.
    prepared->height.reset(new SingleChannelImage<float>(renderEffectRect.Inflated(Margin(K))));
    prepared->edge.reset(new SingleChannelImage<float>(prepared->height->Bounds()));
    {
        // Kept in its own block so that this map is freed before SmoothWater, which needs only the
        // two fields.
        SingleChannelImage<T> renderMap(prepared->height->Bounds());
        ResampleWaterMap(water, renderMap, D, settings.clumping, settings.seed, abort, progress, 0.4, 0.45, threads);
        // Freeing the full-resolution map as soon as it is resampled lowers the peak memory; water
        // must not be used from this point.
        waterMap.reset();
        // Starts at 0, 0 and takes only the size of scaledFilterRect, not its position.
        const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
        const auto renderMask =
            SelectionMaskForDepth(context.scaledMask, Rect::Intersection(frame, renderMap.Bounds()));
        MaskWaterMap(renderMap, *renderMask, abort, threads);
        if (progress)
            progress->SetProgress(0.5);
        // The transparency flag goes into the shape made here, which is why it is part of the key.
        ShapeWater(renderMap, K, context.layerTransparencyIsMask ? 1.0f : 0.0f, *prepared->height, *prepared->edge,
                   abort, progress, 0.5, 0.6, threads);
    }
    SmoothWater(*prepared->height, *prepared->edge, K, abort, progress, 0.6, 0.8, threads);
    prepared->K = K;
    prepared->wet = true;
    // Reached only when no step above threw, so an aborted render leaves the earlier entry in
    // place. From here other renders may share the surface, so it must not change any more.
    if (cache)
        cache->Hold(key, context.fullMask, context.scaledMask, prepared);
    return prepared;
}

template <typename T>
Rect WaterDropsRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                             const RenderContext<T>* context)
{
    (void)scaledSelectionRect;
    if (!context || !context->parameters)
        return chunk;
    const Settings settings = Settings::Read(*context->parameters);
    // Has to give the K the preparation finds, hence the same two helpers and the same reference
    // rectangle. A drop size of 60 at pixel scale 1 gives K = 15, and the chunk grows by 55 on
    // each side.
    const float K = QuarterDropSize(DropSizePixels(settings, context->referenceRect), TaskPixelScale(*context));
    return chunk.Inflated(RefractionReach(K));
}

template <typename T>
void WaterDropsRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double pixelScale = this->PixelScale();

    // Comes before the source test, so a task without a source still calls into the shared
    // preparation.
    const std::shared_ptr<const PreparedWaterDrops> prepared =
        this->Prepared().Get([&](const typename WaterDropsRenderStageTask::Preparation::ParallelFor&) {
            return PrepareWaterDrops<T>(settings, context, pixelScale, abort, &sink, this->Prepared().Threads(),
                                        this->KeptCache());
        });
    if (!context.source)
        return;
    if (!prepared->wet) {
        cell.CopyRectFrom(*context.source, context.source->Bounds());
        return;
    }

    LightingModelFloat model{LightingModel(settings.lighting)};
    // Capped before the light is built, so that its vector already follows the lowered angle: 75
    // becomes 60, 35 stays.
    model.inclination = std::min(model.inclination, kHighestInclination);
    const LightSource<float> light(model, context.source->format);

    WaterDropsShader<T> shader;
    shader.source = context.source.get();
    shader.height = prepared->height.get();
    shader.edge = prepared->edge.get();
    shader.light = &light;
    shader.output = &cell;
    shader.keepAlpha = context.layerTransparencyIsMask;
    shader.liquidColor = settings.liquidColor;
    shader.maxHeight = prepared->K;
    shader.refraction = static_cast<float>(settings.refraction) * 0.01f;
    shader.opacity = static_cast<float>(settings.opacity) * 0.01f;
    shader.tinting = static_cast<float>(settings.tinting) * 0.01f;
    shader.focus = static_cast<float>(settings.focus) * 0.01f;
    // Keeps the lens shading from turning within less than 2 pixels when the drops are small: K =
    // 0.5 gives 2, K = 15 gives 15.
    shader.distanceScale = std::max(2.0f, prepared->K);
    shader.Shade(cell.Bounds(), abort, &sink, 0.8, 1.0);
}

// The template bodies live in this file, so other files can link only the sample types
// instantiated here.
template std::shared_ptr<const PreparedWaterDrops>
PrepareWaterDrops<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, AbortTester&,
                                 ProgressUpdateSink*, int, WaterDropsSurfaceCache<unsigned char>*);
template std::shared_ptr<const PreparedWaterDrops>
PrepareWaterDrops<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, AbortTester&,
                                  ProgressUpdateSink*, int, WaterDropsSurfaceCache<unsigned short>*);
template class WaterDropsRenderStageTask<unsigned char>;
template class WaterDropsRenderStageTask<unsigned short>;

} // namespace didora::waterdrops
