#pragma once
// The last pass of a Ripples cell: the rippled picture from a wave height
// field. Where the water is not flat each pixel looks through the surface at
// a refracted point of the source, may mirror the prepared reflection map,
// gets the light's specular highlight, and is written into the output
// blended by the ripple mask.
//
// T is unsigned char (maximum 255) or unsigned short (maximum 32768); the
// shading is in double precision.
//
// Threads: ShadeRect writes only the output pixels of its cell; every other
// input is only read (the prepared map by many shaders at once).

#include "effects/framework/core/AbortTester.h"
#include "engines/LightSource.h"
#include "image/core/Image.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/PreparedReflectionMap.h"

#include <cstdint>
#include <vector>

namespace didora::ripples {

/// this[i] = this[i] + (top[i] - this[i]) x opacity / max for every colour
/// sample of `pixel` (integer arithmetic, the division truncated toward
/// zero); the alpha sample is left. `opacity` runs 0..max (255 or 32768).
template <typename T>
void BlendToward(Pixel<T>& pixel, const Pixel<T>& top, int32_t opacity);

template <typename T>
struct RipplesSurfaceShader {
    const Image<T>* source = nullptr;                    ///< read at refracted points
    const SingleChannelImage<T>* rippleMask = nullptr;   ///< weight of the ripples, 0..max; outside value beyond it
    const SingleChannelImage<double>* heights = nullptr; ///< wave heights; below 1e-6 the water is flat
    const LightSource<double>* light = nullptr;
    Image<T>* output = nullptr; ///< holds the source pixels on entry; the source's format
    /// The picture's frame: the rectangle the refracted points are mirrored
    /// into and the reflection is looked up over (the source's bounds when
    /// empty). A source that is only part of the frame must hold every point
    /// the cell's water can refract to.
    Rect frame;
    double maxHeight = 1.0;  ///< the height field's scale, for the reflection
    double refraction = 0.0; ///< 0..1
    bool blendWithMask = true;
    bool reflectionEnabled = false;
    double reflectionStrength = 0.0; ///< 0..1
    const PreparedReflectionMap* reflectionMap = nullptr;
    /// Memory the reflection remembers its map coordinates in, handed on
    /// from one call to the next (null: each call makes its own).
    std::vector<double>* coordinateMemory = nullptr;

    /// Shades every pixel of `cell` into the output, row by row, testing the
    /// abort tester before each row and reporting from + (to - from) x the
    /// share of the cell done after each through a range mapping onto
    /// 0.05..1 of `progress`. The cell must lie in the source, the output
    /// and the ripple mask, and its pixels and their four neighbours in the
    /// height field: checked once per call, a cell outside them throws
    /// RenderException before anything is written. An empty cell does
    /// nothing. Cancellation throws RenderAbortException (rows done stay),
    /// memory shortage std::bad_alloc.
    void ShadeRect(const Rect& cell, AbortTester& abort, ProgressUpdateSink* progress, double from, double to) const;
};

extern template void BlendToward<unsigned char>(Pixel<unsigned char>&, const Pixel<unsigned char>&, int32_t);
extern template void BlendToward<unsigned short>(Pixel<unsigned short>&, const Pixel<unsigned short>&, int32_t);
extern template struct RipplesSurfaceShader<unsigned char>;
extern template struct RipplesSurfaceShader<unsigned short>;

} // namespace didora::ripples
