#include "effects/Drip/DripRenderStageTask.h"

#include "effects/Drip/DripMelt.h"
#include "effects/Drip/DripRenderStage.h"
#include "effects/Drip/DripRenderer.h"
#include "effects/framework/EffectTaskHelpers.h"

#include <algorithm>

namespace didora::drip {

template <typename T>
bool DripRenderStage<T>::Preparing(const RenderContext<T>* context) const
{
    const boost::shared_ptr<DripPrepared<T>> d = Prepared(context);
    return !d || !d->complete;
}

template <typename T>
void DripRenderStage<T>::CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                                     RenderContext<T>* context)
{
    tasks.clear();
    if (!context || !context->parameters)
        return;
    const boost::shared_ptr<DripPrepared<T>> d = Prepared(context);
    switch (phase) {
    case DripPhase::SetUp:
        if (!d && context->source)
            tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(new DripPrepareTask<T>(this, context)));
        break;
    case DripPhase::Melt:
        if (d && !d->complete && d->melting && context->source) {
            for (const Rect& band : d->workRect.SplitIntoRows(std::max(1, threadCount))) {
                if (!band.IsEmpty())
                    tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(new DripMeltTask<T>(this, context, band)));
            }
        }
        break;
    case DripPhase::Drips:
        if (d && !d->complete)
            tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(new DripPrepareTask<T>(this, context)));
        break;
    case DripPhase::Cells:
        CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
            return boost::shared_ptr<RenderStageTask<T>>(new DripRenderStageTask<T>(this, context, view));
        });
        break;
    }
}

template <typename T>
void DripRenderStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                                      const IntPoint& frameSize, Rect& result)
{
    (void)scaledSelectionRect;
    (void)frameSize;
    if (!context)
        return;
    switch (phase) {
    case DripPhase::SetUp:
        if (!Prepared(context))
            result = DripWorkRect(*context);
        break;
    case DripPhase::Melt: {
        const boost::shared_ptr<DripPrepared<T>> d = Prepared(context);
        if (d && !d->complete && d->melting)
            result = d->workRect;
        break;
    }
    case DripPhase::Drips:
        break;
    case DripPhase::Cells:
        result = chunk;
        break;
    }
}

template <typename T>
double DripRenderStage<T>::Weight(RenderContext<T>* context)
{
    switch (phase) {
    case DripPhase::SetUp:
        return Preparing(context) ? 0.1 : 0.0;
    case DripPhase::Melt:
    case DripPhase::Drips:
        return Preparing(context) ? 1.0 : 0.0;
    case DripPhase::Cells:
        break;
    }
    return 1.0;
}

template <typename T>
DripPrepareTask<T>::DripPrepareTask(DripRenderStage<T>* owner, RenderContext<T>* renderContext)
    : TileRenderStageTask<T>(owner, renderContext, boost::shared_ptr<Image<T>>())
{
}

template <typename T>
void DripPrepareTask<T>::Run()
{
    auto* stage = static_cast<DripRenderStage<T>*>(this->stage);
    if (!stage || !this->context || !this->context->parameters || !stage->state)
        return;
    const RenderContext<T>& context = *this->context;
    AbortTester& abort = TaskAbortTester(context);
    ProgressUpdateSink& sink = TaskProgressSink(*this);
    if (stage->phase == DripPhase::SetUp) {
        if (!context.source)
            return;
        const boost::shared_ptr<DripPrepared<T>> d(new DripPrepared<T>());
        PrepareDrip(*d, context, abort, sink);
        stage->state->Set(&context, d);
        return;
    }
    const boost::shared_ptr<DripPrepared<T>> d = stage->Prepared(&context);
    if (!d || d->complete)
        return;
    d->components.reset();
    d->meltNoise.reset();
    DripPass(*d, abort, sink);
    d->complete = true;
}

template <typename T>
DripMeltTask<T>::DripMeltTask(DripRenderStage<T>* owner, RenderContext<T>* renderContext, const Rect& rows)
    : TileRenderStageTask<T>(owner, renderContext, boost::shared_ptr<Image<T>>()), band(rows)
{
}

template <typename T>
void DripMeltTask<T>::Run()
{
    auto* stage = static_cast<DripRenderStage<T>*>(this->stage);
    if (!stage || !this->context || !this->context->source)
        return;
    const boost::shared_ptr<DripPrepared<T>> d = stage->Prepared(this->context);
    if (!d || d->complete || !d->melting)
        return;
    MeltRows(*d, *this->context->source, band, TaskAbortTester(*this->context), TaskProgressSink(*this));
}

template <typename T>
DripRenderStageTask<T>::DripRenderStageTask(DripRenderStage<T>* owner, RenderContext<T>* renderContext,
                                            boost::shared_ptr<Image<T>> cellView)
    : TileRenderStageTask<T>(owner, renderContext, std::move(cellView))
{
}

template <typename T>
void DripRenderStageTask<T>::Run()
{
    auto* stage = static_cast<DripRenderStage<T>*>(this->stage);
    if (!stage || !this->context || !this->context->source || !this->tile)
        return;
    const boost::shared_ptr<DripPrepared<T>> d = stage->Prepared(this->context);
    if (!d || !d->complete)
        return;
    ComposeDripCell(*d, *this->context->source, *this->tile, TaskAbortTester(*this->context),
                    TaskProgressSink(*this));
}

template class DripRenderStage<unsigned char>;
template class DripRenderStage<unsigned short>;
template class DripPrepareTask<unsigned char>;
template class DripPrepareTask<unsigned short>;
template class DripMeltTask<unsigned char>;
template class DripMeltTask<unsigned short>;
template class DripRenderStageTask<unsigned char>;
template class DripRenderStageTask<unsigned short>;

} // namespace didora::drip
