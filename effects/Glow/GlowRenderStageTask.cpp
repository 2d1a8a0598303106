/*
 * Obtains the preparation shared by the render's tasks and then draws this task's own cell from
 * it, giving the two steps 80 and 20 percent of the progress.
 */
#include "effects/Glow/GlowRenderStageTask.h"

namespace didora::glow {

template <typename T>
void GlowRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderPreferences preferences = PreferencesOfStage(this->stage);
    ProgressRange preparing(&this->Progress(), 0.0, 0.8);
    const auto prepared = this->Prepared().Get([&](const auto&) {
        return PrepareGlow(settings, this->Context(), preferences, this->Prepared().Threads(), this->Abort(),
                           preparing);
    });
    ProgressRange drawing(&this->Progress(), 0.8, 1.0);
    DrawGlowCell(*prepared, this->Cell(), this->Abort(), drawing);
}

// Declared extern in the header, so they must be defined here.
template class GlowRenderStageTask<unsigned char>;
template class GlowRenderStageTask<unsigned short>;

} // namespace didora::glow
