#pragma once
// One cell of a Reptile Skin render: the cell starts as the source, then
// every scale of the lattice that reaches the cell is measured, coloured, lit
// and blended into it (ReptileScaleDrawing.h).
//
// Prepare once: the render's layout (roughness, warp and edge bumps over the
// whole render area and the reach of its scales, ReptileSkinLayout.h) is
// made by the first task of the render's first chunk, the chunk's other
// tasks helping with its rows; every task of every chunk then only reads it.
// It belongs to its render alone (PreparedCellRenderStage, render scope), so
// a render that overlaps another on the same pipeline never reads the other
// one's layout.
//
// Seams: the layout and every noise field are evaluated at absolute render
// pixels, every task walks the same lattice from the same rectangles, and a
// cell reads the source as far as any scale that touches it reaches: cells
// and chunks join without seams, whatever the thread count.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/ReptileSkin/ReptileSkinLayout.h"
#include "effects/ReptileSkin/ReptileSkinParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "image/core/Rect.h"

namespace didora::reptileskin {

template <typename T>
class ReptileSkinRenderStageTask : public PreparedCellTask<T, Settings, ReptileSkinLayout> {
public:
    using PreparedCellTask<T, Settings, ReptileSkinLayout>::PreparedCellTask;

    /// The source a chunk needs: with a seamless tile the whole selection
    /// rectangle at render scale, otherwise the chunk grown by the scales'
    /// reach (DrawingInputRect).
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    /// Renders the cell; progress 0..1/3 while the layout is made, 1/3..1
    /// for the scales. Throws RenderAbortException when cancelled,
    /// std::bad_alloc when memory runs out.
    void Render(const Settings& settings) override;
};

extern template class ReptileSkinRenderStageTask<unsigned char>;
extern template class ReptileSkinRenderStageTask<unsigned short>;

} // namespace didora::reptileskin
