#include "effects/Glass/GlassRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/ParallelFor.h"

namespace didora::glass {

template <typename T>
GlassSetupReflectionMapRenderStageTask<T>::GlassSetupReflectionMapRenderStageTask(
    RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<GlassRenderState<T>> renderState,
    ReflectionMapCache* cache)
    : TileRenderStageTask<T>(stage, context, nullptr), state(std::move(renderState)), maps(cache)
{
}

template <typename T>
void GlassSetupReflectionMapRenderStageTask<T>::Run()
{
    if (!this->context || !this->context->parameters || !this->context->output || !state || state->Get(this->context))
        return;
    const RenderContext<T>& c = *this->context;
    // The stage's only task: the pool's other threads help (ParallelFor).
    state->Set(this->context, PrepareGlass<T>(Settings::Read(*c.parameters), c, maps, TaskAbortTester(c),
                                              TaskProgressSink(*this), AvailableThreads()));
}

template <typename T>
Rect GlassRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                        const RenderContext<T>* context)
{
    (void)scaledSelectionRect;
    (void)context;
    return chunk.Inflated(100000);
}

template <typename T>
void GlassRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    if (cell.Bounds().IsEmpty() || !context.source)
        return;
    ProgressUpdateSink& progress = this->Progress();

    boost::shared_ptr<const GlassPreparation<T>> render = prepared;
    double from = 0.0;
    if (!render) {
        ProgressRange preparing(&progress, 0.0, 0.4);
        render = PrepareGlass<T>(settings, context, maps, this->Abort(), preparing);
        from = 0.4;
    }

    // Every pixel of the cell starts as the source pixel.
    cell.CopyRectFrom(*context.source, context.source->Bounds());

    GlassShader<T> shader = render->shader;
    shader.source = context.source.get();
    shader.output = &cell;
    shader.shadows = render->shadows.get();
    ProgressRange shading(&progress, from, 1.0);
    shader.ShadeTile(cell.Bounds(), this->Abort(), &shading);
}

template class GlassSetupReflectionMapRenderStageTask<unsigned char>;
template class GlassSetupReflectionMapRenderStageTask<unsigned short>;
template class GlassRenderStageTask<unsigned char>;
template class GlassRenderStageTask<unsigned short>;

} // namespace didora::glass
