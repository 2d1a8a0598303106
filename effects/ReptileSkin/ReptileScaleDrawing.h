#pragma once
// The drawing of the scales into one cell: the lattice walk, the height and
// coverage of every scale over its footprint (pass 1), the decision whether
// it is drawn, and its colour, light and blend into the cell (pass 2).
//
// Scales are painted one after another, column by column from the right,
// in each column the odd rows and then the even rows from the top, so where
// snake scales overlap the one visited later lies on top.
//
// Work: a scale's coverage is positive only within its coverage reach of its
// lattice point (warped by at most the warp's amplitude). Pass 1 measures
// only there (and, for the cell, one pixel around it, where pass 2 takes its
// gradients), pass 2 blends only there. Where that reach is not inside the
// scale's footprint (extreme settings), pass 1 writes the whole footprint
// over the cell instead, so every value pass 2 reads is the one the whole
// footprint gives.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/ReptileSkin/ReptileScaleGrid.h"
#include "effects/ReptileSkin/ReptileSkinLayout.h"
#include "effects/ReptileSkin/ReptileSkinParameters.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"

namespace didora {
class AbortTester;
class ProgressUpdateSink;
} // namespace didora

namespace didora::reptileskin {

/// Draws every scale that reaches `cell` (a view of the context's output,
/// already holding the source pixels) from the render's `layout`. Progress
/// 0..1 per lattice column to `progress`. Throws RenderAbortException when
/// cancelled (asked before every column and every scale), std::bad_alloc
/// when a working image cannot be had or the lattice holds more than 2^26
/// scales for the cell.
template <typename T>
void DrawScales(const Settings& settings, const RenderContext<T>& context, double pixelScale,
                const ReptileSkinLayout& layout, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress);

extern template void DrawScales<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double,
                                               const ReptileSkinLayout&, Image<unsigned char>&, AbortTester&,
                                               ProgressUpdateSink&);
extern template void DrawScales<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double,
                                                const ReptileSkinLayout&, Image<unsigned short>&, AbortTester&,
                                                ProgressUpdateSink&);

} // namespace didora::reptileskin
