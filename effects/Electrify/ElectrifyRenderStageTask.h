#pragma once
// One cell of an Electrify render.
//
// The arcs: one random sequence walks a grid of square cells (edge: the arc
// spacing) over the whole full-resolution selection mask in a fixed order;
// each grid cell that holds edge pixels picks one of them and may start an
// arc there, pointing outward (or away from the selection's centre), grown
// by the bolt engine with a seed that depends only on 'ELrs' and the start
// pixel. The bolt renderer draws their cores, a glow blurred from the cores
// and the mask, and a colour ramp from the outer to the inner colour, with
// the layer's alpha scaled by (maximum - mask) / maximum so that nothing is
// drawn where the selection is full.
//
// Seams: arcs and glow depend only on the whole mask, the parameters and
// absolute coordinates, never on the cell or chunk; so cells and chunks join
// without seams and the output does not depend on the number of threads.
//
// Prepare once: the seeding pass and the coverage (core, glow, blur) are the
// same for every cell of a chunk; the first task of the chunk makes them with
// the help of the chunk's other tasks (PreparedCellTask; progress 0..0.8),
// every task composites its cell from them (0.8..1).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum.
//
// Without a selection the drawing mask would be fully selected and hide every
// pixel of the layer: the output is the source, and nothing is computed.

#include "effects/Electrify/ElectrifyParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/BoltParameters.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

namespace didora::electrify {

/// What the tasks of one chunk share: the drawing mask (a view of the job's
/// render-scale mask) and the bolt's coverage level over the chunk.
template <typename T>
struct ChunkLayer {
    explicit ChunkLayer(const Rect& chunk) : coverage(chunk) {}

    boost::shared_ptr<SingleChannelImage<T>> drawingMask;
    SingleChannelImage<T> coverage;
};

template <typename T>
class ElectrifyRenderStageTask : public PreparedCellTask<T, Settings, ChunkLayer<T>> {
public:
    using ElectrifyRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// The chunk grown by the reach of the glow's blur,
    /// MultirateGaussianRadius of 0.1 x T x 'ELgw' (at full resolution, the
    /// widest it gets): where no selection is given, the fully selected mask
    /// covers what the glow reads. The arcs are not drawn from source pixels.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

    /// The seeding pass over the whole `mask`: appends to `bolt` at most one
    /// arc (with its branches) per grid cell of edge `spacing` (at least 1),
    /// in grid order row by row. A pixel is inside when its sample is 128 or
    /// more at either depth; an edge pixel differs from its upper or its left
    /// neighbour (reads outside the mask give its outside value). One random
    /// generator seeded with `seed` picks the start pixel of every cell that
    /// has edge pixels and, for cells that keep their arc, the length factor
    /// f (0.7..1.3); the arc starts at the pixel's corner with half width
    /// halfThickness x f, heads along the outward normal (with `radiate`:
    /// away from the mask's centre, and only where that agrees with the
    /// normal) and runs arcLength x f with the seed seed + x + y x mask width
    /// (wrapping). The edge pixels of a cell are gathered only where the cell
    /// meets the mask's rectangle grown by one pixel to the right and below,
    /// the only place they can be, so memory and work are bounded by the mask
    /// whatever the spacing. Asks `abort` once per grid row and reports
    /// progress from `from` to `to`.
    static void SeedArcs(bool radiate, double spacing, double halfThickness, double arcLength, int32_t seed,
                         const SingleChannelImage<T>& mask, BoltParameters& bolt, AbortTester& abort,
                         ProgressUpdateSink& progress, double from, double to);

protected:
    /// Renders the cell (see the top of this file). Throws
    /// RenderAbortException when cancelled, std::bad_alloc when memory runs
    /// out.
    void Render(const Settings& settings) override;
};

extern template class ElectrifyRenderStageTask<unsigned char>;
extern template class ElectrifyRenderStageTask<unsigned short>;

} // namespace didora::electrify
