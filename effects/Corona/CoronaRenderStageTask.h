#pragma once
// One cell of a Corona render: composites (centre renderer) or copies (edge
// renderer) the light of its cell from what the render prepared once
// (CoronaPreparer, CoronaRender.h).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: each task runs on one worker thread, writes only its own cell and
// shares the preparation read-only.

#include "effects/Corona/CoronaParameters.h"
#include "effects/Corona/CoronaRender.h"
#include "effects/framework/PreparedRenderPipeline.h"

namespace didora::corona {

template <typename T>
class CoronaRenderStageTask : public PreparedRenderCellTask<T, Settings, CoronaPreparer> {
public:
    using CoronaRenderStageTask::PreparedRenderCellTask::PreparedRenderCellTask;

protected:
    /// Throws RenderAbortException when cancelled, std::bad_alloc when memory
    /// runs out (a task without a stage prepares its own render, which may
    /// also throw RenderException).
    void Render(const Settings& settings) override;
};

extern template class CoronaRenderStageTask<unsigned char>;
extern template class CoronaRenderStageTask<unsigned short>;

} // namespace didora::corona
