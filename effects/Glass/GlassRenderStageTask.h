#pragma once
// The two tasks of a Glass render.
//
// GlassSetupReflectionMapRenderStageTask (made for the render's first chunk,
// reading no source pixels) makes the render's GlassPreparation: the
// reflection map, the bevel of the whole selection and the shadow sources,
// and stores it in the render's state. GlassRenderStageTask (one per cell)
// copies the source into its cell and composites the glass over it with the
// shader record of that preparation. A cell task that was handed no
// preparation (a task run without its stage) makes its own from the same
// context, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread; cell tasks write only their
// own cell and read the preparation, the source and the context.

#include "effects/Glass/GlassParameters.h"
#include "effects/Glass/GlassPreparation.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/PerRenderState.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"

#include <boost/shared_ptr.hpp>

namespace didora::glass {

/// The preparation of one render, stored under its context.
template <typename T>
using GlassRenderState = PerRenderState<const GlassPreparation<T>>;

template <typename T>
class GlassSetupReflectionMapRenderStageTask : public TileRenderStageTask<T> {
public:
    /// `maps`: the pipeline's map cache (may be null: the map is prepared
    /// for this render alone).
    GlassSetupReflectionMapRenderStageTask(RenderStage<T>* stage, RenderContext<T>* context,
                                           boost::shared_ptr<GlassRenderState<T>> state, ReflectionMapCache* maps);

    /// Makes the render's preparation and stores it, unless the state holds
    /// one for this render (progress 0..1); nothing without an output image
    /// or parameters.
    void Run() override;

    boost::shared_ptr<GlassRenderState<T>> state;
    ReflectionMapCache* maps = nullptr;
};

template <typename T>
class GlassRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

    /// The render's preparation (set by the stage); null: the task prepares
    /// the render for itself.
    boost::shared_ptr<const GlassPreparation<T>> prepared;
    /// The pipeline's map cache; may be null.
    ReflectionMapCache* maps = nullptr;

    /// The source the cell reads: the chunk grown by 100000 pixels on every
    /// side, that is, clipped to the image, the whole source (refraction
    /// looks beyond the cell).
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    /// Copies the source into the cell, then GlassShader::ShadeTile over the
    /// cell (progress 0.4..1 when the task prepared the render itself, else
    /// 0..1).
    void Render(const Settings& settings) override;
};

extern template class GlassSetupReflectionMapRenderStageTask<unsigned char>;
extern template class GlassSetupReflectionMapRenderStageTask<unsigned short>;
extern template class GlassRenderStageTask<unsigned char>;
extern template class GlassRenderStageTask<unsigned short>;

} // namespace didora::glass
