#pragma once
// One cell of a Bevel render: measures the selection (for widths in percent),
// builds the bevel's distance and height fields over the cell and the margin
// they need, lays the optional bump texture on them, copies the source into
// the cell and lights every pixel of the cell from the height field's slope.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the mask type.
//
// Seams: the fields a cell reads are computed from the whole selection mask
// over the cell grown by the bevel's reach, so cells and chunks join without
// seams and the output does not depend on the number of threads.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; everything it builds is local to Run and freed on every way out. The
// tasks of a chunk share the read-only context, parameters, source and mask.
// Cancellation leaves Run as RenderAbortException, memory shortage as
// std::bad_alloc; rows written before stay in the cell.

#include "effects/Bevel/BevelParameters.h"
#include "effects/framework/CellTask.h"

namespace didora::bevel {

template <typename T>
class BevelRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

protected:
    /// Renders the cell (see the top of this header).
    void Render(const Settings& settings) override;
};

extern template class BevelRenderStageTask<unsigned char>;
extern template class BevelRenderStageTask<unsigned short>;

} // namespace didora::bevel
