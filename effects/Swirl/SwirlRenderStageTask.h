#pragma once
// One cell of a Swirl render: the colour layer smeared along the flow field
// (SmearAlongFlow) over the part of the cell inside the effect rectangle,
// then merged with the source through the selection, or with the layer's
// transparency as the shape, the source's alpha multiplied in.
//
// Prepare once: the flow field and the colour layer cover the whole effect
// rectangle and do not depend on the cell; the render makes them once, in its
// first chunk, the chunk's other tasks helping (PreparedCellRenderStage,
// PreparationScope::Render), and every cell only reads them. The effect
// rectangle's source is read by every chunk for that reason.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Swirl/SwirlLayers.h"
#include "effects/Swirl/SwirlParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::swirl {

template <typename T>
class SwirlRenderStageTask : public PreparedCellTask<T, Settings, PreparedSwirl<T>> {
public:
    using PreparedCellTask<T, Settings, PreparedSwirl<T>>::PreparedCellTask;

    /// The chunk and the effect rectangle grown by 1 (the image pattern's
    /// border and the colour layer's source).
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context)
    {
        (void)context;
        return Rect::United(chunk, scaledSelectionRect.Inflated(1));
    }

protected:
    /// Renders the cell (see the top of this header). Progress 0..0.3 while
    /// the layers are prepared, 0.3..1 the smear. Throws RenderAbortException
    /// when cancelled, std::bad_alloc when memory runs out.
    void Render(const Settings& settings) override;
};

extern template class SwirlRenderStageTask<unsigned char>;
extern template class SwirlRenderStageTask<unsigned short>;

} // namespace didora::swirl
