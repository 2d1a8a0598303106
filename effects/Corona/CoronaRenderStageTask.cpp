/*
 * Draws one cell from a preparation that the tasks of a render share. Whichever task asks for it
 * first runs PrepareCorona, and the composited or copied pixels then go to its own cell.
 */
#include "effects/Corona/CoronaRenderStageTask.h"

namespace didora::corona {

template <typename T>
Rect CoronaRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                         const RenderContext<T>* context)
{
    (void)scaledSelectionRect;
    // Without parameters the renderer is unknown, so just the chunk is asked for.
    if (!context || !context->parameters)
        return chunk;
    const Settings s = Settings::Read(*context->parameters);
    return s.fromSelection ? Rect::United(chunk, CoronaRenderArea(s, *context)) : chunk;
}

template <typename T>
void CoronaRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderPreferences preferences = PreferencesOfStage(this->stage);
    // Preparing takes the first nine tenths of the task's progress, drawing the rest.
    ProgressRange preparing(&this->Progress(), 0.0, 0.9);
    const auto prepared = this->Prepared().Get([&](const auto&) {
        return PrepareCorona(settings, this->Context(), preferences, this->Prepared().Threads(), this->Abort(),
                             preparing);
    });
    ProgressRange drawing(&this->Progress(), 0.9, 1.0);
    DrawCoronaCell(*prepared, this->Cell(), this->Abort(), drawing);
}

template class CoronaRenderStageTask<unsigned char>;
template class CoronaRenderStageTask<unsigned short>;

} // namespace didora::corona
