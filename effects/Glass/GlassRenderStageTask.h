#pragma once
// One cell of a Glass render: the source copied into the cell, then the
// glass composited over it with the shader record of the render's
// GlassPreparation (the reflection map, the bevel of the whole selection and
// the shadow sources), which the first task of the render makes and every
// other task only reads. A task made without its stage (as tests do)
// prepares for itself, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread; cell tasks write only their
// own cell and read the preparation, the source and the context.

#include "effects/Glass/GlassParameters.h"
#include "effects/Glass/GlassPreparation.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/parameters/RenderContext.h"
#include "surfaces/ReflectionMapCache.h"

namespace didora::glass {

template <typename T>
class GlassRenderStageTask
    : public PreparedCellTask<T, Settings, GlassPreparation<T>, NoRenderValue, ReflectionMapCache> {
public:
    using GlassRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// The source the cell reads: the chunk grown by 100000 pixels on every
    /// side, that is, clipped to the image, the whole source (refraction
    /// looks beyond the cell).
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

    /// False: Render copies the source into the cell itself, once the
    /// render's preparation is made, so the chunk's pages are first touched
    /// after the preparation's working images are gone.
    static bool OutputStartsAsSource(const RenderContext<T>* context)
    {
        (void)context;
        return false;
    }

protected:
    /// Copies the source into the cell, then GlassShader::ShadeTile over the
    /// cell (progress 0.4..1; before it the render's preparation is made, or
    /// waited for).
    void Render(const Settings& settings) override;
};

extern template class GlassRenderStageTask<unsigned char>;
extern template class GlassRenderStageTask<unsigned short>;

} // namespace didora::glass
