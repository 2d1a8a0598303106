/*
 * Renders one cell in two steps: it gets the render's shared preparation, building it through
 * PrepareFire if needed, then draws the cell's flames from it.
 */
#include "effects/Fire/FireRenderStageTask.h"

namespace didora::fire {

template <typename T>
void FireRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    // The chunk image has the job's pixel format.
    const PixelFormat format = context.output ? context.output->format : this->Cell().format;
    const auto prepared = this->Prepared().Get([&](const auto& parallelFor) {
        (void)parallelFor;
        ProgressRange preparing(&this->Progress(), 0.0, 0.3);
        return SharedFromBoost(PrepareFire<T>(settings, context, format, this->Abort(), preparing));
    });
    ProgressRange drawing(&this->Progress(), 0.3, 1.0);
    DrawFireCell<T>(*prepared, context, this->Cell(), this->Abort(), drawing);
}

// The header declares both instantiations extern, so they must be defined here for other users to
// link.
template class FireRenderStageTask<unsigned char>;
template class FireRenderStageTask<unsigned short>;

} // namespace didora::fire
