#include "effects/Shadow/ShadowRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"

namespace didora::shadow {

template <typename T>
boost::shared_ptr<const ShadowPrepared<T>> PrepareRender(const RenderContext<T>& context, int threads,
                                                         AbortTester& abort, ProgressUpdateSink& progress)
{
    if (!context.parameters)
        return boost::shared_ptr<const ShadowPrepared<T>>(new ShadowPrepared<T>());
    return PrepareShadow(context, Settings::Read(*context.parameters), threads, abort, progress);
}

template <typename T>
Rect PreparationSource(const Rect& scaledSelectionRect, const RenderContext<T>& context)
{
    if (!context.parameters)
        return Rect();
    const Settings settings = Settings::Read(*context.parameters);
    return settings.reflect && !settings.geometry.dropShadow ? scaledSelectionRect : Rect();
}

template <typename T>
void ShadowRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    const auto prepared = PreparedValue<ShadowPrepared<T>>(this->stage, context, [&] {
        ResolutionIndependence::DummyProgressUpdateSink quiet;
        return PrepareShadow(context, settings, 1, this->Abort(), quiet);
    });
    RenderShadowCell(*prepared, context, this->Cell(), this->Abort(), this->Progress());
}

template boost::shared_ptr<const ShadowPrepared<unsigned char>>
PrepareRender<unsigned char>(const RenderContext<unsigned char>&, int, AbortTester&, ProgressUpdateSink&);
template boost::shared_ptr<const ShadowPrepared<unsigned short>>
PrepareRender<unsigned short>(const RenderContext<unsigned short>&, int, AbortTester&, ProgressUpdateSink&);
template Rect PreparationSource<unsigned char>(const Rect&, const RenderContext<unsigned char>&);
template Rect PreparationSource<unsigned short>(const Rect&, const RenderContext<unsigned short>&);
template class ShadowRenderStageTask<unsigned char>;
template class ShadowRenderStageTask<unsigned short>;

} // namespace didora::shadow
