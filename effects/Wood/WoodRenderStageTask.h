#pragma once
// One cell of a Wood render: the wood model (WoodPattern) evaluated over the
// cell grown by one pixel into a colour-value image and a height image, then
// every pixel coloured on the ramp pulp - bark - dark bark, board seams
// darkened, the relief lit by a fixed light, and the result merged with the
// source through the selection (or shaped by the layer's transparency).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the
// model, the colours and the lighting are computed in double precision for
// both, which differ only in the output conversion and the merge.
//
// Seams: the model depends only on absolute render coordinates, the area and
// the setting, and the height image reaches one pixel beyond the cell, so
// the relief at the cell's edge uses the neighbours' heights: cells and
// chunks join without seams and the output does not depend on the number of
// threads. Pass 1 covers only the cell's part of the effect area grown by
// one pixel (what pass 2 reads), not the whole area in every task.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; its pattern and images are its own.

#include "effects/Wood/WoodParameters.h"
#include "effects/framework/CellTask.h"

namespace didora::wood {

template <typename T>
class WoodRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

protected:
    /// Renders the cell: pass 1 (progress 0..0.5) and pass 2 (0.5..1) row by
    /// row, then the merge over the whole cell. Pixels of the cell outside
    /// the effect area are only merged. Throws RenderAbortException when
    /// cancelled (the abort tester is asked at the start of every row),
    /// std::bad_alloc when an image cannot be had.
    void Render(const Settings& settings) override;
};

extern template class WoodRenderStageTask<unsigned char>;
extern template class WoodRenderStageTask<unsigned short>;

} // namespace didora::wood
