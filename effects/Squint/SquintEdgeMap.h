#pragma once
// The Squint kernel: the outline of the picture's soft structure.
//
// Colour channel 1 of the source, scaled by the Streak Brightness gain, is
// the input field F (single precision); F is blurred with a multirate
// Gaussian of the Ghost Radius (edges replicated); D is the magnitude of F's
// central-difference gradient, taken on every pixel of F's rectangle but its
// outermost ring (which stays 0); the output is D normalised by the largest
// D of the rectangle, in every colour channel, with full alpha. Neither the
// source's alpha nor the selection reaches the output.
//
// Prepare once: F is made and blurred, and the largest D found, once per
// render over one rectangle that does not depend on how the area is cut
// into chunks and cells (the source rectangle SquintSourceRect gives); the
// cells compute D from the shared F. A render in one chunk (the pipeline's
// own cut) gives exactly what each cell would give with its own F over the
// chunk's source, without a field per task; smaller chunks give the same.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: PrepareSquintEdgeMap runs on one task and splits its passes over
// `threads` (the waiting tasks of the render); cells only read the map.

#include "effects/Squint/SquintParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

namespace didora::squint {

/// What every cell of one render reads.
struct SquintEdgeMap {
    /// F after the blur, over the source rectangle; null without a source.
    boost::shared_ptr<SingleChannelImage<float>> field;
    /// F's rectangle shrunk by one pixel: where the gradient is taken.
    Rect inner;
    /// n: the largest D, at least s / M (float), s the context's pixel
    /// scale (1 for a render at full resolution).
    float normaliser = 1.0f;
};

/// The source rectangle every chunk of a render reads (before the driver
/// clips it to the image): the render area (SquintRenderArea of the context's
/// selection rectangle at render scale, cut to the output) together with
/// `chunk`, grown by SourceMargin. With the pipeline's one chunk per render
/// this is the chunk grown by the margin.
template <typename T>
Rect SquintSourceRect(const Settings& settings, const Rect& chunk, const Rect& scaledSelectionRect,
                      const RenderContext<T>& context);

/// The sample of a pixel of `format` that the kernel reads: colour channel 1
/// (index 2 with alpha first, else 1); a format with a single colour channel
/// has none, and its colour channel 0 is read.
int32_t InputSampleIndex(const PixelFormat& format);

/// Makes the map from the context's source: F, the blur (progress 0..1 on
/// `progress`), the largest D. Throws RenderAbortException when cancelled
/// (asked at every row of F and inside the blur), std::bad_alloc when F
/// cannot be had.
template <typename T>
std::shared_ptr<const SquintEdgeMap> PrepareSquintEdgeMap(const Settings& settings, const RenderContext<T>& context,
                                                          int threads, AbortTester& abort,
                                                          ProgressUpdateSink& progress);

/// Writes every pixel of `cell`: floor(D x M / n + 0.5) (float, kept to
/// 0..M) in every colour sample, M in the alpha sample; 0 where D is not
/// taken (the outer ring of the source rectangle and anything beyond it).
template <typename T>
void DrawSquintCell(const SquintEdgeMap& map, Image<T>& cell);

/// How many maps this process has made (each render makes one).
int64_t SquintEdgeMapsMade();

} // namespace didora::squint
