#pragma once
// Conversions between size values, percentages and pixels. Adaptive sizes are
// percent of a reference length (the diagonal of a reference rectangle unless
// said otherwise) times the parameter's adaptive factor; pixel counts are
// divided by the render scale. All in single precision as stated; the
// diagonal of R is sqrtf(w*w + h*h) with the int width and height converted to
// float first.
//
// The four conversion functions are pure and may run on worker threads.

#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/Rect.h"

namespace didora {

/// sqrtf(w*w + h*h) of the rectangle, in float.
float DiagonalLength(const Rect& r);

/// 'FSad': ((value * 0.01f) * factor * diagonal) / scale in float; any other
/// mode: value / scale divided in double and rounded to float once.
float MultiModeValueToPixels(const Rect& reference, float scale, float factor, const MultiModeValue& v);

/// ((percent * 0.01f) * factor * diagonal) / scale in float.
float AdaptiveToPixels(const Rect& reference, float scale, float factor, double percent);

/// 50 for an empty reference rectangle; else pixels * scale / (factor *
/// diagonal * 0.01f), the denominator formed in float, the rest in double.
float PixelsToAdaptive(const Rect& reference, float scale, float factor, double pixels);

/// Five pixels of a 500 x 500 picture as a percentage of its diagonal with
/// the factor 0.01 (PixelsToAdaptive, computed once per process): through
/// AdaptiveToPixels(reference, scale, 0.01f, ...) it gives those five pixels
/// scaled by the ratio of the reference's diagonal to the 500 x 500 one's.
/// Safe on any thread.
float FivePixelsOf500();
/// As AdaptiveToPixels with a given length in place of the diagonal.
float PercentOfLengthToPixels(float length, float scale, float factor, double percent);

/// The host's selection bounds, or its image bounds when the selection is
/// empty: the reference rectangle of in-preview geometry. UI thread.
Rect SelectionOrImageRect();

} // namespace didora
