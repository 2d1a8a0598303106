#include "effects/Shadow/ShadowRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"

namespace didora::shadow {

template <typename T>
void ShadowPrepareTask<T>::Run()
{
    if (!this->context || !this->context->parameters || !m_state || m_state->Get(this->context))
        return;
    const Settings settings = Settings::Read(*this->context->parameters);
    m_state->Set(this->context, PrepareShadow(*this->context, settings, m_threads, TaskAbortTester(*this->context),
                                              TaskProgressSink(*this)));
}

template <typename T>
void ShadowPrepareStage<T>::CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                                        RenderContext<T>* context)
{
    tasks.clear();
    if (context && m_state && !m_state->Get(context))
        tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(
            new ShadowPrepareTask<T>(this, context, m_state, std::max(1, threadCount))));
}

template <typename T>
void ShadowPrepareStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                                         const IntPoint& frameSize, Rect& result)
{
    (void)chunk;
    (void)frameSize;
    result = Rect();
    if (!context || !context->parameters || (m_state && m_state->Get(context)))
        return;
    const Settings settings = Settings::Read(*context->parameters);
    if (settings.reflect && !settings.geometry.dropShadow)
        result = scaledSelectionRect;
}

template <typename T>
double ShadowPrepareStage<T>::Weight(RenderContext<T>* context)
{
    return context && m_state && m_state->Get(context) ? 0.0 : 1.0;
}

template <typename T>
void ShadowRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    boost::shared_ptr<const ShadowPrepared<T>> prepared;
    const auto* stage = dynamic_cast<const ShadowRenderStage<T>*>(this->stage);
    if (stage && stage->state)
        prepared = stage->state->Get(&context);
    if (!prepared) {
        ResolutionIndependence::DummyProgressUpdateSink quiet;
        prepared = PrepareShadow(context, settings, 1, this->Abort(), quiet);
    }
    RenderShadowCell(*prepared, context, this->Cell(), this->Abort(), this->Progress());
}

template class ShadowPrepareTask<unsigned char>;
template class ShadowPrepareTask<unsigned short>;
template class ShadowPrepareStage<unsigned char>;
template class ShadowPrepareStage<unsigned short>;
template class ShadowRenderStageTask<unsigned char>;
template class ShadowRenderStageTask<unsigned short>;

} // namespace didora::shadow
