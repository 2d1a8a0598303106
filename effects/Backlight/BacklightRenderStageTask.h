#pragma once
// One cell of a Backlight render:
//   1. draws the light source, a 16-bit grey image of the selection (a band
//      along its outline, or its whole area), over the whole output bounds
//      rectangle plus the blur's margin;
//   2. varies it with streak noise and blurs it;
//   (1 and 2 do not depend on the cell: the render makes the light once, in
//   its first chunk, its tasks working on it together, and every cell of
//   every chunk reads it: PreparedCellRenderStage, PreparationScope::Render)
//   3. projects it in slices into a coloured layer over the cell: slice j is
//      the light grown about the centre of the output bounds rectangle and
//      drifted along the direction, coloured from the gradient by its index,
//      and laid over the slices before it;
//   4. copies the source into the cell and lays the layer over it.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the light
// image and the slice colours are 16-bit at both depths.
//
// Seams: every task draws the light over the whole output bounds rectangle
// itself, because its slices sample the light far outside its cell; so cells
// and chunks join without seams and the output does not depend on the number
// of threads.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; everything it builds is local to Run and freed on every way out. The
// tasks of a chunk share the read-only context, parameters, source and mask.
// Cancellation leaves Run as RenderAbortException, memory shortage as
// std::bad_alloc.

#include "effects/Backlight/BacklightParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace didora {
class ProgressUpdateSink;
} // namespace didora

namespace didora::backlight {

/// Where each row of a light image is not 0: runs of columns, row by row.
struct LitRuns {
    /// Finds the runs of every row of `light` on up to `threads` threads.
    void Find(const SingleChannelImage<unsigned short>& light, int threads);
    int32_t top = 0;
    std::vector<int64_t> rowStart;                 ///< row y's runs: [rowStart[y - top], rowStart[y - top + 1])
    std::vector<std::pair<int32_t, int32_t>> runs; ///< first and last column (inclusive)
};

/// The light source of one render: the 16-bit light image over the geometry's
/// A after the outline or fill, the streaks and the blur, with the numbers the
/// projection needs.
struct PreparedLight {
    PreparedLight(const BacklightGeometry& g, const Rect& area) : geometry(g), light(area) {}
    BacklightGeometry geometry;
    double slices = 2.0; ///< P: the slice count as a real number
    SingleChannelImage<unsigned short> light;
    LitRuns lit; ///< where the light is not 0
};

template <typename T>
class BacklightRenderStageTask : public PreparedCellTask<T, Settings, PreparedLight> {
public:
    using PreparedCellTask<T, Settings, PreparedLight>::PreparedCellTask;

    /// Fills every pixel of `layer` from the light image: N = max(2,
    /// ceil(slices)) slices, slice i coloured from the gradient at
    /// floor(65536 i / (N - 1)), scaled by 1 + k i / (N - 1) about the centre
    /// of `outputBounds` and moved by i / (N - 1) of the drift; the slices are
    /// composited in order over an accumulator that starts as slice 0's colour
    /// with its opacity times the light at the pixel. Positions are 16.16 fixed
    /// point in 64 bits. `geometry` gives k (its u), the drift and B, the
    /// rectangle of the last slice. Polls the abort tester first and at every
    /// row; reports progress per row.
    /// The slices' colours come from the setting's gradient; with 100 slices
    /// or more the projection is continuous.
    /// `lit` (where the light is not 0) may be null: it is found here then.
    void ProjectSlices(const Settings& settings, const SingleChannelImage<unsigned short>& light, double slices,
                       Image<T>& layer, const BacklightGeometry& geometry, const Rect& outputBounds,
                       ProgressUpdateSink* progress, const LitRuns* lit = nullptr);

protected:
    /// Renders the cell (see the top of this header).
    void Render(const Settings& settings) override;
};

extern template class BacklightRenderStageTask<unsigned char>;
extern template class BacklightRenderStageTask<unsigned short>;

} // namespace didora::backlight
