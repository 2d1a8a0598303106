#include "effects/Fire/FireRenderStageTask.h"

#include "effects/Fire/FireRenderStage.h"
#include "effects/framework/EffectTaskHelpers.h"

namespace didora::fire {

template <typename T>
void FirePrepareTask<T>::Run()
{
    if (!this->context || !this->context->parameters || !prepared || prepared->Get())
        return;
    const RenderContext<T>& c = *this->context;
    // The chunk image has the job's pixel format.
    const PixelFormat format = c.output ? c.output->format : PixelFormat(ColorModelRGB, 3, true);
    prepared->Set(PrepareFire<T>(Settings::Read(*c.parameters), c, format, TaskAbortTester(c), TaskProgressSink(*this)));
}

template <typename T>
void FireRenderStageTask<T>::Render(const Settings& settings)
{
    boost::shared_ptr<const FirePreparation<T>> prepared;
    if (auto* stage = dynamic_cast<FireRenderStage<T>*>(this->stage))
        prepared = stage->prepared ? stage->prepared->Get() : nullptr;
    const bool own = !prepared;
    if (own) {
        ProgressRange preparing(&this->Progress(), 0.0, 0.3);
        prepared = PrepareFire<T>(settings, this->Context(), this->Cell().format, this->Abort(), preparing);
    }
    ProgressRange drawing(&this->Progress(), own ? 0.3 : 0.0, 1.0);
    DrawFireCell<T>(*prepared, this->Context(), this->Cell(), this->Abort(), drawing);
}

template class FirePrepareTask<unsigned char>;
template class FirePrepareTask<unsigned short>;
template class FireRenderStageTask<unsigned char>;
template class FireRenderStageTask<unsigned short>;

} // namespace didora::fire
