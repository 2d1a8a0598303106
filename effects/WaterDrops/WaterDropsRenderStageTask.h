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
#include <mutex>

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

/// Everything a render's surface is made from besides the sample depth: the
/// layout's values, the drop size and K, the rectangles, and how the layer's
/// transparency counts. Two renders with equal keys and no selection make
/// the same surface.
struct WaterDropsSurfaceKey {
    float dropSize = 0.0f; ///< D, full-resolution pixels
    float K = 0.0f;
    int32_t coverage = 0;
    int32_t clumping = 0;
    int32_t seed = 0;
    Rect referenceRect;
    Rect selectionRect;
    Rect scaledSelectionRect;
    Rect scaledFilterRect;
    bool layerTransparencyIsMask = false;

    bool operator==(const WaterDropsSurfaceKey& o) const
    {
        return dropSize == o.dropSize && K == o.K && coverage == o.coverage && clumping == o.clumping &&
               seed == o.seed && referenceRect == o.referenceRect && selectionRect == o.selectionRect &&
               scaledSelectionRect == o.scaledSelectionRect && scaledFilterRect == o.scaledFilterRect &&
               layerTransparencyIsMask == o.layerTransparencyIsMask;
    }
};

/// The last surface made, kept by the pipeline (one per sample depth) for
/// the next render with the same key: a preview's passes while the focus,
/// refraction, opacity, tinting, colour or light move only shade again.
/// Only renders without a selection (the surface is then a function of the
/// key alone) and of at most kMostPixels of effect area (a preview's scaled
/// copy) keep theirs, so a full-size render holds nothing beyond itself.
///
/// Threads: Held and Hold may be called from any thread; a surface once
/// held never changes, and every render keeps the one it reads alive.
class WaterDropsSurfaceCache {
public:
    static constexpr int64_t kMostPixels = int64_t(4) << 20;

    /// The surface kept for `key`, or null.
    std::shared_ptr<const PreparedWaterDrops> Held(const WaterDropsSurfaceKey& key) const;
    /// Keeps `surface` for `key` in place of the one kept.
    void Hold(const WaterDropsSurfaceKey& key, std::shared_ptr<const PreparedWaterDrops> surface);

private:
    mutable std::mutex m_mutex;
    WaterDropsSurfaceKey m_key;
    std::shared_ptr<const PreparedWaterDrops> m_surface;
};

/// The surface of `settings` for the render of `context`, on up to `threads`
/// threads (the engines' helper pool lent by the preparation, or the render
/// pool). Nothing is wet when the drop size is below kSmallestDropSize, when
/// neither pools nor drops come out, or without a scaled effect area.
/// With `cache` (may be null) a render without a selection takes the surface
/// kept for its key, or keeps the one it made. Progress 0..0.8 of
/// `progress`.
template <typename T>
std::shared_ptr<const PreparedWaterDrops>
PrepareWaterDrops(const Settings& settings, const RenderContext<T>& context, double pixelScale, AbortTester& abort,
                  ProgressUpdateSink* progress, int threads, WaterDropsSurfaceCache* cache = nullptr);

/// How far a wet pixel can look away from itself, in render pixels: the
/// largest refraction offset of a surface at most K high (the offset's
/// factor (1 - a) / (2 sqrt a) at a = 0.02, with room for rounding).
int32_t RefractionReach(float K);

template <typename T>
class WaterDropsRenderStageTask
    : public PreparedCellTask<T, Settings, PreparedWaterDrops, NoRenderValue, WaterDropsSurfaceCache> {
public:
    using PreparedCellTask<T, Settings, PreparedWaterDrops, NoRenderValue, WaterDropsSurfaceCache>::PreparedCellTask;

    /// The chunk grown by RefractionReach of the setting's K, so that every
    /// point a cell's water refracts to lies in the source it is given.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    void Render(const Settings& settings) override;
};

extern template class WaterDropsRenderStageTask<unsigned char>;
extern template class WaterDropsRenderStageTask<unsigned short>;

} // namespace didora::waterdrops
