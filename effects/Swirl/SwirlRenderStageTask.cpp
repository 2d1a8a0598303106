/*
 * Renders one cell in order: obtain the prepared layers that the cells share, smear the colour
 * layer along the flow into the cell, then merge the cell with the source. The merge and the final
 * progress come last on every path that does not throw.
 */
#include "effects/Swirl/SwirlRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/SmearAlongFlow.h"

namespace didora::swirl {

template <typename T>
void SwirlRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double scale = this->PixelScale();

    ProgressRange preparing(&sink, 0.0, 0.3);
    const std::shared_ptr<const PreparedSwirl<T>> prepared = this->Prepared().Get(
        [&](const typename PreparedCellTask<T, Settings, PreparedSwirl<T>>::Preparation::ParallelFor& parallelFor) {
            return MakePreparedSwirl<T>(settings, context, scale, abort, preparing, this->Prepared().Threads(),
                                        parallelFor);
        });
    // Without prepared layers the smear is skipped, and the cell still goes through the merge.
    if (prepared) {
        const Rect& R = context.scaledSelectionRect;
        const Rect area = Rect::Intersection(R, cell.Bounds());
        FlowVectorSource flow;
        // Without a selection mask every pixel is selected (null mask).
        const KWResult result = SmearAlongFlow<T>(flow, prepared->colorLayer, context.scaledMask, prepared->flow, cell,
                                                  area, SmearSteps(settings, context.referenceRect, scale),
                                                  settings.tile, R, &abort, &sink, 0.3, 1.0);
        // A failed or cancelled smear leaves here by exception, so a partly written cell is not
        // merged.
        ThrowOnRenderStatus(result);
    }
    MergeCellWithSource(context, cell);
    sink.SetProgress(1.0);
}

// The header declares these two as extern, so their code must be instantiated here.
template class SwirlRenderStageTask<unsigned char>;
template class SwirlRenderStageTask<unsigned short>;

} // namespace didora::swirl
