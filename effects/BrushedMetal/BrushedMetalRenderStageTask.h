#pragma once
// One cell of a Brushed Metal render: draws the grain of the chosen style,
// darkens it away from the highlight, or lays hand-brushed strokes, then
// merges the result with the source through the selection (or shapes it by
// the layer's transparency).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the colour
// conversion.
//
// Coordinates are output pixels unless stated; the render context's
// scaledSelectionRect is the output bounds (the job's area), selectionRect
// the same area in full-resolution pixels, referenceRect the base of
// adaptive sizes and inverseScale the pixel scale s (full-resolution pixels
// per output pixel).
//
// Seams: every value depends only on absolute coordinates, the whole area and
// the parameters; the hand-brushed layout is walked in full by every task
// with a freshly seeded generator, each task drawing only the strokes that
// reach its cell. Cells and chunks therefore join without seams and the output
// does not depend on the number of threads.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; everything it builds is local to Run. The tasks of a chunk share the
// read-only context, parameters, source and mask.

#include "effects/BrushedMetal/BrushedMetalParameters.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora {
class AbortTester;
class ProgressUpdateSink;
} // namespace didora

namespace didora::brushedmetal {

template <typename T>
class BrushedMetalRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

    /// Straight grain along the direction into every pixel of `pattern` (its
    /// bounds, output pixels): the metal colour brightened or darkened by
    /// lattice noise of cell size (grain length, 1.5) sampled on axes turned
    /// about the centre of the output bounds; alpha (when present) opaque.
    /// Rows top to bottom; the abort tester is asked at the start of each
    /// row; progress (0..1) goes to `sink` after each row. `source` is not
    /// read.
    static void DrawLinearGrain(const RenderContext<T>& context, const Settings& settings, const Image<T>* source,
                                Image<T>& pattern, ProgressUpdateSink& sink);

    /// Grain on circles around `centre` (output pixels) into every pixel of
    /// `pattern`: polar lattice noise of cell size (1.5, grain length) read at
    /// (radius, angle x h), h = 25 for the hand-brushed style and 50
    /// otherwise; the field tiles with an angular period of round(2 pi h)
    /// lattice units, so the grain closes around the circle. Walk, abort test
    /// and progress as DrawLinearGrain.
    static void DrawCircularGrain(const RenderContext<T>& context, const Settings& settings, const Image<T>* source,
                                  Image<T>& pattern, const DoublePoint& centre, ProgressUpdateSink& sink);

    /// destination(x, y) = the pattern pixel at (x, y) (mirrored across the
    /// pattern's bounds: code 1 or 3 horizontally, 2 or 3 vertically) times
    /// C, C in 0..1 falling off away from the highlight: for style 'BMml' a
    /// band of width max(5, width) across `direction` through `centre`, for
    /// 'BMmc' and 'BMmh' two lobes along it, levelling at `floor`; C = 1 for
    /// any other style or without `apply`. Unless the style is 'BMmh', a
    /// destination with alpha takes the source's alpha at (x, y) with
    /// `useSourceTransparency` (the channel maximum where the source has none)
    /// and the channel maximum otherwise.
    ///
    /// Walks the pattern's bounds, or only their part inside `limit` when
    /// `limit` is given (the values of the pixels walked are the same), column
    /// by column; the abort tester is asked at the top of each column and
    /// progress goes to `sink`, when given, after each column. The
    /// destination must cover the pixels walked.
    static void ApplyHighlight(const Image<T>& pattern, const Image<T>* source, Image<T>& destination,
                               const DoublePoint& centre, int32_t style, bool apply, double direction, double width,
                               double floor, int32_t mirror, bool useSourceTransparency, AbortTester& abortTester,
                               ProgressUpdateSink* sink, const Rect* limit = nullptr);

protected:
    /// Renders the cell. Throws RenderAbortException when cancelled,
    /// std::bad_alloc when an image cannot be had; the driver turns both into
    /// the task's result.
    void Render(const Settings& settings) override;
};

extern template class BrushedMetalRenderStageTask<unsigned char>;
extern template class BrushedMetalRenderStageTask<unsigned short>;

} // namespace didora::brushedmetal
