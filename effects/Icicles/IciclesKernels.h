#pragma once
// The work of an Icicles render: the set-up that prepares an IciclesPrepared
// record once per render (IciclesRenderState.h), and the passes over one
// strip that build the strip's ice height field (icicles, then the ice band)
// and composite the ice over the source.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum, the mask thresholds and
// the sample conversions.
//
// Coordinates are render pixels. Cancellation throws RenderAbortException
// (the abort tester is asked once per icicle of the layout, before every band
// of rows of a strip's passes, and inside the engines); lack of memory throws
// std::bad_alloc.

#include "effects/Icicles/IciclesRenderState.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

namespace didora::icicles {

/// The rectangle the render's refraction source covers: the area the driver
/// renders (the scaled selection rectangle grown by the icicle reach, within
/// the output), grown by 30 pixels, the blur's reach and 2, inside the source
/// frame. The render's first chunk reads the source over it.
template <typename T>
Rect IciclesSourceRect(const RenderContext<T>& context);

/// Fills `d` for the render of `context`, whose source covers
/// IciclesSourceRect(context): working values, masks, edge regions (found on
/// the full-resolution selection), the layout of every icicle (the random
/// draws in region order), noise fields, light and colours, and the blurred
/// refraction source. Progress 0..1 on `sink`.
template <typename T>
void PrepareIcicles(IciclesPrepared<T>& d, const RenderContext<T>& context, AbortTester& abort,
                    ProgressUpdateSink& sink);

/// Renders one strip of the output: the source, with the ice laid over it
/// where the strip's height field (built over the strip grown by 30) is
/// positive. `source` covers the strip. Each pass runs in bands of rows on
/// the calling thread and up to `threads` - 1 helpers (ParallelFor), with the
/// samples of one thread; progress is set after each pass, from the calling
/// thread.
template <typename T>
void RenderIciclesStrip(const IciclesPrepared<T>& d, const Image<T>& source, Image<T>& strip, AbortTester& abort,
                        ProgressUpdateSink& sink, int threads);

} // namespace didora::icicles
