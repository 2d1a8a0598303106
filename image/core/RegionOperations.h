#pragma once
// Blending and alpha operations over rectangles of whole images. Each exists
// for unsigned char (maximum 255) and unsigned short (maximum 32768) samples.
//
// Rectangles are in image coordinates: images with different bounds line up
// by coordinates, not by their first pixels. "Unclipped" operations need a
// rectangle inside every image involved. Integer divisions truncate toward
// zero. None reports progress; the only shared state is the 8-bit compositing
// table (CompositeOverTable), built once on first use.
//
// Colour samples are each image's colorChannels colour samples (after a
// leading alpha sample, if any); alpha samples follow each image's own
// alphaLast.

#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"

namespace didora {

/// destination = top over bottom over the rectangle (unclipped); the
/// destination may be the bottom (or the top) image itself. A top without
/// alpha counts as opaque.
///  - bottom with alpha: c = bA * (max - tA) / max (8-bit: from the table),
///    A = tA + c; colour = (c * bottom + top * tA) / A and alpha A; with A = 0
///    only the alpha (0) is written. 8-bit top alpha 255 copies the top's
///    colour with alpha 255; top alpha 0 gives alpha bA and the bottom's colour
///    (colour untouched when bA is 0).
///  - bottom without alpha: colour = bottom + (top - bottom) * tA / max; no
///    alpha written.
/// The destination's alpha is written only when it has alpha.
template <typename T>
void CompositeOver(const Rect& rect, const Image<T>& top, const Image<T>& bottom, Image<T>& destination);

/// Applies a selection: over the rectangle clipped to the mask's bounds, every
/// destination sample d becomes s + (d - s) * m / max (s the source's sample at
/// the same index, m the mask sample): m = 0 restores the source, m = max keeps
/// the destination. Pixels outside the mask's bounds are not touched. The
/// clipped rectangle must lie inside source and destination.
template <typename T>
void MaskedMerge(const Rect& rect, const Image<T>& source, const SingleChannelImage<T>& mask, Image<T>& destination);

/// destination alpha = destination alpha * source alpha / max over the
/// rectangle (unclipped); nothing unless both images have alpha.
template <typename T>
void MultiplyAlphaByAlpha(const Rect& rect, const Image<T>& source, Image<T>& destination);

/// destination alpha = source alpha * m / max over the rectangle (unclipped),
/// m the mask sample, or the mask's outside value beyond its bounds; nothing
/// unless both images have alpha.
template <typename T>
void MultiplyAlphaByMask(const Rect& rect, const Image<T>& source, const SingleChannelImage<T>& mask,
                         Image<T>& destination);

/// Over the rectangle clipped to both images, each destination pixel takes
/// the source pixel's first samples index for index, no format check (as many
/// as both pixels hold); nothing when the source has no samples.
template <typename T>
void CopySamples(const Image<T>& source, Image<T>& destination, const Rect& rect);

} // namespace didora
