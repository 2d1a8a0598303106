/*
 * Draws one strip of an Icicles render in two phases. It first obtains the shared record through
 * Prepared().Get, whose callback fills a new one with PrepareIcicles, and then paints the task's
 * cell from that record and the source. A null source ends Render before either phase.
 */
#include "effects/Icicles/IciclesRenderStageTask.h"

#include "effects/Icicles/IciclesKernels.h"
#include "image/core/ParallelFor.h"
#include "image/core/ProgressUpdateSink.h"

#include <memory>

namespace didora::icicles {

template <typename T>
Rect IciclesRenderStageTask<T>::PreparationInputRect(const RenderContext<T>* context)
{
    return context ? IciclesSourceRect(*context) : Rect();
}

template <typename T>
void IciclesRenderStageTask<T>::Render(const Settings& settings)
{
    (void)settings; // the record reads its own
    const RenderContext<T>& context = this->Context();
    if (!context.source)
        return;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& progress = this->Progress();
    const auto prepared = this->Prepared().Get([&](const auto& parallelFor) {
        (void)parallelFor; // the blur runs on the waiting tasks through the helper pool
        auto d = std::make_shared<IciclesPrepared<T>>();
        ProgressRange preparing(&progress, 0.0, 0.5);
        PrepareIcicles(*d, context, abort, preparing);
        return std::shared_ptr<const IciclesPrepared<T>>(std::move(d));
    });
    // The strip's share starts at 0.5 even in a task that found the record already made, so such a
    // task's progress skips the first half.
    ProgressRange strip(&progress, 0.5, 1.0);
    RenderIciclesStrip(*prepared, *context.source, this->Cell(), abort, strip, AvailableThreads());
}

template class IciclesRenderStageTask<unsigned char>;
template class IciclesRenderStageTask<unsigned short>;

} // namespace didora::icicles
