#pragma once
// The one pass of Backlight over a chunk: one task per cell, reading the
// source over the chunk itself.

#include "effects/Backlight/BacklightRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"

namespace didora {

template <typename T>
class BacklightRenderPipeline;

template <typename T>
class BacklightRenderStage
    : public CellRenderStage<T, BacklightRenderStage<T>, BacklightRenderPipeline<T>, BacklightRenderStageTask<T>> {
public:
    using BacklightRenderStage::CellRenderStage::CellRenderStage;
};

} // namespace didora
