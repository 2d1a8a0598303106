#pragma once
// The last pass of Water Drops: every pixel of a cell from the source image,
// the height field H and the edge depth E of the liquid (render pixels). A wet
// pixel (height at least 1e-6) shows the image seen through the liquid,
// displaced along the surface's slope, darkened or brightened like a lens,
// tinted by the liquid colour with the depth, covered by a layer of that
// colour, topped by the light's specular highlight and faded in over the
// first 1.5 pixels of the rim. A dry pixel shows the source pixel.
//
// T is unsigned char (maximum 255) or unsigned short (maximum 32768); all
// shading is in single precision.
//
// Threads: Shade writes only the output pixels of its rectangle and reads the
// rest; many shaders may run at once on different rectangles of one output.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/KWColor.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/LightSourceFloat.h"

namespace didora::waterdrops {

template <typename T>
struct WaterDropsShader {
    const Image<T>* source = nullptr;                  ///< the image under the liquid
    const SingleChannelImage<float>* height = nullptr; ///< H, render pixels
    const SingleChannelImage<float>* edge = nullptr;   ///< E, render pixels below the rim
    const LightSource<float>* light = nullptr;
    Image<T>* output = nullptr;
    /// The layer's transparency is the shape: the output keeps the source's alpha.
    bool keepAlpha = false;
    KWColor liquidColor;
    float maxHeight = 1.0f;     ///< K, the greatest height
    float refraction = 0.0f;    ///< 0..1
    float opacity = 0.0f;       ///< 0..1
    float tinting = 0.0f;       ///< 0..1
    float focus = 0.0f;         ///< 0..1
    float distanceScale = 2.0f; ///< F = max(2, K): the depth over which the lens shading turns

    /// Shades every pixel of `rect` that lies in both the output and the
    /// source (others are not touched) into the output, testing the abort
    /// tester at the start of each row and reporting from..to at the end of
    /// each. H and E are read by position; a position outside their
    /// rectangles reads 0, that is dry. Cancellation throws
    /// RenderAbortException; rows written stay written.
    void Shade(const Rect& rect, AbortTester& abort, ProgressUpdateSink* progress, double from, double to) const;
};

extern template struct WaterDropsShader<unsigned char>;
extern template struct WaterDropsShader<unsigned short>;

} // namespace didora::waterdrops
