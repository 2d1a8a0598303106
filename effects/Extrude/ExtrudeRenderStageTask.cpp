/*
 * Gives the framework the source area one chunk needs and draws one cell. Render first obtains the
 * preparation shared by the tasks, which may mean making it, and then draws from it, each step
 * filling half of the progress range.
 */
#include "effects/Extrude/ExtrudeRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "engines/SaturatedRect.h"
#include "image/core/Numeric.h"

namespace didora::extrude {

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
    // Apart from the chunk this is ExtrudeReach at scale 1, so the two calculations have to change
    // together.
    return Rect::United(Rect::United(scaledSelectionRect, chunk), grown);
}

template <typename T>
void ExtrudeRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    ProgressRange making(&this->Progress(), 0.0, 0.5);
    const std::shared_ptr<const ExtrudePrepared<T>> prepared =
        this->Prepared().Get([&](const typename ExtrudeRenderStageTask::Preparation::ParallelFor&) {
            return PrepareExtrude(context, settings, this->Prepared().Threads(), this->Abort(), making);
        });
    ProgressRange drawing(&this->Progress(), 0.5, 1.0);
    RenderExtrudeCell(*prepared, context, this->Cell(), this->Abort(), drawing);
}

// The template bodies live in this file, so both depths are instantiated here to match the
// header's extern declarations.
template class ExtrudeRenderStageTask<unsigned char>;
template class ExtrudeRenderStageTask<unsigned short>;

} // namespace didora::extrude
