#pragma once
// What a Snow Drift render makes once per chunk, from the render's plan, and
// every cell of the chunk then reads: the snow field F (the snow's
// thickness: solid at and above the plan's snow level, fading below it), the
// surface texture S, and the dust layer D.
//
// Each image covers the chunk and a margin wide enough that every value the
// chunk's cells read is the value an unbounded image would hold: F's margin
// covers its horizontal smoothing and twice the reach of its edge ramp's
// distance transform (whose results depend only on samples within as many
// pixels as it measures); S and D reach so far beyond the chunk that their
// recursive blurs forget the ends of their lines. So chunks of any size,
// cells of any count and preview scales give the same pixels.
//
// F: the piles of the plan accumulated in their order; a horizontal box
// filter (HorizontalBoxFilter); speckles where F exceeds half the level;
// then everything just outside the level contour replaced by a linear ramp
// from the level down to 0 at the ramp width (the edge ramp), which smooths
// the snow's outline and clears loose traces near it.
// S: grain where the noise beats the roughness, blurred.
// D: fine noise speckles everywhere (fading down the effect area) and on
// bright source pixels, blurred slightly.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768): the
// depth of the source the dust reads.

#include "effects/SnowDrift/SnowDriftPlan.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

#include <functional>
#include <memory>

namespace didora::snowdrift {

/// How far D reaches beyond the chunk, and so how much source beyond the
/// chunk a task asks for.
constexpr int32_t kDustMargin = 24;

struct SnowDriftChunk {
    std::unique_ptr<SingleChannelImage<float>> field;   ///< F; null when no pile reaches the chunk
    std::unique_ptr<SingleChannelImage<float>> texture; ///< S; null with F
    std::unique_ptr<SingleChannelImage<float>> dust;    ///< D; null without dust
};

/// Runs body(0) .. body(count - 1) in any order, on any threads.
using PieceRunner = std::function<void(int count, const std::function<void(int)>& body)>;

/// F's margin beyond the chunk: 2 ceil(maximum distance) + 8.
int32_t FieldMargin(const SnowDriftPlan& plan);
/// S's margin beyond where F can be above 0: ceil(16 sigma) + 8.
int32_t TextureMargin(const SnowDriftPlan& plan);

/// Makes the chunk's images; `frame` is the render's whole output frame
/// (S and D are clipped to it, as the source is). Pieces run through
/// `pieces`, the engines get `threads`. Throws RenderAbortException when
/// cancelled, std::bad_alloc when out of memory.
template <typename T>
std::shared_ptr<const SnowDriftChunk>
MakeSnowDriftChunk(const SnowDriftPlan& plan, const RenderContext<T>& context, const Rect& chunk, const Rect& frame,
                   const PieceRunner& pieces, int threads, AbortTester& abort, ProgressUpdateSink& progress);

extern template std::shared_ptr<const SnowDriftChunk>
MakeSnowDriftChunk<unsigned char>(const SnowDriftPlan&, const RenderContext<unsigned char>&, const Rect&, const Rect&,
                                  const PieceRunner&, int, AbortTester&, ProgressUpdateSink&);
extern template std::shared_ptr<const SnowDriftChunk>
MakeSnowDriftChunk<unsigned short>(const SnowDriftPlan&, const RenderContext<unsigned short>&, const Rect&, const Rect&,
                                   const PieceRunner&, int, AbortTester&, ProgressUpdateSink&);

// The steps, open to tests.

/// Adds every pile of the plan that meets `rows` (rows of F) into F, in the
/// plan's order.
void AccumulatePiles(const SnowDriftPlan& plan, SingleChannelImage<float>& F, const Rect& rows, AbortTester& abort);

/// With h = width / 2 (integer division), each sample of `rows` becomes the
/// sum of the 2h + 1 samples of its row centred on it, as they were before,
/// divided by `width`; samples beyond the image count as 0.
void HorizontalBoxFilter(SingleChannelImage<float>& image, int32_t width, const Rect& rows, AbortTester& abort);

/// The edge ramp over `rect`: every pixel outside the level contour of F
/// (F below the level) within the maximum distance of it takes
/// level x (1 - min(1, d / ramp width)), d its distance to the contour;
/// every other pixel keeps its value.
void ApplyEdgeRamp(const SnowDriftPlan& plan, SingleChannelImage<float>& F, const Rect& rect, int threads,
                   AbortTester& abort);

/// Luminance of a source pixel in 0..channel maximum by colour model: RGB
/// (9798 R + 19234 G + 3736 B + 16384) >> 15; HSB the third sample; CMYK the
/// RGB formula of C K / max, M K / max, Y K / max; Lab the first; grey (and
/// model 500) the pixel's first sample; any other model 0.
template <typename T>
int32_t Luminance(const T* pixel, const PixelFormat& format);

} // namespace didora::snowdrift
