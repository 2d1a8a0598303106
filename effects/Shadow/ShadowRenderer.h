#pragma once
// The Shadow kernel in two parts: what a render prepares once (the working
// image of the shape over the effect area and its margin, faded and blurred,
// and the map from output pixels back onto the effect area), and what each
// cell then draws from it.
//
// Working image. Mask path (every drop shadow, and a perspective shadow in
// the shadow colour): the selection mask over the working rectangle (the
// effect area grown by the blur reach rounded up), 0 outside the mask. Colour
// path (a perspective shadow reflecting the selection): the selected pixels
// themselves with premultiplied alpha (alpha = mask x source alpha / max;
// source pixels missing from the source image count as transparent). A
// perspective shadow fades row by row (factor 1 - fade at the working
// rectangle's top row, rising towards 1 at its bottom) and is blurred by the
// perspective blur when it has a perspective blur, else by the Gaussian of
// sigma 0.4 x the overall blur; a drop shadow is only blurred by that
// Gaussian.
//
// Cells. Every output pixel is mapped back through ShadowInverseMap (pixels
// whose point is rejected keep their colour), the working image is sampled
// bilinearly there (0 outside the working rectangle) and the shadow pixel, in
// the shadow colour (mask path) or the unpremultiplied sampled colour, at the
// opacity, is composited: behind the output pixel when the layer's
// transparency is the shape, otherwise over it with its alpha cut by the
// selection's coverage of the pixel.
//
// Seams: the working image depends only on the effect area, the whole
// selection mask and the setting; without a selection mask the fully
// selected mask covers the effect area (not the chunk's source), so chunks
// and cells agree whatever the cut.
//
// T is unsigned char (max 255) or unsigned short (max 32768).

#include "effects/Shadow/ShadowGeometry.h"
#include "effects/Shadow/ShadowParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace didora::shadow {

template <typename T>
struct ShadowPrepared {
    /// False: nothing to draw (no effect area); every pixel keeps its colour.
    bool draws = false;
    bool colourPath = false;
    /// The layer's transparency is the shape: the shadow goes behind the layer.
    bool behindLayer = false;
    Rect workRect;
    /// The selection at render scale: a view of the job's mask, or a fully
    /// selected mask over the effect area.
    boost::shared_ptr<SingleChannelImage<T>> mask;
    std::unique_ptr<SingleChannelImage<T>> maskWork; ///< mask path
    std::unique_ptr<Image<T>> colourWork;            ///< colour path, premultiplied
    ShadowInverseMap map;
    /// The shadow is the effect area moved by `offset`: a pixel's point is
    /// the pixel minus the offset (ShadowGeometry::IsTranslation).
    bool translation = false;
    DoublePoint offset;
    /// The bounds of the working image's samples (mask path) or alphas
    /// (colour path) that are not 0: the shadow is transparent wherever its
    /// point lies a pixel or more outside them.
    Rect support;
    double opacity = 0.0;      ///< 0..1
    int32_t opacitySample = 0; ///< the opacity as a sample (colour path)
    /// The shadow colour's samples in the output's colour model (mask path).
    T colour[4] = {0, 0, 0, 0};
};

/// Prepares a render from the context's effect area, selection mask, source
/// (colour path only: at least over the effect area) and output format. Uses
/// up to `threads` threads for the blurs and the colour path's working image.
/// Progress 0..1. Throws RenderAbortException when cancelled and
/// std::bad_alloc when the working image cannot be had.
template <typename T>
std::shared_ptr<const ShadowPrepared<T>> PrepareShadow(const RenderContext<T>& context, const Settings& settings,
                                                       int threads, AbortTester& abort, ProgressUpdateSink& progress);

/// Draws the shadow into `cell` (a view of the context's output, which holds
/// the source there). The source must cover the cell. Progress 0..1 by rows;
/// abort asked at every row.
template <typename T>
void RenderShadowCell(const ShadowPrepared<T>& prepared, const RenderContext<T>& context, Image<T>& cell,
                      AbortTester& abort, ProgressUpdateSink& progress);

extern template std::shared_ptr<const ShadowPrepared<unsigned char>>
PrepareShadow<unsigned char>(const RenderContext<unsigned char>&, const Settings&, int, AbortTester&,
                             ProgressUpdateSink&);
extern template std::shared_ptr<const ShadowPrepared<unsigned short>>
PrepareShadow<unsigned short>(const RenderContext<unsigned short>&, const Settings&, int, AbortTester&,
                              ProgressUpdateSink&);
extern template void RenderShadowCell<unsigned char>(const ShadowPrepared<unsigned char>&,
                                                     const RenderContext<unsigned char>&, Image<unsigned char>&,
                                                     AbortTester&, ProgressUpdateSink&);
extern template void RenderShadowCell<unsigned short>(const ShadowPrepared<unsigned short>&,
                                                      const RenderContext<unsigned short>&, Image<unsigned short>&,
                                                      AbortTester&, ProgressUpdateSink&);

} // namespace didora::shadow
