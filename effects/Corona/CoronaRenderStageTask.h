#pragma once
// One cell of a Corona render. The first task of the render prepares what
// every cell reads (PrepareCorona: the blurred fall-off of the centre
// renderer, or the finished pixels of the edge renderer), helped by the
// others; every task then composites or copies its own cell (DrawCoronaCell).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: each task runs on one worker thread, writes only its own cell and
// shares the preparation read-only.

#include "effects/Corona/CoronaParameters.h"
#include "effects/Corona/CoronaRender.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/RenderPreferences.h"

namespace didora::corona {

template <typename T>
class CoronaRenderStageTask : public PreparedCellTask<T, Settings, CoronaPrepared<T>> {
public:
    using CoronaRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// The chunk; radiating from the selection, the whole render area too
    /// (CoronaRenderArea): the render's preparation composites the light of
    /// every part of the selection into a copy of the source over it, in
    /// whichever chunk it runs.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    /// Throws RenderAbortException when cancelled, std::bad_alloc when memory
    /// runs out, RenderException when radiating from an empty selection.
    void Render(const Settings& settings) override;
};

/// One task per cell sharing the render's preparation, and the preferences
/// read when the render starts.
template <typename T>
class CoronaRenderStage : public PreparedCellRenderStage<T, CoronaRenderStageTask, PreparationScope::Render>,
                          public RenderPreferencesHolder {
public:
    using CoronaRenderStage::PreparedCellRenderStage::PreparedCellRenderStage;
};

extern template class CoronaRenderStageTask<unsigned char>;
extern template class CoronaRenderStageTask<unsigned short>;

} // namespace didora::corona
