#pragma once
// One cell of a Water Drops render, and the surface of the liquid that a
// render prepares once for all its cells.
//
// The preparation (PreparationScope::Render, made by the first chunk's
// tasks together) lays out the pools and drops over the whole effect area at
// full resolution, resamples the water map to render resolution, cuts it by
// the selection and turns it into the height field and the edge depths over
// the render's effect area grown by ceil(K). Every cell then copies the
// source into itself and shades its pixels from those fields, so chunks,
// cells and preview scales all see the same drops.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: a task writes only its own cell; the prepared fields are only read
// once made. Cancellation leaves Run as RenderAbortException, memory
// shortage as std::bad_alloc.

#include "effects/WaterDrops/WaterDropsParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <memory>

namespace didora::waterdrops {

/// The surface of one render: heights (0 at the rims up to K) and edge
/// depths, both in render pixels, over the render's effect area grown by
/// ceil(K); without them (`wet` false) every cell keeps the source.
struct PreparedWaterDrops {
    bool wet = false;
    float K = 0.0f; ///< the quarter drop size in render pixels
    std::unique_ptr<SingleChannelImage<float>> height;
    std::unique_ptr<SingleChannelImage<float>> edge;
};

/// The surface of `settings` for the render of `context`, on up to `threads`
/// threads (the engines' helper pool lent by the preparation, or the render
/// pool). Nothing is wet when the drop size is below kSmallestDropSize, when
/// neither pools nor drops come out, or without a scaled effect area.
/// Progress 0..0.8 of `progress`.
template <typename T>
std::shared_ptr<const PreparedWaterDrops> PrepareWaterDrops(const Settings& settings, const RenderContext<T>& context,
                                                            double pixelScale, AbortTester& abort,
                                                            ProgressUpdateSink* progress, int threads);

/// How far a wet pixel can look away from itself, in render pixels: the
/// largest refraction offset of a surface at most K high (the offset's
/// factor (1 - a) / (2 sqrt a) at a = 0.02, with room for rounding).
int32_t RefractionReach(float K);

template <typename T>
class WaterDropsRenderStageTask : public PreparedCellTask<T, Settings, PreparedWaterDrops> {
public:
    using PreparedCellTask<T, Settings, PreparedWaterDrops>::PreparedCellTask;

    /// The chunk grown by RefractionReach of the setting's K, so that every
    /// point a cell's water refracts to lies in the source it is given.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    void Render(const Settings& settings) override;
};

extern template class WaterDropsRenderStageTask<unsigned char>;
extern template class WaterDropsRenderStageTask<unsigned short>;

} // namespace didora::waterdrops
