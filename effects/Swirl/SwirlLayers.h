#pragma once
// What one Swirl render prepares once and every cell then only reads: the
// flow field (one unit vector per pixel, the gradient of a scalar pattern
// turned by the twist) and the colour layer (the image or a solid colour with
// per-pixel brightness noise, premultiplied when it has alpha), both over
// the effect rectangle at render scale R (the selection's rectangle).
//
// The pattern is random lattice noise ('SWra', cells of the feature size in
// full-resolution pixels, so one seed gives the same whirlpools at every
// preview scale) or the image's brightness blurred by 0.3 x the feature size
// (every other pattern code). Without tiling the pattern reaches one pixel
// beyond R so that every gradient has both neighbours; with tiling the
// neighbours wrap around R.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Swirl/SwirlParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include <functional>
#include <memory>

namespace didora::swirl {

template <typename T>
struct PreparedSwirl {
    explicit PreparedSwirl(const Rect& r, const PixelFormat& format) : flow(r), colorLayer(format, r) {}
    SingleChannelImage<Vector2<float>> flow;
    Image<T> colorLayer;
};

/// Runs body(0) .. body(count - 1), possibly on several threads.
using SwirlParallelFor = std::function<void(int count, const std::function<void(int)>& body)>;

/// The flow field and colour layer of `s` for `context` (its selection
/// rectangle at render scale, reference rectangle and source), at pixel scale
/// `scale`; null when that rectangle is empty. Progress 0..1. Throws
/// RenderAbortException when cancelled, std::bad_alloc when memory runs out
/// (also for a rectangle beyond 2^28 pixels).
template <typename T>
std::shared_ptr<const PreparedSwirl<T>>
MakePreparedSwirl(const Settings& s, const RenderContext<T>& context, double scale, AbortTester& abort,
                  ProgressUpdateSink& progress, int threads, const SwirlParallelFor& parallelFor);

/// The unit flow vector of gradient (gx, gy) turned by `angle` radians:
/// (gx, gy) divided by its length ((1, 0) below a length of 1e-10), then
/// (cos t gx + sin t gy, -sin t gx + cos t gy), as floats.
Vector2<float> TurnedFlow(double gx, double gy, double cosine, double sine);

} // namespace didora::swirl
