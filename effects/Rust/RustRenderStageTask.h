#pragma once
// One cell of a Rust render: the cell starts as the source; with streaks the
// streak layer, thinned by a streak noise and the Streak Opacity, is laid
// over it, then the rust layer over that (so streaks never cover rust).
//
// Prepare once: the rust and streak layers (RustLayers.h) are made over the
// whole render area by the first task of the render's first chunk, the
// chunk's other tasks helping with their rows and columns; every task of
// every chunk then only reads them. They belong to their render alone
// (PreparedCellRenderStage, render scope).
//
// Seams: the layers are made once for the whole area and every noise field
// is evaluated at absolute render pixels, so cells and chunks join without
// seams, whatever the thread count.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Rust/RustLayers.h"
#include "effects/Rust/RustParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "image/core/Rect.h"

namespace didora::rust {

template <typename T>
class RustRenderStageTask : public PreparedCellTask<T, Settings, RustLayers<T>> {
public:
    using PreparedCellTask<T, Settings, RustLayers<T>>::PreparedCellTask;

    /// RustInputRect of the chunk against the context's image rectangle.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    /// Renders the cell; progress 0..0.85 while the layers are made, the
    /// rest for the cell. Throws RenderAbortException when cancelled,
    /// std::bad_alloc when memory runs out.
    void Render(const Settings& settings) override;
};

extern template class RustRenderStageTask<unsigned char>;
extern template class RustRenderStageTask<unsigned short>;

} // namespace didora::rust
