#pragma once
// One cell of a Brick Wall render: a height and colour pass over the cell
// (bricks from BrickField, rough rounded edges, pitted faces, mortar joints
// with a curved or flat profile, per-brick tint), then a lighting pass over
// the height field, then the merge with the source through the selection (or
// the shaping by the layer's transparency).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the colour
// conversion.
//
// Coordinates are output pixels unless stated; the render context's
// scaledSelectionRect is the output bounds (the job's area), selectionRect
// the same area in full-resolution pixels (the period of the fields),
// referenceRect the base of adaptive sizes and inverseScale the pixel scale s.
//
// Seams: every value depends only on absolute coordinates, the area and the
// parameters; the per-pixel generators are seeded from the seed and the brick
// number, and the height field reaches one pixel beyond the cell so that
// gradients at its edge use the neighbours' heights. Cells and chunks
// therefore join without seams and the output does not depend on the number
// of threads.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; everything it builds is local to Run.

#include "effects/BrickWall/BrickWallParameters.h"
#include "effects/framework/CellTask.h"

namespace didora::brickwall {

/// Depth of the mortar joints as a fraction of a course height: half of
/// depth / 400 for flat mortar; otherwise depth / 400 with the depth limited
/// by the joint's thickness (to 10 + thickness, and 100 more as the thickness
/// grows from 30 to 60).
double MortarDepthFraction(const Settings& settings);

template <typename T>
class BrickWallRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

protected:
    /// Renders the cell: the first pass (progress 0..0.6) over the cell grown
    /// by one pixel, column by column, the lighting pass (0.6..1) over the
    /// cell, then the merge. Pixels of the cell outside the output bounds are
    /// only merged. Throws RenderAbortException when cancelled (the abort
    /// tester is asked at the top of every column), std::bad_alloc when an
    /// image cannot be had.
    void Render(const Settings& settings) override;
};

extern template class BrickWallRenderStageTask<unsigned char>;
extern template class BrickWallRenderStageTask<unsigned short>;

} // namespace didora::brickwall
