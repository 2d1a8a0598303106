#pragma once
// One cell of a Glow render. The first task of the render prepares what
// every cell reads (PrepareGlow: the glow field, the colour table, the noise
// fields), helped by the others; every task then draws its own cell
// (DrawGlowCell).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: each task runs on one worker thread, writes only its own cell and
// shares the preparation read-only.

#include "effects/Glow/GlowParameters.h"
#include "effects/Glow/GlowRender.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/RenderPreferences.h"

namespace didora::glow {

template <typename T>
class GlowRenderStageTask : public PreparedCellTask<T, Settings, GlowPrepared<T>> {
public:
    using GlowRenderStageTask::PreparedCellTask::PreparedCellTask;

protected:
    /// Throws RenderAbortException when cancelled, std::bad_alloc when memory
    /// runs out.
    void Render(const Settings& settings) override;
};

/// One task per cell sharing the render's preparation, and the preferences
/// read when the render starts.
template <typename T>
class GlowRenderStage : public PreparedCellRenderStage<T, GlowRenderStageTask, PreparationScope::Render>,
                        public RenderPreferencesHolder {
public:
    using GlowRenderStage::PreparedCellRenderStage::PreparedCellRenderStage;
};

extern template class GlowRenderStageTask<unsigned char>;
extern template class GlowRenderStageTask<unsigned short>;

} // namespace didora::glow
