#pragma once
// What stages and tasks see of a render in progress. A tile driver builds one
// per render for the channel type T of that render and hands it to every
// stage and task; tasks only read it.
//
// Rectangles: "full resolution" ones are in host pixels, "scaled" ones in
// render pixels (host pixels x render scale); right and bottom exclusive.

#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderException.h"
#include "effects/framework/core/SourceArrival.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdint>

namespace didora {

template <typename T>
struct RenderContext {
    Rect filterRect;          ///< the job's filter rectangle, full resolution
    Rect selectionRect;       ///< the job's selection rectangle, full resolution
    Rect imageRect;           ///< the job's image rectangle, full resolution
    Rect referenceRect;       ///< what scaled coordinates and adaptive sizes refer to (final renders: filterRect)
    Rect scaledFilterRect;    ///< the filter rectangle at render scale: the source frame's size
    Rect outputRect;          ///< (0, 0, output width, output height)
    Rect scaledSelectionRect; ///< the selection rectangle at render scale

    /// The source pixels the current stage asked for; null between stages and
    /// for stages that read no source. Read only: it may be a view of the
    /// job's stored source itself.
    boost::shared_ptr<Image<T>> source;
    /// The image of the current chunk, which the stages render into.
    boost::shared_ptr<Image<T>> output;
    /// Selection mask at render scale over scaledSelectionRect (or a view of
    /// fullMask when the job brings none at render scale); null without a mask.
    SingleChannelImage<T>* scaledMask = nullptr;
    /// Selection mask at full resolution over selectionRect; null without a mask.
    SingleChannelImage<T>* fullMask = nullptr;
    const ParameterMap* parameters = nullptr; ///< the setting being rendered
    AbortTester* abortTester = nullptr;       ///< what tasks poll for cancellation
    double inverseScale = 1.0;                ///< 1 / render scale
    bool layerTransparencyIsMask = false;     ///< the layer's transparency is the shape and pixels carry alpha
    bool notFinalRender = false;              ///< purpose is not 0
    int32_t purpose = 0;                      ///< 0 final render; previews and thumbnails other values
    int32_t imageState = 0;                   ///< the job's per-image state
    int32_t chunkIndex = 0;
    int32_t chunkCount = 0;
    bool applyFlag = false; ///< the host's apply flag carried by the job
    /// A preview pass whose picture is not shown (a window's idle render of
    /// the setting shown, for the work it keeps): what an effect keeps for
    /// later passes may take longer here than in a pass the user waits for.
    bool unseen = false;
    /// A preview pass whose picture is shown for a setting chosen at once (a
    /// typed value, a preset, an undo step), not for a value passing under a
    /// hand that still moves it: the next passes will likely keep much of it
    /// (a coat slider after a hair setting), so what an effect keeps for them
    /// is worth making in this pass already.
    bool settled = false;
    /// Set while the source's pixels are still arriving (RenderJob::sourceArrival):
    /// the tasks of a stage that wait themselves (RenderStage::TasksAwaitSource)
    /// call AwaitSource before they read a pixel of the source.
    const SourceArrival* sourceArrival = nullptr;
};

/// The context's abort tester, or one that never aborts when it has none.
template <typename T>
inline AbortTester& TaskAbortTester(const RenderContext<T>& context)
{
    static DummyAbortTester never;
    return context.abortTester ? *context.abortTester : never;
}

/// The pixel scale (full-resolution pixels per output pixel); 1 when the
/// context's is not a positive finite number.
template <typename T>
inline double TaskPixelScale(const RenderContext<T>& context)
{
    const double s = context.inverseScale;
    return (s > 0.0 && std::isfinite(s)) ? s : 1.0;
}

/// Waits until the render's source pixels are all there, when they are still
/// arriving; leaves with RenderException when they never will be, and with
/// RenderAbortException when the render is cancelled meanwhile.
template <typename T>
inline void AwaitSource(const RenderContext<T>& context)
{
    if (context.sourceArrival && !context.sourceArrival->Wait(&TaskAbortTester(context)))
        throw RenderException();
}

} // namespace didora
