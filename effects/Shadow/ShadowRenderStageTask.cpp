/*
 * Runs one cell of the shadow in two halves: obtaining the shared preparation, then drawing the
 * cell from it, each with half of the progress range.
 */
#include "effects/Shadow/ShadowRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"

namespace didora::shadow {

template <typename T>
void ShadowRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    ProgressRange making(&this->Progress(), 0.0, 0.5);
    const std::shared_ptr<const ShadowPrepared<T>> prepared =
        this->Prepared().Get([&](const typename ShadowRenderStageTask::Preparation::ParallelFor&) {
            // The loop helper passed to the lambda is left unused; PrepareShadow gets the thread
            // count instead.
            return PrepareShadow(context, settings, this->Prepared().Threads(), this->Abort(), making);
        });
    ProgressRange drawing(&this->Progress(), 0.5, 1.0);
    RenderShadowCell(*prepared, context, this->Cell(), this->Abort(), drawing);
}

template class ShadowRenderStageTask<unsigned char>;
template class ShadowRenderStageTask<unsigned short>;

} // namespace didora::shadow
