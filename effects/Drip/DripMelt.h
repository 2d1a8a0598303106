#pragma once
// The set-up, the melt and the composition of Drip (the drip pass is in
// DripRenderer.h). Each works on a DripPrepared record (DripRenderState.h).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum, the mask thresholds and
// the samplers they call.
//
// Coordinates are render pixels. Cancellation: the abort tester is asked at
// the top of every row of the pixel loops (and inside the engines), and
// RenderAbortException leaves the record partly written; lack of memory
// throws std::bad_alloc.

#include "effects/Drip/DripRenderState.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

namespace didora::drip {

/// The render's work rectangle: the area the driver renders (the drip reach
/// of the scaled selection rectangle at the context's pixel scale, within
/// the output) inside the source frame. Every chunk lies inside it.
template <typename T>
Rect DripWorkRect(const RenderContext<T>& context);

/// Fills `d` for the render of `context`, whose source covers
/// DripWorkRect(context): settings and lengths, the mask, the working mask
/// and the work image; when melting, the shapes of the mask (lowest first)
/// and the melt noise, with the work image and the working mask cleared for
/// the melt. A selection with no shape to melt sets draws = false and
/// complete = true. Progress 0..1 on `sink`.
template <typename T>
void PrepareDrip(DripPrepared<T>& d, const RenderContext<T>& context, AbortTester& abort, ProgressUpdateSink& sink);

/// The melt of every shape, in order, over the rows of `band` only: each
/// pixel of a shape's rectangle (its bottom grown by ceil(melt length))
/// within the work image samples the source on its column higher up, stretched
/// by the ripple noise and bent by the pooling, is composited over the work
/// image and sets the working mask. Bands of rows are independent, so the
/// rows of the work area may be melted by several tasks at once.
template <typename T>
void MeltRows(DripPrepared<T>& d, const Image<T>& source, const Rect& band, AbortTester& abort,
              ProgressUpdateSink& sink);

/// Writes the cell: the source, then, unless nothing is drawn, the work image
/// over it (with the layer-transparency flag the work image replaces it; when
/// melting, a source with alpha first loses its selected content). Pixels of
/// the cell outside the work rectangle keep the source.
template <typename T>
void ComposeDripCell(const DripPrepared<T>& d, const Image<T>& source, Image<T>& cell, AbortTester& abort,
                     ProgressUpdateSink& sink);

} // namespace didora::drip
