#include "effects/Icicles/IciclesRenderStageTask.h"

#include "effects/Icicles/IciclesKernels.h"
#include "effects/Icicles/IciclesRenderStage.h"
#include "effects/framework/EffectTaskHelpers.h"

#include <algorithm>

namespace didora::icicles {

template <typename T>
void IciclesRenderStage<T>::CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                                        RenderContext<T>* context)
{
    tasks.clear();
    if (!context || !context->parameters)
        return;
    if (setUp) {
        if (!Prepared(context) && context->source)
            tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(new IciclesPrepareTask<T>(this, context)));
        return;
    }
    CreateOutputPartTasks(
        tasks, context, [&](const Rect& bounds) { return bounds.SplitIntoStrips(std::max(1, threadCount)); },
        [&](const boost::shared_ptr<Image<T>>& view) {
            return boost::shared_ptr<RenderStageTask<T>>(new IciclesRenderStageTask<T>(this, context, view));
        });
}

template <typename T>
void IciclesRenderStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect,
                                         RenderContext<T>* context, const IntPoint& frameSize, Rect& result)
{
    (void)scaledSelectionRect;
    (void)frameSize;
    if (!context)
        return;
    if (!setUp)
        result = chunk;
    else if (!Prepared(context))
        result = IciclesSourceRect(*context);
}

template <typename T>
double IciclesRenderStage<T>::Weight(RenderContext<T>* context)
{
    return setUp && Prepared(context) ? 0.0 : 1.0;
}

template <typename T>
IciclesPrepareTask<T>::IciclesPrepareTask(IciclesRenderStage<T>* owner, RenderContext<T>* renderContext)
    : TileRenderStageTask<T>(owner, renderContext, boost::shared_ptr<Image<T>>())
{
}

template <typename T>
void IciclesPrepareTask<T>::Run()
{
    auto* stage = static_cast<IciclesRenderStage<T>*>(this->stage);
    if (!stage || !stage->state || !this->context || !this->context->parameters || !this->context->source)
        return;
    const boost::shared_ptr<IciclesPrepared<T>> d(new IciclesPrepared<T>());
    PrepareIcicles(*d, *this->context, TaskAbortTester(*this->context), TaskProgressSink(*this));
    stage->state->Set(this->context, d);
}

template <typename T>
IciclesRenderStageTask<T>::IciclesRenderStageTask(IciclesRenderStage<T>* owner, RenderContext<T>* renderContext,
                                                  boost::shared_ptr<Image<T>> stripView)
    : TileRenderStageTask<T>(owner, renderContext, std::move(stripView))
{
}

template <typename T>
void IciclesRenderStageTask<T>::Run()
{
    auto* stage = static_cast<IciclesRenderStage<T>*>(this->stage);
    if (!stage || !this->context || !this->context->source || !this->tile)
        return;
    const boost::shared_ptr<IciclesPrepared<T>> d = stage->Prepared(this->context);
    if (!d)
        return;
    RenderIciclesStrip(*d, *this->context->source, *this->tile, TaskAbortTester(*this->context),
                       TaskProgressSink(*this));
}

template class IciclesRenderStage<unsigned char>;
template class IciclesRenderStage<unsigned short>;
template class IciclesPrepareTask<unsigned char>;
template class IciclesPrepareTask<unsigned short>;
template class IciclesRenderStageTask<unsigned char>;
template class IciclesRenderStageTask<unsigned short>;

} // namespace didora::icicles
