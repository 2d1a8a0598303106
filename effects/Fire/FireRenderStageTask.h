#pragma once
// One cell of a Fire render: the flames of the cell (DrawFireCell), drawn
// from the render's FirePreparation (PrepareFire), which the first task of
// the render makes and every other task only reads (FireRenderStage). A task
// made without its stage (as tests do) prepares for itself, with the same
// result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread; cell tasks write only their
// own cell and share the preparation read-only.

#include "effects/Fire/FireFlames.h"
#include "effects/Fire/FireParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::fire {

template <typename T>
class FireRenderStageTask : public PreparedCellTask<T, Settings, FirePreparation<T>> {
public:
    using FireRenderStageTask::PreparedCellTask::PreparedCellTask;

protected:
    /// Draws the flames of the cell from the render's preparation (progress
    /// 0..0.3 while it is made, 0.3..1 the flames). Throws
    /// RenderAbortException when cancelled, std::bad_alloc when out of
    /// memory.
    void Render(const Settings& settings) override;
};

extern template class FireRenderStageTask<unsigned char>;
extern template class FireRenderStageTask<unsigned short>;

} // namespace didora::fire
