#pragma once
// Small pieces that the render tasks of many effects share: the sample
// conversions of one channel depth, the effect colour as a pixel, the render
// context's abort tester, the task's progress sink and the pixel scale with
// safe fall-backs, and the last step of every task that replaces the image
// (the merge with the source).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). Header
// only; every function is safe on any thread for distinct output images.

#include "effects/framework/AbortTester.h"
#include "effects/framework/RenderContext.h"
#include "effects/framework/RenderStageTask.h"
#include "image/core/Image.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RegionOperations.h"
#include "image/core/SampleTraits.h"

#include <cmath>
#include <type_traits>

namespace didora {

/// trunc(clamp(v, 0, 1) x channel maximum); NaN gives the maximum.
template <typename T>
inline T UnitSample(double v)
{
    return static_cast<T>(Clamp01(v) * SampleTraits<T>::kMax);
}

/// A double pixel (samples 0..1) into a pixel of T: Pixel<double>::ToPixel8
/// or ToPixel16 (each sample clamped to 0..1, times the channel maximum,
/// truncated).
template <typename T>
inline void ToSamples(const Pixel<double>& from, Pixel<T>& to)
{
    if constexpr (std::is_same<T, unsigned char>::value)
        from.ToPixel8(to);
    else
        from.ToPixel16(to);
}

/// The colour in `format` (KWColor::ToPixel8 or ToPixel16, through the
/// host's colour conversion), alpha at the channel maximum when the format
/// has one.
template <typename T>
inline Pixel<T> ColorToPixel(const KWColor& color, const PixelFormat& format)
{
    Pixel<T> pixel(format);
    if constexpr (std::is_same<T, unsigned char>::value)
        color.ToPixel8(pixel);
    else
        color.ToPixel16(pixel);
    pixel.SetOpaque();
    return pixel;
}

/// The context's abort tester, or one that never aborts when it has none.
template <typename T>
inline AbortTester& TaskAbortTester(const RenderContext<T>& context)
{
    static DummyAbortTester never;
    return context.abortTester ? *context.abortTester : never;
}

/// The task's progress sink, or one that drops every report when it has none.
template <typename T>
inline ProgressUpdateSink& TaskProgressSink(const RenderStageTask<T>& task)
{
    static ResolutionIndependence::DummyProgressUpdateSink none; // stateless
    return task.progressSink ? *task.progressSink : none;
}

/// The pixel scale (full-resolution pixels per output pixel); 1 when the
/// context's is not a positive finite number.
template <typename T>
inline double TaskPixelScale(const RenderContext<T>& context)
{
    const double s = context.inverseScale;
    return (s > 0.0 && std::isfinite(s)) ? s : 1.0;
}

/// The last step of a task whose effect replaces the image, over `output`'s
/// bounds (clipped to the source): without the use-source-transparency flag
/// and with a selection mask, MaskedMerge (output = source + (output -
/// source) x mask / maximum); with the flag, when source and output have
/// alpha, MultiplyAlphaByAlpha. Nothing without a source.
template <typename T>
inline void MergeCellWithSource(const RenderContext<T>& context, Image<T>& output)
{
    const Image<T>* source = context.source.get();
    if (!source)
        return;
    const Rect r = Rect::Intersection(output.Bounds(), source->Bounds());
    if (r.IsEmpty())
        return;
    if (!context.layerTransparencyIsMask) {
        if (context.scaledMask)
            MaskedMerge(r, *source, *context.scaledMask, output);
    } else if (source->format.hasAlpha && output.format.hasAlpha) {
        MultiplyAlphaByAlpha(r, *source, output);
    }
}

} // namespace didora
