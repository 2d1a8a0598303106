#include "effects/Extrude/ExtrudeRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "engines/SaturatedRect.h"
#include "image/core/Numeric.h"

namespace didora::extrude {

template <typename T>
boost::shared_ptr<const ExtrudePrepared<T>> PrepareRender(const RenderContext<T>& context, int threads,
                                                          AbortTester& abort, ProgressUpdateSink& progress)
{
    if (!context.parameters)
        return boost::shared_ptr<const ExtrudePrepared<T>>(new ExtrudePrepared<T>());
    return PrepareExtrude(context, Settings::Read(*context.parameters), threads, abort, progress);
}

template <typename T>
Rect PreparationSource(const Rect& scaledSelectionRect, const RenderContext<T>& context)
{
    if (!context.parameters)
        return Rect();
    return PreparationArea(Settings::Read(*context.parameters), scaledSelectionRect, context.referenceRect);
}

template <typename T>
Rect ExtrudeRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                          const RenderContext<T>* context)
{
    if (!context || !context->parameters)
        return chunk;
    const Settings s = Settings::Read(*context->parameters);
    Rect grown = InflatedSaturated(GrownByTaper(scaledSelectionRect, s.taper),
                                   CeilToInt(3.0 * SmoothingLength(s, context->referenceRect, 1.0)));
    grown = Moved(grown, ExtrusionOffset(ExtrusionVector(s, ExtrusionDistance(s, context->referenceRect, 1.0))));
    return Rect::United(Rect::United(scaledSelectionRect, chunk), grown);
}

template <typename T>
void ExtrudeRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    const auto prepared = PreparedValue<ExtrudePrepared<T>>(this->stage, context, [&] {
        ResolutionIndependence::DummyProgressUpdateSink quiet;
        return PrepareExtrude(context, settings, 1, this->Abort(), quiet);
    });
    RenderExtrudeCell(*prepared, context, this->Cell(), this->Abort(), this->Progress());
}

template boost::shared_ptr<const ExtrudePrepared<unsigned char>>
PrepareRender<unsigned char>(const RenderContext<unsigned char>&, int, AbortTester&, ProgressUpdateSink&);
template boost::shared_ptr<const ExtrudePrepared<unsigned short>>
PrepareRender<unsigned short>(const RenderContext<unsigned short>&, int, AbortTester&, ProgressUpdateSink&);
template Rect PreparationSource<unsigned char>(const Rect&, const RenderContext<unsigned char>&);
template Rect PreparationSource<unsigned short>(const Rect&, const RenderContext<unsigned short>&);
template class ExtrudeRenderStageTask<unsigned char>;
template class ExtrudeRenderStageTask<unsigned short>;

} // namespace didora::extrude
