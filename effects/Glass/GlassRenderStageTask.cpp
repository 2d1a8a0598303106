/*
 * Renders one cell in a fixed order: obtain the shared preparation, copy the source into the cell,
 * then shade over those pixels with a private copy of the prepared shader record. Progress is
 * split at 0.4 between preparing and shading. An empty cell or a missing source returns before any
 * of this.
 */
#include "effects/Glass/GlassRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/ParallelFor.h"

namespace didora::glass {

template <typename T>
Rect GlassRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                        const RenderContext<T>* context)
{
    (void)scaledSelectionRect;
    (void)context;
    return chunk.Inflated(100000);
}

template <typename T>
void GlassRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    if (cell.Bounds().IsEmpty() || !context.source)
        return;
    ProgressUpdateSink& progress = this->Progress();

    const auto render = this->Prepared().Get([&](const auto& parallelFor) {
        (void)parallelFor; // the waiting tasks help through the helper pool
        ProgressRange preparing(&progress, 0.0, 0.4);
        return SharedFromBoost(
            PrepareGlass<T>(settings, context, this->KeptCache(), this->Abort(), preparing, AvailableThreads()));
    });

    // Every pixel of the cell starts as the source pixel.
    cell.CopyRectFrom(*context.source, context.source->Bounds());

    // Copied because the preparation is shared and const: the three per-cell fields are set on the
    // copy, while its other pointers still refer into render, which must outlive ShadeTile.
    GlassShader<T> shader = render->shader;
    shader.source = context.source.get();
    shader.output = &cell;
    shader.shadows = render->shadows.get();
    ProgressRange shading(&progress, 0.4, 1.0);
    shader.ShadeTile(cell.Bounds(), this->Abort(), &shading);
}

template class GlassRenderStageTask<unsigned char>;
template class GlassRenderStageTask<unsigned short>;

} // namespace didora::glass
