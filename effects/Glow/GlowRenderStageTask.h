#pragma once
// One cell of a Glow render: draws the glow of its cell (DrawGlowCell) from
// what the render prepared once (GlowPreparer, GlowRender.h).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: each task runs on one worker thread, writes only its own cell and
// shares the preparation read-only.

#include "effects/Glow/GlowParameters.h"
#include "effects/Glow/GlowRender.h"
#include "effects/framework/PreparedRenderPipeline.h"

namespace didora::glow {

template <typename T>
class GlowRenderStageTask : public PreparedRenderCellTask<T, Settings, GlowPreparer> {
public:
    using GlowRenderStageTask::PreparedRenderCellTask::PreparedRenderCellTask;

protected:
    /// Throws RenderAbortException when cancelled, std::bad_alloc when memory
    /// runs out (a task without a stage prepares its own render).
    void Render(const Settings& settings) override;
};

extern template class GlowRenderStageTask<unsigned char>;
extern template class GlowRenderStageTask<unsigned short>;

} // namespace didora::glow
