/*
 * Supplies the source rectangle a chunk needs and draws one cell from the edge map that the
 * render's cells share.
 */
#include "effects/Squint/SquintRenderStageTask.h"

namespace didora::squint {

template <typename T>
Rect SquintRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                         const RenderContext<T>* context)
{
    // Settings cannot be read without a map, so the chunk stays ungrown.
    if (!context || !context->parameters)
        return chunk;
    return SquintSourceRect(Settings::Read(*context->parameters), chunk, scaledSelectionRect, *context);
}

template <typename T>
void SquintRenderStageTask<T>::Render(const Settings& settings)
{
    const auto map = this->Prepared().Get([&](const auto&) {
        return PrepareSquintEdgeMap(settings, this->Context(), this->Prepared().Threads(), this->Abort(),
                                    this->Progress());
    });
    DrawSquintCell(*map, this->Cell());
}

// The header declares these two extern, so they must be instantiated here to link.
template class SquintRenderStageTask<unsigned char>;
template class SquintRenderStageTask<unsigned short>;

} // namespace didora::squint
