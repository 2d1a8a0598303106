#pragma once
// Small pieces that the render tasks of many effects share: the task's
// progress sink with a safe fall-back and the last step of every task that
// replaces the image (the merge with the source). With them come the sample
// and colour conversions (core/SampleConversions.h) and the context's abort
// tester and pixel scale (parameters/RenderContext.h), which code below the
// framework includes from where they stand.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). Header
// only; every function is safe on any thread for distinct output images.

#include "effects/framework/RenderStageTask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/SampleConversions.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RegionOperations.h"

#include <algorithm>
#include <cstdint>

namespace didora {

/// The task's progress sink, or one that drops every report when it has none.
template <typename T>
inline ProgressUpdateSink& TaskProgressSink(const RenderStageTask<T>& task)
{
    static ResolutionIndependence::DummyProgressUpdateSink none; // stateless
    return task.progressSink ? *task.progressSink : none;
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

/// Fills `image` with `value` in bands of rows, asking `abort` before each
/// band: the fill of a fresh image first touches its pages, which takes long
/// on a large one. The same samples as Image::Fill.
template <typename T>
inline void FillAskingAbort(Image<T>& image, T value, AbortTester& abort)
{
    const Rect b = image.Bounds();
    for (int32_t y = b.top; y < b.bottom; y += 64) {
        abort.ThrowIfAborted();
        image.FillRect(value, Rect(b.left, y, b.right, y + std::min<int32_t>(64, b.bottom - y)));
    }
}

} // namespace didora
