/*
 * Renders one cell by copying the source into it and laying the prepared streak and rust layers
 * over it, pixel by pixel. The layers come from a shared preparation step and are only read here;
 * the thinning of the streaks by noise and opacity happens per pixel in this cell. The noise is
 * built from render-wide values alone, so neighbouring cells agree on it.
 */
#include "effects/Rust/RustRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "engines/NoiseField.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>

namespace didora::rust {

template <typename T>
Rect RustRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                       const RenderContext<T>* context)
{
    // Without parameters no margin can be worked out, so the chunk asks for just itself.
    if (!context || !context->parameters)
        return chunk;
    return RustInputRect(chunk, scaledSelectionRect, Settings::Read(*context->parameters), context->imageRect);
}

template <typename T>
void RustRenderStageTask<T>::Render(const Settings& settings)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double pixelScale = this->PixelScale();

    const std::shared_ptr<const RustLayers<T>> layers =
        this->Prepared().Get([&](const typename RustRenderStageTask::Preparation::ParallelFor&) {
            // Maps the layer maker's own 0..1 progress onto the first 85 % of this task.
            ProgressRange range(&sink, 0.0, 0.85);
            return MakeRustLayers<T>(settings, context, pixelScale, cell.format, abort, range,
                                     this->Prepared().Threads());
        });

    if (context.source)
        cell.CopyRectFrom(*context.source, context.source->Bounds());
    const Image<T>* layer = layers->layer.get();
    const Image<T>* streaks = layers->streaks.get();
    // An empty coverage rectangle means no rust, and then streaks are skipped too: the cell stays
    // as copied.
    if (!layer)
        return;

    const Rect bounds = cell.Bounds();
    const Rect layerPart = Rect::Intersection(bounds, layer->Bounds());
    const Rect streakPart = streaks ? Rect::Intersection(bounds, streaks->Bounds()) : Rect();
    // The union is a bounding box and can hold pixels that lie in only one part or in neither,
    // which is why the loop tests both parts before it touches a layer's samples.
    const Rect walk = streakPart.IsEmpty() ? layerPart : streakPart.United(layerPart);
    if (walk.IsEmpty())
        return;

    const double feature = FeaturePixels(settings, context.imageRect);
    const IntPoint tile(context.selectionRect.Width(), context.selectionRect.Height());
    // Noise cells are four times as tall as wide, so the variation runs along the streaks: feature
    // 100 gives 20 by 80.
    const NoiseField<double> noise(DoublePoint(0.2 * feature, 0.8 * feature), 0.6, settings.seed, pixelScale,
                                   settings.seamless, tile, false);
    const double opacity = settings.streakOpacity / 100.0;

    // target and front are pointed straight at image samples, while streak works in its own
    // storage because its alpha is changed and the layer must stay as it is for other cells.
    Pixel<T> target(cell.format);
    Pixel<T> front(layer->format);
    Pixel<T> streak(layer->format);
    const int32_t alpha = layer->format.AlphaIndex();
    const int32_t samples = layer->format.samplesPerPixel;
    for (int32_t y = walk.top; y < walk.bottom; ++y) {
        if (abort.IsAborted())
            throw RenderAbortException();
        sink.SetProgress(0.85 + 0.15 * (y - walk.top) / walk.Height());
        for (int32_t x = walk.left; x < walk.right; ++x) {
            target.data = cell.PixelAddress(x, y);
            if (streakPart.ContainsPoint(x, y)) {
                const T* s = streaks->PixelAddress(x, y);
                std::copy(s, s + samples, streak.storage);
                const double n = noise.ValueAtPixel(IntPoint(x, y));
                // Noise 0 keeps the plain opacity and -1 removes the streak. For 8-bit samples,
                // opacity 0.5, noise 0.2 and alpha 200 give 0.5 x 1.2 x 200 / 255, about 0.47.
                streak.storage[alpha] = UnitSample<T>(opacity * (1.0 + n) * s[alpha] / kMax);
                target.CompositeOver(streak, target);
            }
            // Must follow the streak, or streaks would tint the rust they run from.
            if (layerPart.ContainsPoint(x, y)) {
                front.data = layer->PixelAddress(x, y);
                target.CompositeOver(front, target);
            }
        }
    }
    sink.SetProgress(1.0);
}

template class RustRenderStageTask<unsigned char>;
template class RustRenderStageTask<unsigned short>;

} // namespace didora::rust
