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
#include "effects/framework/KeptMask.h"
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

/// Everything a render's surface is made from besides the sample depth and
/// the selection: the layout's values, the drop size and K, the rectangles,
/// and how the layer's transparency counts.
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
/// the next render with the same key and, sample for sample, the same
/// selection masks (full resolution and render scale; none without a
/// selection): a preview's passes while the focus, refraction, opacity,
/// tinting, colour or light move only shade again. Only renders of at most
/// kMostPixels of effect area (a preview's scaled copy) keep theirs, so a
/// full-size render holds nothing beyond itself; the entry holds copies of
/// the masks it was made for.
///
/// Threads: Held and Hold may be called from any thread; a surface once
/// held never changes, and every render keeps the one it reads alive.
template <typename T>
class WaterDropsSurfaceCache {
public:
    static constexpr int64_t kMostPixels = int64_t(4) << 20;

    /// The surface kept for `key` and the masks (null: none), or null.
    std::shared_ptr<const PreparedWaterDrops> Held(const WaterDropsSurfaceKey& key,
                                                   const SingleChannelImage<T>* fullMask,
                                                   const SingleChannelImage<T>* scaledMask) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_surface || !(m_key == key) || !Same(m_fullMask.get(), fullMask) || !Same(m_scaledMask.get(), scaledMask))
            return nullptr;
        return m_surface;
    }

    /// Keeps `surface` for `key` and copies of the masks in place of the one
    /// kept.
    void Hold(const WaterDropsSurfaceKey& key, const SingleChannelImage<T>* fullMask,
              const SingleChannelImage<T>* scaledMask, std::shared_ptr<const PreparedWaterDrops> surface)
    {
        // Copied before the lock: a full-resolution mask takes a while.
        boost::shared_ptr<const SingleChannelImage<T>> full = fullMask ? OwnedCopy(*fullMask) : nullptr;
        boost::shared_ptr<const SingleChannelImage<T>> scaled = scaledMask ? OwnedCopy(*scaledMask) : nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_key = key;
        m_fullMask = std::move(full);
        m_scaledMask = std::move(scaled);
        m_surface = std::move(surface);
    }

private:
    static bool Same(const SingleChannelImage<T>* kept, const SingleChannelImage<T>* mask)
    {
        return kept && mask ? SameSamples(*kept, *mask) : !kept && !mask;
    }

    mutable std::mutex m_mutex;
    WaterDropsSurfaceKey m_key;
    boost::shared_ptr<const SingleChannelImage<T>> m_fullMask;
    boost::shared_ptr<const SingleChannelImage<T>> m_scaledMask;
    std::shared_ptr<const PreparedWaterDrops> m_surface;
};

/// The surface of `settings` for the render of `context`, on up to `threads`
/// threads (the engines' helper pool lent by the preparation, or the render
/// pool). Nothing is wet when the drop size is below kSmallestDropSize, when
/// neither pools nor drops come out, or without a scaled effect area.
/// With `cache` (may be null) a render takes the surface kept for its key
/// and masks, or keeps the one it made. Progress 0..0.8 of
/// `progress`.
template <typename T>
std::shared_ptr<const PreparedWaterDrops>
PrepareWaterDrops(const Settings& settings, const RenderContext<T>& context, double pixelScale, AbortTester& abort,
                  ProgressUpdateSink* progress, int threads, WaterDropsSurfaceCache<T>* cache = nullptr);

/// How far a wet pixel can look away from itself, in render pixels: the
/// largest refraction offset of a surface at most K high (the offset's
/// factor (1 - a) / (2 sqrt a) at a = 0.02, with room for rounding).
int32_t RefractionReach(float K);

template <typename T>
class WaterDropsRenderStageTask
    : public PreparedCellTask<T, Settings, PreparedWaterDrops, NoRenderValue, WaterDropsSurfaceCache<T>> {
public:
    using PreparedCellTask<T, Settings, PreparedWaterDrops, NoRenderValue, WaterDropsSurfaceCache<T>>::PreparedCellTask;

    /// The chunk grown by RefractionReach of the setting's K, so that every
    /// point a cell's water refracts to lies in the source it is given.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    void Render(const Settings& settings) override;
};

extern template class WaterDropsRenderStageTask<unsigned char>;
extern template class WaterDropsRenderStageTask<unsigned short>;

} // namespace didora::waterdrops
