#pragma once
// One cell of a Star render. The first task of the render prepares what
// every cell reads (PrepareStar: the outline, the centre and the colour
// table); every task then composites the star over its own cell, which
// holds the source pixels (DrawStarCell).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: each task runs on one worker thread, writes only its own cell and
// shares the preparation read-only.

#include "effects/Star/StarParameters.h"
#include "effects/Star/StarRender.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/RenderPreferences.h"

namespace didora::star {

template <typename T>
class StarRenderStageTask : public PreparedCellTask<T, Settings, StarPrepared<T>> {
public:
    using StarRenderStageTask::PreparedCellTask::PreparedCellTask;

protected:
    /// Throws RenderAbortException when cancelled, std::bad_alloc when memory
    /// runs out.
    void Render(const Settings& settings) override;
};

/// One task per cell sharing the render's preparation, and the preferences
/// read when the render starts ("Output On New Layer" at 2 lets a final
/// render draw the star without the selection). The star covers part of the
/// picture: cells for uneven work, so that threads done with cells outside
/// it take further ones while others are still drawing it.
template <typename T>
class StarRenderStage
    : public PreparedCellRenderStage<T, StarRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>,
      public RenderPreferencesHolder {
public:
    using StarRenderStage::PreparedCellRenderStage::PreparedCellRenderStage;
};

extern template class StarRenderStageTask<unsigned char>;
extern template class StarRenderStageTask<unsigned short>;

} // namespace didora::star
