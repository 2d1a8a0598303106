#pragma once
// The two tasks of a Chrome render.
//
// SetupReflectionMapRenderStageTask (one per chunk, reading no source pixels)
// makes the render's ChromeRender on the first chunk (the reflection map, the
// measured bevel width, the light) and the chunk's ChromeFields (the bevel's
// distance and height fields over the chunk), and stores both in the
// render's state. ChromeRenderStageTask (one per cell) copies the source into
// its cell and shades it from those fields. A cell task that was handed no
// fields (a task run without its stage) makes its own over its cell, with the
// same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread; cell tasks write only their
// own cell and read the fields, the source and the context.

#include "effects/Chrome/ChromeParameters.h"
#include "effects/Chrome/ChromePreparation.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/PerRenderState.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"

#include <boost/shared_ptr.hpp>

namespace didora::chrome {

/// What one render's stages share, each part stored under the render's
/// context: the render's values, and the fields of the chunk being rendered.
template <typename T>
struct ChromeRenderState {
    PerRenderState<const ChromeRender<T>> render;
    PerRenderState<const ChromeFields<T>> fields;
    ReflectionMapCache* maps = nullptr; ///< the pipeline's; not owned
};

template <typename T>
class SetupReflectionMapRenderStageTask : public TileRenderStageTask<T> {
public:
    SetupReflectionMapRenderStageTask(RenderStage<T>* stage, RenderContext<T>* context,
                                      boost::shared_ptr<ChromeRenderState<T>> state);

    /// Makes the render's values (unless the state holds them for this
    /// render; progress 0..0.3) and the fields over the chunk (the output
    /// image's bounds; up to 1) and stores them; nothing without an output
    /// image or parameters.
    void Run() override;

    boost::shared_ptr<ChromeRenderState<T>> state;
};

template <typename T>
class ChromeRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

    /// The fields serving the task's cell (set by the stage); null: the task
    /// prepares the render and fields over its cell for itself.
    boost::shared_ptr<const ChromeFields<T>> fields;

protected:
    /// Copies the source into the cell, then ShadeChromeCell (progress
    /// 0.5..1 when the task prepared for itself, else 0..1).
    void Render(const Settings& settings) override;
};

extern template class SetupReflectionMapRenderStageTask<unsigned char>;
extern template class SetupReflectionMapRenderStageTask<unsigned short>;
extern template class ChromeRenderStageTask<unsigned char>;
extern template class ChromeRenderStageTask<unsigned short>;

} // namespace didora::chrome
