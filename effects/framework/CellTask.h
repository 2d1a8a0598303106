#pragma once
// The base of a task that renders one cell of the output with one setting.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// `Settings` is the effect's settings struct: what one render reads of a
// parameter map, made by `static Settings Settings::Read(const ParameterMap&)`
// through the effect's declaration table (so every size, count and divisor
// is already kept to its range). Run reads it once and hands it to Render,
// which the effect writes; the kernel never reads the map itself.
//
// A task whose cell needs source pixels beyond the chunk declares
//   static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
//                         const RenderContext<T>* context);
// which hides the one below (the stage calls Task<T>::InputRect).
//
// Threads: a task runs on one worker thread and writes only its own cell;
// the context, the parameter map, the source and the mask are shared and
// read-only.

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"

namespace didora {

template <typename T, typename Settings>
class CellTask : public TileRenderStageTask<T> {
public:
    /// Made by the stage: the stage (not owned; may be null), the render
    /// context and a view of the output over the task's cell.
    using TileRenderStageTask<T>::TileRenderStageTask;

    /// Without a context, a parameter map or a cell nothing happens;
    /// otherwise Render(Settings::Read(parameters)). Cancellation leaves as
    /// RenderAbortException, memory shortage as std::bad_alloc.
    void Run() final
    {
        if (!this->context || !this->context->parameters || !this->tile)
            return;
        Render(Settings::Read(*this->context->parameters));
    }

    /// The source rectangle the stage reads to render `chunk`: the chunk.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context)
    {
        (void)scaledSelectionRect;
        (void)context;
        return chunk;
    }

    /// Whether the cell holds the source's pixels before Render runs (the
    /// driver copies them). A task whose Render copies the source into its
    /// cell itself declares its own, returning false, which hides this one.
    static bool OutputStartsAsSource(const RenderContext<T>* context)
    {
        (void)context;
        return true;
    }

    /// Whether Render waits itself for a source still arriving (AwaitSource)
    /// before it reads a pixel of it. A task that makes something from the
    /// selection alone first declares its own, true, which hides this one.
    static constexpr bool kAwaitsSource = false;

protected:
    /// The kernel for the cell. Context and cell are present.
    virtual void Render(const Settings& settings) = 0;

    const RenderContext<T>& Context() const { return *this->context; }
    /// The output over the task's cell.
    Image<T>& Cell() const { return *this->tile; }
    /// The context's abort tester, or one that never aborts.
    AbortTester& Abort() const { return TaskAbortTester(*this->context); }
    /// The task's progress sink, or one that drops every report.
    ProgressUpdateSink& Progress() const { return TaskProgressSink(*this); }
    /// Full-resolution pixels per output pixel (1 when the context's is unusable).
    double PixelScale() const { return TaskPixelScale(*this->context); }
    /// Where the cell's working images take their memory (ShelfImage); may be null.
    PixelShelf* Shelf() const { return this->shelf.get(); }
};

} // namespace didora
