#include "effects/Chrome/ChromeRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/ParallelFor.h"

namespace didora::chrome {

template <typename T>
SetupReflectionMapRenderStageTask<T>::SetupReflectionMapRenderStageTask(
    RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<ChromeRenderState<T>> renderState)
    : TileRenderStageTask<T>(stage, context, nullptr), state(std::move(renderState))
{
}

template <typename T>
void SetupReflectionMapRenderStageTask<T>::Run()
{
    if (!this->context || !this->context->parameters || !this->context->output || !state)
        return;
    const RenderContext<T>& c = *this->context;
    const Settings settings = Settings::Read(*c.parameters);
    ProgressUpdateSink& progress = TaskProgressSink(*this);
    // The stage's only task: the pool's other threads help (ParallelFor).
    const int threads = AvailableThreads();
    boost::shared_ptr<const ChromeRender<T>> render = state->render.Get(this->context);
    if (!render) {
        ProgressRange preparing(&progress, 0.0, 0.3);
        render = PrepareChromeRender<T>(settings, c, state->maps, TaskAbortTester(c), preparing, threads);
        state->render.Set(this->context, render);
    }
    ProgressRange fields(&progress, 0.3, 1.0);
    state->fields.Set(this->context, PrepareChromeFields<T>(render, settings, c, c.output->Bounds(), TaskAbortTester(c),
                                                            fields, threads));
}

template <typename T>
void ChromeRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    if (cell.Bounds().IsEmpty())
        return;
    ProgressUpdateSink& progress = this->Progress();

    boost::shared_ptr<const ChromeFields<T>> served = fields;
    double from = 0.0;
    if (!served || !cell.Bounds().IsInside(served->area)) {
        ProgressRange first(&progress, 0.0, 0.1);
        boost::shared_ptr<const ChromeRender<T>> render =
            PrepareChromeRender<T>(settings, context, nullptr, this->Abort(), first);
        ProgressRange second(&progress, 0.1, 0.5);
        served = PrepareChromeFields<T>(render, settings, context, cell.Bounds(), this->Abort(), second);
        from = 0.5;
    }

    // Every pixel of the cell starts as the source pixel.
    if (context.source)
        cell.CopyRectFrom(*context.source, context.source->Bounds());
    ProgressRange shading(&progress, from, 1.0);
    ShadeChromeCell<T>(*served, context, cell, this->Abort(), shading);
}

template class SetupReflectionMapRenderStageTask<unsigned char>;
template class SetupReflectionMapRenderStageTask<unsigned short>;
template class ChromeRenderStageTask<unsigned char>;
template class ChromeRenderStageTask<unsigned short>;

} // namespace didora::chrome
