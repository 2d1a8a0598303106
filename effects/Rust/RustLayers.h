#pragma once
// What one Rust render composites over its cells, made once per render and
// then only read: the rust layer (the lit, textured rust surface whose alpha
// is the coverage) and, with streaks, the streak layer (the rust layer
// smeared downwards and softened).
//
// Made over the whole render area: the coverage rectangle is the selection
// rectangle grown by the spot margin (not grown with a seamless tile), cut to
// where the render's cells reach with their margins; the streak rectangle
// reaches the streak margin further down. So the mask's softening blur, the
// smear and the streaks' blur see the same neighbours whatever the chunks and
// cells: a cell's rust and streaks do not depend on how the area is cut.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Rust/RustParameters.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <memory>

namespace didora {
class AbortTester;
class ProgressUpdateSink;
} // namespace didora

namespace didora::rust {

/// The rectangles of a render, at render scale.
struct RustRenderRects {
    Rect coverage; ///< where rust can appear: the layer's bounds
    Rect streaks;  ///< where streaks can appear
};

/// S = the selection rectangle at render scale, grown by the spot margin
/// unless seamless; S2 = S, with streaks asked for reaching the streak margin
/// further down and grown by 3. K = `area` (the render area cut to the
/// output) grown by the spot margin and, with streaks asked for, reaching the
/// streak margin further up and grown by 3. coverage = S x K, streaks = S2 x
/// K. For one cell as the area these are the cell's own rectangles.
RustRenderRects RustRectsFor(const Settings& settings, const Rect& scaledSelectionRect, const Rect& imageRect,
                             const Rect& area);

template <typename T>
struct RustLayers {
    /// Over the coverage rectangle, in the output's colour model with an
    /// alpha sample; null when the rectangle is empty.
    std::unique_ptr<Image<T>> layer;
    /// Over the streak rectangle, the layer's format; null when no streaks
    /// are drawn (seamless tile, none asked for, or opacity 0).
    std::unique_ptr<Image<T>> streaks;
};

/// The format of the rust layer for an output in `output`: its colour model,
/// colour channels and alpha position, always with alpha.
PixelFormat RustLayerFormat(const PixelFormat& output);

/// Makes the layers of the render of `context` (its selection mask, or a
/// mask full over the source frame without one) for an output in
/// `outputFormat`:
///  - coverage: the mask, softened (unless seamless) by a Gaussian of sigma
///    0.0005 x feature x soften / pixelScale, cut by the turbulence pattern
///    at the threshold Coverage moves and Soften Spots blurs;
///  - surface: the rust colour varied by grain, blotches and a crust whose
///    relief is lit by a fixed light; alpha the coverage;
///  - streaks: the layer smeared down by 0.4 x the streak length (render
///    pixels) and blurred with sigma 1.
/// Pieces run on up to `threads` threads (the engines' ParallelFor), with
/// the same result for any count. Progress 0..1 to `progress` from the
/// calling thread. Throws RenderAbortException when cancelled,
/// std::bad_alloc when an image cannot be had.
template <typename T>
std::shared_ptr<const RustLayers<T>> MakeRustLayers(const Settings& settings, const RenderContext<T>& context,
                                                    double pixelScale, const PixelFormat& outputFormat,
                                                    AbortTester& abort, ProgressUpdateSink& progress, int threads);

extern template std::shared_ptr<const RustLayers<unsigned char>>
MakeRustLayers<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, const PixelFormat&,
                              AbortTester&, ProgressUpdateSink&, int);
extern template std::shared_ptr<const RustLayers<unsigned short>>
MakeRustLayers<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, const PixelFormat&,
                               AbortTester&, ProgressUpdateSink&, int);

/// The coverage pass's value at one pixel: v the softened mask (0..1), r the
/// turbulence there, `coverage` and `soften` the settings. 1 for coverage 100
/// or more; otherwise W = 0 below the band Q - N .. Q + N around Q = v O +
/// 0.42 (N = soften / 300, O = (1 + N) - coverage / 100 (1 + 2N) - 0.5), 1
/// above it, and the smooth step across it (0 on an empty band); the result
/// is v W.
double RustCoverageValue(double v, double r, int32_t coverage, int32_t soften);

} // namespace didora::rust
