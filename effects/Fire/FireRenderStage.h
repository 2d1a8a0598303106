#pragma once
// The one pass of Fire over a chunk: one task per cell, all tasks of one
// render sharing one preparation (the edge analysis of the whole selection,
// the noise fields and the colour table), made by the first task of the
// render's first chunk while the others help, and only read after it. Every
// task reads the source under its own cell only.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Fire/FireRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::fire {

/// The flames rise from the shape and cover part of the picture: cells
/// for uneven work.
template <typename T>
using FireRenderStage =
    PreparedCellRenderStage<T, FireRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

} // namespace didora::fire
