#include "effects/Fire/FireRenderStageTask.h"

#include "effects/Fire/FireRenderStage.h"
#include "effects/framework/EffectTaskHelpers.h"

namespace didora {

template <typename T>
void FirePrepareTask<T>::Run()
{
    if (!this->context || !prepared || prepared->Get())
        return;
    const RenderContext<T>& c = *this->context;
    // The chunk image has the job's pixel format.
    const PixelFormat format = c.output ? c.output->format : PixelFormat(ColorModelRGB, 3, true);
    prepared->Set(PrepareFire<T>(c, format, TaskAbortTester(c), TaskProgressSink(*this)));
}

template <typename T>
void FireRenderStageTask<T>::Run()
{
    if (!this->context || !this->tile)
        return;
    const RenderContext<T>& c = *this->context;
    AbortTester& abort = TaskAbortTester(c);
    ProgressUpdateSink& sink = TaskProgressSink(*this);

    boost::shared_ptr<const FirePreparation<T>> prepared;
    if (auto* stage = dynamic_cast<FireRenderStage<T>*>(this->stage))
        prepared = stage->prepared ? stage->prepared->Get() : nullptr;
    const bool own = !prepared;
    if (own) {
        ProgressRange preparing(&sink, 0.0, 0.3);
        prepared = PrepareFire<T>(c, this->tile->format, abort, preparing);
    }
    ProgressRange drawing(&sink, own ? 0.3 : 0.0, 1.0);
    DrawFireCell<T>(*prepared, c, *this->tile, abort, drawing);
}

template class FirePrepareTask<unsigned char>;
template class FirePrepareTask<unsigned short>;
template class FireRenderStageTask<unsigned char>;
template class FireRenderStageTask<unsigned short>;

} // namespace didora
