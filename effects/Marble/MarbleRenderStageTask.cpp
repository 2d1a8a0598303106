/*
 * Paints one cell in a fixed order: fetch the shared preparation, draw the style, add the grain,
 * merge with the source. The order matters because the grain reads back the colours the style
 * wrote, and the merge takes the finished cell.
 */
#include "effects/Marble/MarbleRenderStageTask.h"

#include "effects/Marble/MarbleStyles.h"
#include "effects/framework/EffectTaskHelpers.h"

namespace didora::marble {

template <typename T>
void MarbleRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double scale = this->PixelScale();

    const std::shared_ptr<const MarblePrepared<T>> prepared =
        this->Prepared().Get([&](const typename MarbleRenderStageTask::Preparation::ParallelFor& parallelFor) {
            return std::shared_ptr<const MarblePrepared<T>>(
                PrepareMarble<T>(settings, context, scale, abort, sink, 0.0, 0.2, parallelFor));
        });

    // The passes get only the part of the cell inside the selection; if there is none they return
    // at once.
    const Rect walk = Rect::Intersection(context.scaledSelectionRect, cell.Bounds());
    const PassProgress style{sink, 0.2, 0.7};
    switch (settings.style) {
    case kStyleVeiny:
        RenderVeiny(*prepared, settings, cell, walk, abort, style);
        break;
    case kStyleLayered:
        RenderLayered(*prepared, settings, cell, walk, abort, style);
        break;
    case kStyleFractured:
        RenderFractured(*prepared, settings, cell, walk, abort, style);
        break;
    default:
        // An unknown style leaves the cell as it was, but the grain and the merge still run.
        break;
    }
    AddGrain(*prepared, settings, cell, walk, abort, PassProgress{sink, 0.7, 1.0});
    MergeCellWithSource(context, cell);
    sink.SetProgress(1.0);
}

template class MarbleRenderStageTask<unsigned char>;
template class MarbleRenderStageTask<unsigned short>;

} // namespace didora::marble
