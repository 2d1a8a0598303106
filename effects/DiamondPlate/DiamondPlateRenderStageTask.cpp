/*
 * Runs one cell through its three steps: get the shared plate, shade the cell from it, and merge
 * the result with the source. The merge has to come last, since shading overwrites pixels with
 * opaque metal.
 */
#include "effects/DiamondPlate/DiamondPlateRenderStageTask.h"

#include "effects/DiamondPlate/DiamondPlateFilter.h"
#include "effects/framework/EffectTaskHelpers.h"

namespace didora::diamondplate {

namespace {

/// The reflection maps the pipeline keeps between renders; null for a task
/// run without its stage and pipeline.
template <typename T>
ReflectionMapCache* PipelineMaps(RenderStage<T>* stage)
{
    // A null stage passes through both casts as null, so the caller gets null instead of a
    // failure.
    auto* cells = dynamic_cast<DiamondPlateRenderStage<T>*>(stage);
    auto* pipeline = cells ? dynamic_cast<DiamondPlateRenderPipeline<T>*>(cells->pipeline) : nullptr;
    return pipeline ? &pipeline->maps : nullptr;
}

} // namespace

template <typename T>
void DiamondPlateRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& progress = this->Progress();

    const std::shared_ptr<const PreparedPlate> prepared =
        this->Prepared().Get([&](const typename DiamondPlateRenderStageTask::Preparation::ParallelFor& parallelFor) {
            return PreparePlate<T>(settings, context, PipelineMaps<T>(this->stage), abort, progress, parallelFor,
                                   this->Prepared().Threads());
        });
    ShadePlateCell<T>(*prepared, settings, context, cell, abort, progress);
    MergeCellWithSource(context, cell);
    // ShadePlateCell returns without reporting when the cell lies outside the plate, so completion
    // is set here.
    progress.SetProgress(1.0);
}

template class DiamondPlateRenderStageTask<unsigned char>;
template class DiamondPlateRenderStageTask<unsigned short>;

} // namespace didora::diamondplate
