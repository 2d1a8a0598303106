#pragma once
// The Extrude kernel: what a render prepares once (the rectangles, the face
// image shaded as a shallow bevel and premultiplied, the row of copies the
// side faces are swept from, the smoothing filter) and what each cell then
// draws from it (the side faces, their smoothing, the object's own pixels in
// front).
//
// Rectangles (render pixels; lengths at full resolution, pixel scale 1, as
// the working area is always taken): S the selection rectangle; F = S grown
// by its taper margins and moved by the extrusion offset; P = (S united with
// F) within the source frame, where the selection mask is read; L = (S grown
// by ceil(3 t) united with F grown by ceil(taper / 100 x 3 t)) within P, the
// working rectangle, t the smoothing length. Only the side-face sweep uses
// the render's pixel scale for its distance.
//
// Face image A over L: the side-face colour (the source's colours for fill
// mode 'fiB2', else colour 0 of 'EXlf'), alpha = the selection mask (0
// outside its rectangle; the smaller of mask and source alpha when the source
// has one); darkened by the shadowing, lit (ShadeFace) and premultiplied.
//
// A cell over M = L within the cell: the side image B over Q = M grown by
// the smoothing's radius (not at all without smoothing) within L is the sweep
// of A (RenderSideFaces), unpremultiplied,
// smoothed when the smoothness value is above 0 (the bilateral filter; what
// lies in L outside Q is transparent and never reaches M); then the front
// face (the source pixel with the mask's alpha) goes over B, and the result
// over the output. Pixels outside L keep the source.
//
// T is unsigned char (max 255) or unsigned short (max 32768).

#include "effects/Extrude/ExtrudeParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/BilateralFilter.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

namespace didora::extrude {

/// The distance from the edge over which the face rises.
constexpr double kFaceRiseDistance = 10.0;
/// The light's inclination and highlight size on the face.
constexpr double kFaceLightInclination = 62.0;
constexpr double kFaceHighlightSize = 50.0;
/// The face's height gradient is the central difference times this.
constexpr double kFaceGradientScale = 2.5;
/// Range sigmas of the smoothing, per depth.
constexpr double kRangeSigma8 = 25.0;
constexpr double kRangeSigma16 = 3276.0;

/// The row of copies RenderSideFaces draws: copy i is the face scaled by
/// 1 / inverseScale[i] about `centre` and moved to centres[i].
struct SideFaceCopies {
    DoublePoint centre;
    std::vector<double> inverseScale;
    std::vector<DoublePoint> centres;

    /// For the selection rectangle `selection` (its taper margins), the taper
    /// and the extrusion vector (dx, dy) in render pixels: span = 1.5 x the
    /// largest move of a side of the front rectangle, n = ceil(span) copies,
    /// f = i / span, inverse scale 1 / (1 + k f) with k = (min(1 / w, 1 / h) -
    /// 1) x taper / 100, centre moved by (dx f, dy f). No copies for an empty
    /// selection.
    static SideFaceCopies For(const Rect& selection, int32_t taper, const Vector2<double>& vector);
};

template <typename T>
struct ExtrudePrepared {
    /// False: nothing to draw (no working rectangle); every pixel keeps the source.
    bool draws = false;
    Rect work; ///< L
    bool smooth = false;
    /// The selection at render scale: a view of the job's mask, or a fully
    /// selected mask over P.
    boost::shared_ptr<SingleChannelImage<T>> mask;
    /// A: shaded and premultiplied, over L.
    std::unique_ptr<Image<T>> face;
    SideFaceCopies copies;
    std::unique_ptr<BilateralFilter> smoothing;
};

/// Shades the face image in place: colour samples times 1 - shadowing / 200
/// when the shadowing is above 0 (every pixel); then, for every pixel whose
/// alpha is not 0, ShadeAndHighlightPixel with ambient 1 and strength 1 under
/// a light from `lightDirection` at inclination 62 (highlight size 50,
/// brightness `highlightBrightness`, highlight colour `highlight`), the
/// gradient 2.5 x the central differences of a height field that is 0
/// outside the mask's contour (threshold 127.5 / 16384), |d| / 10 within 10
/// pixels inside it (slightly negative within a pixel outside) and 1 deeper
/// inside; the alpha is kept. Up to `threads` threads; the same result for
/// any number. Throws RenderAbortException, std::bad_alloc.
template <typename T>
void ShadeFace(Image<T>& face, const SingleChannelImage<T>& mask, double shadowing, int32_t lightDirection,
               int32_t highlightBrightness, const KWColor& highlight, int threads, AbortTester& abort,
               ProgressUpdateSink& progress);

/// Writes every pixel of `sides` (premultiplied alpha, zeros where no copy
/// reaches): for each copy i = 2 .. n - 1, the point P = centre + (pixel -
/// centres[i]) x inverseScale[i]; copies whose mask sample at P is 0 are
/// skipped; otherwise the face's bilinear sample at P (clamped into the face,
/// neighbours beyond its last row and column repeating them, each sample
/// truncated) goes behind what the pixel holds (B + v - floor(v x b / max),
/// b its alpha before), until the pixel is opaque. `face` is premultiplied.
/// Abort asked at every row.
template <typename T>
void RenderSideFaces(const Image<T>& face, const SingleChannelImage<T>& mask, const SideFaceCopies& copies,
                     Image<T>& sides, AbortTester& abort, ProgressUpdateSink& progress);

/// Prepares a render (see the top of this file) from the context's selection
/// rectangle, mask, source (over P at least) and pixel scale, on up to
/// `threads` threads. Progress 0..1. Throws RenderAbortException and
/// std::bad_alloc.
template <typename T>
std::shared_ptr<const ExtrudePrepared<T>> PrepareExtrude(const RenderContext<T>& context, const Settings& settings,
                                                         int threads, AbortTester& abort, ProgressUpdateSink& progress);

/// Draws `cell` (a view of the context's output, which holds the source
/// there) from the preparation. The source must cover the cell. Progress
/// 0..1.
template <typename T>
void RenderExtrudeCell(const ExtrudePrepared<T>& prepared, const RenderContext<T>& context, Image<T>& cell,
                       AbortTester& abort, ProgressUpdateSink& progress);

} // namespace didora::extrude
