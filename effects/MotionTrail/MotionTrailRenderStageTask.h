#pragma once
// One cell of a Motion Trail render: the trail of blurred, shrinking copies
// of the selected pixels drawn behind one another along the path, then laid
// under or over the cell's pixels (the object covering the trail inside the
// selection by 'MTma', the trail's strength by 'MTop').
//
// Prepare once: the path's samples and the trail levels do not depend on the
// cell; the render makes them once, in its first chunk, the chunk's other
// tasks helping (PreparedCellRenderStage, PreparationScope::Render), and
// every cell only reads them.
//
// The cell is drawn in bands of rows, every sample of the path in order for
// each band, so a pixel receives its samples in the path's order whatever the
// cells; positions along a row are stepped from the sample rectangle's own
// first column, not the cell's, so cells join without seams and the output
// does not depend on the number of threads or chunks.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the trail
// is 16-bit at both depths.

#include "effects/MotionTrail/MotionTrailParameters.h"
#include "effects/MotionTrail/MotionTrailTrail.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>
#include <vector>

namespace didora::motiontrail {

template <typename T>
class MotionTrailRenderStageTask : public PreparedCellTask<T, Settings, PreparedTrail> {
public:
    using PreparedCellTask<T, Settings, PreparedTrail>::PreparedCellTask;

    /// The parts of the output `bounds` the tasks draw, whatever `count`:
    /// columns of about kPartColumns pixels, each cut into parts of kPartRows
    /// rows, listed column by column from the top. Every row of the output
    /// reads a window of the trail levels as tall as the path, the same for
    /// neighbouring rows: threads taking the parts in turn draw neighbouring
    /// rows of one column at once and share that window in the caches, where
    /// cells far apart would each hold their own. The work does not depend on
    /// the number of threads.
    static std::vector<Rect> SplitOutput(const Rect& bounds, int count);

    /// Every chunk reads the whole selection: the copies come from there.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context)
    {
        (void)context;
        return Rect::United(chunk, scaledSelectionRect);
    }

    /// Lays the finished trail rows (`acc`: colorChannels + 1 samples a
    /// pixel, alpha last, premultiplied, over columns of `cell` from its left
    /// edge and rows y0 .. y1 - 1) over the cell's pixels: unpremultiplied,
    /// its alpha scaled by the trail opacity, then with the mask `mask` (null:
    /// the layer's transparency is the shape) and 'MTma' as the trail's
    /// definition says. Pixels the trail does not reach stay as they are.
    static void CompositeRows(const PreparedTrail& trail, const uint16_t* acc, Image<T>& cell, int32_t y0, int32_t y1,
                              const SingleChannelImage<T>* mask);

protected:
    /// Renders the cell (see the top of this header). Progress 0..0.1 while
    /// the trail is prepared, then by bands of rows. Throws
    /// RenderAbortException when cancelled, std::bad_alloc when memory runs
    /// out.
    void Render(const Settings& settings) override;
};

extern template class MotionTrailRenderStageTask<unsigned char>;
extern template class MotionTrailRenderStageTask<unsigned short>;

} // namespace didora::motiontrail
