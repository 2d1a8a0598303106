/*
 * Renders one cell in a fixed order: obtain the shared layout, copy the source into the cell, then
 * draw the scales over that copy. Layout and drawing receive the same settings, context and pixel
 * scale, so both describe one lattice.
 */
#include "effects/ReptileSkin/ReptileSkinRenderStageTask.h"

#include "effects/ReptileSkin/ReptileScaleDrawing.h"
#include "effects/framework/EffectTaskHelpers.h"

namespace didora::reptileskin {

template <typename T>
Rect ReptileSkinRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                              const RenderContext<T>* context)
{
    // Without a context or its parameters there are no settings to derive a reach from, so the
    // chunk is returned ungrown.
    if (!context || !context->parameters)
        return chunk;
    const Settings settings = Settings::Read(*context->parameters);
    return DrawingInputRect(chunk, scaledSelectionRect, settings, context->referenceRect, TaskPixelScale(*context));
}

template <typename T>
void ReptileSkinRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double pixelScale = this->PixelScale();

    const std::shared_ptr<const ReptileSkinLayout> layout =
        this->Prepared().Get([&](const typename ReptileSkinRenderStageTask::Preparation::ParallelFor& parallelFor) {
            const Rect frame = context.scaledFilterRect.AtOrigin();
            const Rect area =
                LayoutRect(settings, context.scaledSelectionRect, context.referenceRect, pixelScale, frame);
            const ReptileScaleGrid grid =
                GridFor(settings, context.referenceRect, context.scaledSelectionRect, pixelScale);
            // The tile size comes from the unscaled selection, while the area and the grid use the
            // scaled one.
            const IntPoint tile(context.selectionRect.Width(), context.selectionRect.Height());
            ProgressRange range(&sink, 0.0, 1.0 / 3.0);
            return MakeLayout(settings, grid, area, pixelScale, tile, abort, range, parallelFor);
        });

    // The copy has to precede the drawing, which blends into what the cell already holds; without
    // a source the cell keeps its contents.
    if (context.source)
        cell.CopyRectFrom(*context.source, context.source->Bounds());
    ProgressRange range(&sink, 1.0 / 3.0, 1.0);
    DrawScales<T>(settings, context, pixelScale, *layout, cell, abort, range);
}

template class ReptileSkinRenderStageTask<unsigned char>;
template class ReptileSkinRenderStageTask<unsigned short>;

} // namespace didora::reptileskin
