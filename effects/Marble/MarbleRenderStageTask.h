#pragma once
// One cell of a Marble render: the style pass of 'MMmo' (Veiny, Layered or
// Fractured; no pass for any other value), then the grain pass, then the
// merge with the source through the selection (or the layer's transparency
// as the shape).
//
// Prepare once: the fields, the band profile and the crack opacity are made
// by the first task of the render's first chunk (the chunk's other tasks
// help with its per-pixel passes and wait); every later task and chunk of
// the render only reads them (MarbleRenderStage).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the colour
// conversion.

#include "effects/Marble/MarbleParameters.h"
#include "effects/Marble/MarbleRenderState.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::marble {

template <typename T>
class MarbleRenderStageTask : public PreparedCellTask<T, Settings, MarblePrepared<T>> {
public:
    using MarbleRenderStageTask::PreparedCellTask::PreparedCellTask;

protected:
    /// Renders the cell (see the top of this file); progress 0..0.2 while the
    /// render's data is made, 0.2..0.7 the style pass, 0.7..1 the grain.
    /// Throws RenderAbortException when cancelled, std::bad_alloc when memory
    /// runs out.
    void Render(const Settings& settings) override;
};

extern template class MarbleRenderStageTask<unsigned char>;
extern template class MarbleRenderStageTask<unsigned short>;

} // namespace didora::marble
