#pragma once
// Anti-aliased discs, tapered segments and flashes drawn into single-channel
// float and double images by raising pixels (maximum blending). They draw the
// cores of bolts and the crack maps of veins.
//
// Pixels are sampled at their integer coordinates; boxes exclude right and
// bottom. Without tile mode a shape's box is cut to the image. The float
// forms have a tile mode: the box is scanned unclipped (up to a tile beyond
// the tile, see RasterWalk.h) and each pixel is wrapped into `tile` and
// written when it lands in the image.
//
// No state between calls; each call writes only its own image.

#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

namespace didora {

/// Raises pixels to the coverage of a flat-ended segment of half-width w0 at
/// p0 and w1 at p1. Half-widths below 1 are drawn as 1 with the peak scaled
/// down: peak = clamp(min(w0, w1), 0, 1) * intensity. Each pixel of the
/// quadrilateral's box becomes max(pixel, clamp(smallest signed distance to
/// its four edges, 0, 1) * peak): a one-pixel soft edge on all four sides.
void DrawTaperedSegment(SingleChannelImage<float>& image, const DoublePoint& p0, double w0, const DoublePoint& p1,
                        double w1, float intensity, bool tileable, const Rect& tile);

/// Raises pixels to the coverage of a disc: with e = max(radius, 1), each
/// pixel of the box around the centre with half side e becomes max(pixel,
/// clamp(e - distance, 0, 1) * intensity * clamp(radius, 0, 1)).
void DrawDisc(SingleChannelImage<float>& image, const DoublePoint& center, double radius, float intensity,
              bool tileable, const Rect& tile);

/// The double-sample forms of the two above, without tile mode.
void DrawTaperedSegment(SingleChannelImage<double>& image, const DoublePoint& p0, double w0, const DoublePoint& p1,
                        double w1, double intensity);
void DrawDisc(SingleChannelImage<double>& image, const DoublePoint& center, double radius, double intensity);

/// An elliptical flash of radii (rx, ry): with o the normalised elliptical
/// distance of a pixel, t = 1 - 2 o^2 below 0.5, 2 (1 - o)^2 up to 1 and 0
/// beyond; each pixel of the box becomes pixel + t * (max(pixel, value) -
/// pixel), so a pixel already brighter than value is unchanged.
void DrawFlash(SingleChannelImage<double>& image, const DoublePoint& center, const DoublePoint& radii, double value);

} // namespace didora
