#pragma once
// The shape mask handed to the render server: where in the host's image the
// effect applies. It comes from the layer's transparency (a layer without a
// selection), from the selection mask, or from the filter rectangle.
//
// The mask is an owned one-channel KWImageBuffer in the host's sample depth
// (1, 2 or 4 bytes: unsigned char 0..255, unsigned short 0..32768, float
// 0..1), rows padded to 4 bytes, bounds in document coordinates. No mask
// means the whole image.

#include "image/core/KWImageBuffer.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <memory>

namespace didora::plugin {

/// Full value of a mask sample: 255, 32768 or 1.0.
template <typename T>
constexpr T FullMaskValue();
template <>
constexpr unsigned char FullMaskValue<unsigned char>() { return 255; }
template <>
constexpr unsigned short FullMaskValue<unsigned short>() { return 32768; }
template <>
constexpr float FullMaskValue<float>() { return 1.0f; }

/// Builds the run's shape mask from the current record. Returns 0, -108 when
/// memory runs out, -1 for a host depth other than 8, 16 or 32 bits, or the
/// mapped result of a failed plane read. `mask` is null when the mask is the
/// whole image (and after any failure).
int32_t BuildShapeMask(std::unique_ptr<KWImageBuffer>& mask, bool allowTransparency, bool& transparencyIsMask,
                       bool& maskCoversAll);

/// The smallest rectangle holding every sample that is non-zero (float:
/// above 0); {0, 0, 0, 0} when there is none.
template <typename T>
Rect NonZeroBounds(const KWImageBuffer& image);

/// Over the overlap of the two bounds, each 8-bit sample v of `source`
/// becomes v, (v * 32768 + 128) / 255 or v / 255.0f in `destination`.
template <typename T>
void CopyMaskSamples(const KWImageBuffer& source, KWImageBuffer& destination);

/// A one-channel mask over `bounds` of full value (null for the image rectangle).
template <typename T>
std::unique_ptr<KWImageBuffer> ShapeMaskFromFilterRect(const Rect& filterRect, const Rect& imageRect);
/// A mask copied from the transparency plane over its non-zero extent.
template <typename T>
std::unique_ptr<KWImageBuffer> ShapeMaskFromTransparency(const KWImageBuffer& plane, const Rect& filterRect,
                                                         const Rect& imageRect, bool& maskCoversAll,
                                                         bool& transparencyIsMask);
/// A mask converted from the 8-bit selection.
template <typename T>
std::unique_ptr<KWImageBuffer> ShapeMaskFromSelection(const KWImageBuffer& selection, const Rect& imageRect,
                                                      bool& maskCoversAll);

} // namespace didora::plugin
