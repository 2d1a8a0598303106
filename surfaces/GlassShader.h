#pragma once
// The glass kernel: a sheet of coloured glass over a bevel height field,
// composited into an output cell. The pixels under the glass are seen
// refracted along the slope of the bevel, tinted by the glass colour in
// proportion to its thickness, darkened by an inner shadow on the edges
// facing away from the light, covered by the glass body, mirrored from a
// reflection map and lit by a sharp highlight; a drop shadow (with an
// optional glow of light passed through the glass) falls beside the shape.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); MAX is
// 255 or 32768. The record is filled by its caller for one call and owns
// nothing; every image it points to is only read, except `output`.
//
// Two shadow sources (the edge mask shifted away from the light, blurred)
// depend only on the edge mask, the light and the shadow fields, not on the
// cell: a caller that shades many cells of one shape makes them once with
// MakeShadowSources and passes them in `shadows`; without them ShadeTile
// makes its own.
//
// Threads: ShadeTile writes only the output over its rectangle; many calls
// may run at once on distinct cells with the same read-only images, light,
// shadow sources and reflection map.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/KWColor.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/LightSourceFloat.h"
#include "surfaces/PreparedReflectionMap.h"

#include <memory>

namespace didora {

/// The two shadow sources over the edge mask's rectangle, outside value 0.
struct GlassShadowSources {
    explicit GlassShadowSources(const Rect& bounds) : drop(bounds), inner(bounds) {}

    /// The glass cover seen from the drop shadow's offset, blurred.
    SingleChannelImage<float> drop;
    /// 1 - the glass cover seen from the inner shadow's offset, blurred.
    SingleChannelImage<float> inner;
};

template <typename T>
struct GlassShader {
    /// The pixels before the effect; refracted samples are read from it.
    const Image<T>* source = nullptr;
    /// Coverage of the glass: clamp(bevel distance / 1.5, 0, 1) x MAX.
    const SingleChannelImage<T>* edgeMask = nullptr;
    /// The bevel's height field, 0..maxHeight (read beyond its rectangle as
    /// its outside value).
    const SingleChannelImage<float>* heights = nullptr;
    const LightSource<float>* light = nullptr;
    /// The cell, already holding the source pixels.
    Image<T>* output = nullptr;
    /// Where the reflection map applies.
    Rect reflectRect;
    /// The layer's transparency is the shape: the output's alpha is cut to
    /// the glass cover.
    bool shapeFromTransparency = false;
    KWColor glassColor = KWColor(128, 128, 255);
    /// The highest the field reaches; above 0 (the Glass effect's is at least 0.9).
    float maxHeight = 0.9f;
    float refraction = 0.0f;         ///< 0..1
    float opacity = 0.0f;            ///< 0..1
    float tinting = 0.0f;            ///< 0..1
    float innerShadowOpacity = 0.0f; ///< 0..1
    float highlightSharpness = 0.5f;
    /// The prepared map; null or without levels: no reflection.
    const PreparedReflectionMap* reflectionMap = nullptr;
    float reflectionStrength = 0.0f;
    float dropShadowOpacity = 0.0f; ///< 0..1; 0 draws no drop shadow
    float shadowBlur = 1.0f;        ///< sigma of the drop shadow's blur (the inner shadow's is twice it, at least 1.5)
    float shadowOffset = 1.0f;      ///< how far the shadow sources are shifted, in pixels
    float shadowGlow = 0.0f;        ///< 0..1
    /// Made ahead by MakeShadowSources for this record's edge mask, light and
    /// shadow fields; null: ShadeTile makes its own.
    const GlassShadowSources* shadows = nullptr;

    /// The edge mask of a bevel distance field (0 at the shape's foot): over
    /// the field's rectangle, trunc(clamp(D / 1.5, 0, 1) x MAX), outside value
    /// 0 (255 or 32768 from D = 1.5 on; D = 0.75 gives 127 or 16384). Rows on
    /// up to `threads` threads (ParallelFor); the abort tester is tested at
    /// every row.
    static std::unique_ptr<SingleChannelImage<T>> MakeEdgeMask(const SingleChannelImage<float>& distance,
                                                               AbortTester& abortTester, int threads = 1);

    /// The shadow sources, computed and blurred over the edge mask's
    /// rectangle and kept over its part inside `keep` (all of it when `keep`
    /// is empty; a caller keeps what its cells read). (nx, ny) = the light's
    /// (x, y) normalised ((1, 0) when shorter than 1e-10), K = shadowOffset;
    /// for every pixel:
    ///   drop(x, y) = E(x + nx K, y + ny K) / MAX when that point lies in the
    ///     mask's rectangle (Rect::ContainsPointF), else 0;
    ///   inner(x, y) = 1 - E(x + K lx, y + K ly) / MAX, or 1 outside;
    /// E read bilinearly (SingleChannelImage::SampleBilinear, truncated to a
    /// sample). Then drop is blurred with sigma shadowBlur and inner with
    /// max(1.5, 2 shadowBlur) (GaussianBlurIIR, zeros beyond the edges). One
    /// source after the other (rows and blurs on up to `threads` threads, with
    /// the one-thread results), so that only
    /// one full-size float image is alive at a time. Progress 0..1; the abort
    /// tester is tested at every row start and by the blurs. Throws
    /// RenderAbortException, std::bad_alloc, RenderException.
    std::unique_ptr<GlassShadowSources> MakeShadowSources(AbortTester& abortTester, ProgressUpdateSink* progress,
                                                          const Rect& keep, int threads = 1) const;

    /// Shades every pixel of `taskRect` (inside `output`) and composites the
    /// result over the output pixel; see GlassShader.cpp for the steps.
    /// Progress: without prepared shadows the sources 0.1..0.4 and the
    /// shading 0.4..1.0, with them the shading 0..1, once per row. The abort
    /// tester is tested at every row start. Throws RenderAbortException,
    /// std::bad_alloc and RenderException; rows shaded before stay written.
    void ShadeTile(const Rect& taskRect, AbortTester& abortTester, ProgressUpdateSink* progress) const;
};

extern template struct GlassShader<unsigned char>;
extern template struct GlassShader<unsigned short>;

} // namespace didora
