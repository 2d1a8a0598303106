#include "effects/Drip/DripRenderStageTask.h"

#include "effects/Drip/DripMelt.h"
#include "effects/Drip/DripRenderer.h"
#include "image/core/ProgressUpdateSink.h"

#include <memory>
#include <vector>

namespace didora::drip {

template <typename T>
Rect DripRenderStageTask<T>::PreparationInputRect(const RenderContext<T>* context)
{
    return context ? DripWorkRect(*context) : Rect();
}

template <typename T>
void DripRenderStageTask<T>::Render(const Settings& settings)
{
    (void)settings; // the record reads its own
    const RenderContext<T>& context = this->Context();
    if (!context.source)
        return;
    const Image<T>& source = *context.source;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& progress = this->Progress();
    const auto prepared = this->Prepared().Get([&](const auto& parallelFor) {
        auto d = std::make_shared<DripPrepared<T>>();
        ProgressRange setUp(&progress, 0.0, 0.1);
        PrepareDrip(*d, context, abort, setUp);
        if (d->complete)
            return std::shared_ptr<const DripPrepared<T>>(std::move(d));
        if (d->melting) {
            // Bands of rows are independent: the render's other tasks melt
            // bands beside this one. The shapes may fill some rows and leave
            // others empty, so there are several bands per thread: a thread
            // done with light bands takes further ones.
            const std::vector<Rect> bands = d->workRect.SplitIntoRows(4 * this->Prepared().Threads());
            parallelFor(static_cast<int>(bands.size()), [&](int i) {
                ProgressRange quiet; // no parent: bands on several threads report nothing
                if (!bands[i].IsEmpty())
                    MeltRows(*d, source, bands[i], abort, quiet);
            });
        }
        progress.SetProgress(0.5);
        d->components.reset();
        d->meltNoise.reset();
        ProgressRange drips(&progress, 0.5, 0.9);
        DripPass(*d, abort, drips);
        // The cells read the work image, and the mask only to clear what the
        // melt moved out of a source with alpha.
        d->workingMask.reset();
        if (d->layerTransparency || !d->melting || !d->sourceHasAlpha)
            d->mask.reset();
        d->complete = true;
        return std::shared_ptr<const DripPrepared<T>>(std::move(d));
    });
    ProgressRange composing(&progress, 0.9, 1.0);
    ComposeDripCell(*prepared, source, this->Cell(), abort, composing);
}

template class DripRenderStageTask<unsigned char>;
template class DripRenderStageTask<unsigned short>;

} // namespace didora::drip
