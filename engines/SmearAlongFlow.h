#pragma once
// A line-integral smear: every selected pixel of a rectangle becomes the
// average of a colour image sampled bilinearly at the points of a short walk
// that starts at the pixel and follows a vector field, forwards and
// backwards. The walk follows either a per-pixel flow field or one constant
// vector. Shared by effects that draw streaks along a direction or a flow.
//
// The walk of pixel (x, y), per direction (forward +1, then backward -1):
//   p = (x, y) as floats; one step from the pixel; while the walk lasts (at
//   most `steps` points, steps = max(1, length / 2), length kept to
//   0..kSmearMaxLength): when the mask at the walker's integer position is at
//   least the sampling threshold (8 bits: >= 128; 16 bits: > 16384) the
//   colour image is sampled at p, every sample added to its sum and the point
//   counted; then one more step. A walk ends when the integer position leaves
//   the walk bounds.
// A step (StepAlongFlow) adds the vector (the constant one, or the flow
// field's at the walker's integer position) to p, or subtracts it; with
// wrapping, p is wrapped into the wrap rectangle (WrapIntoRange); the integer
// position is p truncated toward zero. A non-finite or far position is outside
// every walk bound.
// Sampling: without wrapping SampleBilinearClamped (the point clamped into
// [left, right - 0.01] x [top, bottom - 0.01] of the colour image, the last
// column and row repeating); with wrapping SampleBilinearWrapped (the three
// far corners wrapped into the wrap rectangle). Every sample is
// (1 - fx)(1 - fy) P00 + (1 - fx) fy P01 + fx (1 - fy) P10 + fx fy P11,
// formed in single precision as top = P00 + (P10 - P00) fx, bottom = P01 +
// (P11 - P01) fx, top + (bottom - top) fy (so four equal neighbours give
// exactly their value), truncated to an integer.
// The sums start with the colour image's pixel at (x, y) itself, counted once.
//
// What is written, for the pixels of `rect` (clipped to the output and the
// colour image) whose mask value is not 0; every other output pixel is left
// as it was:
//   - an output without alpha: every colour sample trunc(clamp(sum / count +
//     0.5, 0, max));
//   - an output with alpha: its alpha is the colour image's alpha at (x, y);
//     the colour image must hold premultiplied colours, and every colour
//     sample becomes trunc(clamp(sum * max / alphaSum + 0.5, 0, max)), the
//     alpha-weighted mean of the straight colours the points carry (alphaSum
//     is the sum of the counted points' alpha samples). The output is thus
//     straight (not premultiplied) and needs no conversion afterwards; where
//     alphaSum is 0 the colour samples are left as they were.
// The colour image and the output have the same samples per pixel and alpha
// position; otherwise nothing is written and the result is -1.
//
// Rectangles are right/bottom exclusive, in image coordinates shared by all
// images. The mask is read with its outside value beyond its rectangle; a
// null mask selects every pixel and counts every point. The
// flow field only inside the walk bounds (its own bounds). With the wrap flag
// and a non-empty wrap rectangle the colour image must cover that rectangle.
//
// Progress: from + (to - from) x rows done / rows after every row (the
// vector loop: after every band of up to 16 rows, which it smears in blocks
// of 64 columns).
// Cancellation: the abort tester (may be null) is asked at the start of every
// row (the vector loop: of every band); when it answers true the pass returns
// 1 at once, the remaining rows untouched. Out of memory inside the pass
// returns -108. Otherwise 0.
//
// T is unsigned char (max 255) or unsigned short (max 32768). Threads: the
// pass only reads the colour image, the mask and the flow field (any number
// of calls may share them) and writes the output pixels of `rect`; it keeps
// no state between calls.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include <cstdint>

namespace didora {

/// The largest smear length in steps (both directions together); longer
/// lengths are taken as this. Keeps the 16-bit sums within 32 bits.
constexpr int32_t kSmearMaxLength = 32768;

/// Where a walk's steps come from: the constant vector when `useConstant`,
/// otherwise the flow field's vector at the walker's integer position.
struct FlowVectorSource {
    bool useConstant = false;
    Vector2<float> constant;
};

/// The smear along a per-pixel flow field (or, with `source.useConstant`, the
/// constant vector; the flow field then serves only as the walk bounds: its
/// samples are not read). See the top of this header.
template <typename T>
KWResult SmearAlongFlow(const FlowVectorSource& source, const Image<T>& color, const SingleChannelImage<T>* mask,
                        const SingleChannelImage<Vector2<float>>& flow, Image<T>& output, const Rect& rect,
                        int32_t length, bool wrap, const Rect& wrapRect, AbortTester* abortTester,
                        ProgressUpdateSink* progress, double from, double to);

/// The smear along one constant vector, walks bounded by `walkBounds`: the
/// same as SmearAlongFlow with a constant source and a flow field over
/// `walkBounds`, without one being made.
template <typename T>
KWResult SmearAlongConstant(const Vector2<float>& direction, const Image<T>& color, const SingleChannelImage<T>* mask,
                            const Rect& walkBounds, Image<T>& output, const Rect& rect, int32_t length, bool wrap,
                            const Rect& wrapRect, AbortTester* abortTester, ProgressUpdateSink* progress, double from,
                            double to);

/// x wrapped into [low, low + period): low + WrapCoordinate(x - low, period)
/// in double, stored as a float that is kept below low + period (the nearest
/// float can round up onto it). A period of 0 or less leaves x.
float WrapIntoRange(float x, int32_t low, int32_t period);

/// One step of a walk (see the top of this header): moves (px, py) by the
/// vector (added for direction > 0, subtracted otherwise), wraps it when
/// `wrap` (and the wrap rectangle is not empty), sets (ix, iy) to the
/// position truncated toward zero and returns whether that lies inside
/// `walkBounds`. (ix, iy) must lie inside the flow field when its vector is
/// read.
bool StepAlongFlow(const FlowVectorSource& source, float& px, float& py, int32_t& ix, int32_t& iy, int direction,
                   const SingleChannelImage<Vector2<float>>* flow, const Rect& walkBounds, bool wrap,
                   const Rect& wrapRect);

/// The bilinear samples of `image` at (x, y), clamped as described at the top
/// of this header, into out[0 .. samples per pixel - 1].
template <typename T>
void SampleBilinearClamped(const Image<T>& image, float x, float y, int32_t* out);

/// The bilinear samples of `image` at (x, y), which lies in `wrapRect`: the
/// corner (floor x, floor y) as it is, the columns and rows beyond wrapped
/// into `wrapRect` with PositiveModulo.
template <typename T>
void SampleBilinearWrapped(const Rect& wrapRect, const Image<T>& image, float x, float y, int32_t* out);

extern template KWResult SmearAlongFlow<unsigned char>(const FlowVectorSource&, const Image<unsigned char>&,
                                                       const SingleChannelImage<unsigned char>*,
                                                       const SingleChannelImage<Vector2<float>>&, Image<unsigned char>&,
                                                       const Rect&, int32_t, bool, const Rect&, AbortTester*,
                                                       ProgressUpdateSink*, double, double);
extern template KWResult SmearAlongFlow<unsigned short>(const FlowVectorSource&, const Image<unsigned short>&,
                                                        const SingleChannelImage<unsigned short>*,
                                                        const SingleChannelImage<Vector2<float>>&,
                                                        Image<unsigned short>&, const Rect&, int32_t, bool, const Rect&,
                                                        AbortTester*, ProgressUpdateSink*, double, double);
extern template KWResult SmearAlongConstant<unsigned char>(const Vector2<float>&, const Image<unsigned char>&,
                                                           const SingleChannelImage<unsigned char>*, const Rect&,
                                                           Image<unsigned char>&, const Rect&, int32_t, bool,
                                                           const Rect&, AbortTester*, ProgressUpdateSink*, double,
                                                           double);
extern template KWResult SmearAlongConstant<unsigned short>(const Vector2<float>&, const Image<unsigned short>&,
                                                            const SingleChannelImage<unsigned short>*, const Rect&,
                                                            Image<unsigned short>&, const Rect&, int32_t, bool,
                                                            const Rect&, AbortTester*, ProgressUpdateSink*, double,
                                                            double);

} // namespace didora
