#pragma once
// The water streaks' smear: every pixel of a rust layer trails a fading run
// of its colour down its column.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "image/core/Image.h"

namespace didora {
class AbortTester;
}

namespace didora::rust {

/// Smears `image` (a layer with alpha) downwards in place. Each column is
/// walked from the image's top row down with a trail ("current") and the
/// trail of the row above ("previous"), both straight-alpha float pixels
/// (colour as stored, alpha 0..1) starting transparent, and the last row in
/// which the column had solid rust (stored alpha above 1 % of the maximum),
/// starting at the top row. In row y: the trail takes the pixel over it
/// (S over current), a solid pixel sets the last row to y, and the trail's
/// alpha is multiplied by exp(-(y + 1 - last) / length^2); then the pixel
/// becomes the previous row's trail over it, colour samples rounded
/// ((int)(v + 0.5)) and alpha clamped to 0..1 times the maximum, truncated.
/// A pixel n rows below its column's last solid pixel so keeps
/// exp(-n(n + 1) / (2 length^2)) of the trail's strength there.
///
/// Columns are independent: blocks of them are smeared on up to `threads`
/// threads (ParallelFor), with the same result for any count. The abort
/// tester is asked in every row of every block; cancellation leaves as
/// RenderAbortException. Images without alpha or rows are left alone.
template <typename T>
void SmearStreaks(Image<T>& image, double length, AbortTester& abort, int threads);

extern template void SmearStreaks<unsigned char>(Image<unsigned char>&, double, AbortTester&, int);
extern template void SmearStreaks<unsigned short>(Image<unsigned short>&, double, AbortTester&, int);

} // namespace didora::rust
