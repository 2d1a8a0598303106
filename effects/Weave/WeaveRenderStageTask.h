#pragma once
// One cell of a Weave render: the strands' colours over the cell's part of
// the effect rectangle (WeaveStrands.h), then for every pixel the pattern's
// coverage, height and shade of both strands (WeaveGeometry.h): each strand
// darkened by its shade, the lower and then the upper strand laid over the
// gap fill; finally the merge with the source through the selection, or the
// source's alpha multiplied in when the layer's transparency is the shape.
//
// Prepared once per render (PreparedCellRenderStage, PreparationScope::Render):
// the pattern with its noise fields and the thread textures over the whole
// effect rectangle. Cells only read them, so a pixel does not depend on how
// the area is cut into chunks and cells. When the image itself is smeared
// along the ribbons every chunk reads the whole effect rectangle's source.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Weave/WeaveParameters.h"
#include "effects/Weave/WeaveStrands.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::weave {

template <typename T>
class WeaveRenderStageTask : public PreparedCellTask<T, Settings, PreparedWeave<T>> {
public:
    using PreparedCellTask<T, Settings, PreparedWeave<T>>::PreparedCellTask;

    /// The chunk, united with the effect rectangle when the setting smears the
    /// image itself (its textures are painted from the whole rectangle's
    /// source); without a setting to look at, the union.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context)
    {
        if (context && context->parameters) {
            const Settings s = Settings::Read(*context->parameters);
            if (!(s.RibbonsFromImage() && s.smearOriginal))
                return chunk;
        }
        return Rect::United(chunk, scaledSelectionRect);
    }

protected:
    /// Renders the cell (see the top of this header) in bands of rows, each
    /// band's progress 0..0.35 and 0.35..0.7 for the strands, 0.7..1 the
    /// pattern. Throws
    /// RenderAbortException when cancelled, std::bad_alloc when memory runs
    /// out.
    void Render(const Settings& settings) override;
};

extern template class WeaveRenderStageTask<unsigned char>;
extern template class WeaveRenderStageTask<unsigned short>;

} // namespace didora::weave
