#pragma once
// The layout of one Reptile Skin render: the surface roughness (with a slow
// swell), the warp offset of the lattice and the rough edge bumps between
// lizard scales, per pixel over the layout rectangle L, and the height stamp
// of one scale; made once per render and then only read by every drawing
// task of every chunk.
//
// L and the values depend only on the setting and the render's rectangles and
// pixel scale: every value is a noise field evaluated at its absolute render
// pixel, so a chunk reads what any other cut of the area would read.
//
// Threads: made by one task with its chunk's waiting tasks helping (the rows
// are split between them); immutable afterwards.

#include "effects/ReptileSkin/ReptileScaleGrid.h"
#include "effects/ReptileSkin/ReptileSkinParameters.h"
#include "image/core/LargeBlock.h"
#include "image/core/Rect.h"
#include "image/core/ScratchShelf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace didora {
class AbortTester;
class ProgressUpdateSink;
} // namespace didora

namespace didora::reptileskin {

/// The three layout images at one pixel, in render pixels: the roughness
/// height, the warp offset (x, y) and the edge-bump height.
struct LayoutSample {
    float roughness = 0.0f;
    float warpX = 0.0f;
    float warpY = 0.0f;
    float edgeBump = 0.0f;
};

/// What the first pass finds of a scale's whole footprint: whether it is
/// drawn (it touches a selected pixel when whole scales are drawn, and with
/// colour from the source it has a source pixel to take it from) and the
/// average colour (samples of the output's format).
struct ScaleStatistics {
    bool drawn = true;
    uint16_t average[6] = {};
};

/// The statistics of a render's scales, found by whichever task measures a
/// scale first and kept only for scales whose measured pixels all lay in
/// the source that task had (so any task of any chunk finds the same). A
/// memo: tasks add to it at any time from any thread; what it holds for a
/// scale never changes once stored.
class ScaleStatisticsMemo {
public:
    /// True, with `found` set, when the scale `key` was stored.
    bool Find(uint64_t key, ScaleStatistics& found) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_found.find(key);
        if (it == m_found.end())
            return false;
        found = it->second;
        return true;
    }
    /// Keeps the first statistics stored for `key`.
    void Store(uint64_t key, const ScaleStatistics& statistics) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_found.emplace(key, statistics);
    }

private:
    mutable std::mutex m_mutex;
    mutable std::unordered_map<uint64_t, ScaleStatistics> m_found;
};

class ReptileSkinLayout {
public:
    /// Samples are not initialised. Throws std::bad_alloc when they or the
    /// stamp cannot be had.
    ReptileSkinLayout(const Rect& area, const Settings& settings, const ReptileScaleGrid& grid);

    /// The height of one scale, shared by every scale of the render.
    const ScaleStamp& Stamp() const { return m_stamp; }
    /// The render's scale statistics found so far.
    const ScaleStatisticsMemo& Statistics() const { return m_statistics; }
    /// Where the render's cells leave their scratch planes for the next.
    ScratchShelf<double>& Scratch() const { return m_scratch; }

    /// The sample at p; every value 0 outside the rectangle.
    const LayoutSample& At(const IntPoint& p) const
    {
        static const LayoutSample outside;
        if (!m_bounds.ContainsPoint(p))
            return outside;
        return m_samples[static_cast<size_t>(p.y - m_bounds.top) * static_cast<size_t>(m_bounds.Width()) +
                         static_cast<size_t>(p.x - m_bounds.left)];
    }
    const Rect& Bounds() const { return m_bounds; }

    /// Row y of the samples (for filling); y inside the rectangle.
    LayoutSample* Row(int32_t y)
    {
        return m_samples.get() + static_cast<size_t>(y - m_bounds.top) * static_cast<size_t>(m_bounds.Width());
    }

private:
    Rect m_bounds;
    LargeArray<LayoutSample> m_samples;
    ScaleStamp m_stamp;
    ScaleStatisticsMemo m_statistics;
    mutable ScratchShelf<double> m_scratch;
};

/// How far (x, y) in render pixels the drawing of a cell reads the source,
/// the mask and the layout beyond the cell: the reach of (int)ceil(4 s a) + 1
/// and (int)ceil(4 s) + 1 full-resolution pixels (s the spacing, a the aspect
/// ratio), or, when farther, the whole extent of a scale that can touch the
/// cell (so every scale's colour and selection statistics see all of it,
/// whatever the chunks).
IntPoint DrawingReach(const Settings& settings, const Rect& referenceRect, double pixelScale);

/// The rectangle the drawing stage reads for `chunk`: with a seamless tile
/// the selection rectangle at render scale, otherwise the chunk grown by
/// DrawingReach.
Rect DrawingInputRect(const Rect& chunk, const Rect& scaledSelectionRect, const Settings& settings,
                      const Rect& referenceRect, double pixelScale);

/// L: with a seamless tile the selection rectangle at render scale, otherwise
/// its render area (ExpandForWholeScales) grown by DrawingReach; then
/// intersected with `frame` (the source frame at render scale) and grown by
/// one pixel on every side.
Rect LayoutRect(const Settings& settings, const Rect& scaledSelectionRect, const Rect& referenceRect, double pixelScale,
                const Rect& frame);

/// Makes the layout over `area`. Four noise fields, all seeded with the
/// setting's seed and tiled over `tileSize` (the selection in full-resolution
/// pixels) when seamless, at `pixelScale`: warp A (cells 10 full spacings,
/// amplitude distortion / 100 x 1.5 x spacing, quintic), roughness B (a
/// fractal sum, persistence 0.5, cells (1 - 0.5 roughness / 100) full
/// spacings, amplitude (height / 5)(roughness / 100) spacing / 30, cubic),
/// swell C (cells 8 full spacings, amplitude (height / 5)(distortion / 100)
/// spacing / 20, quintic) and edge bumps D (cells 0.1 full spacing,
/// amplitude height x spacing x (edge bumps / 100 x 0.25) / 20, cubic).
/// roughness = B + C at the real point, warp = (A at the pixel, A at the
/// pixel + (30000, 30000)), edge bump = D at the real point; each clamped to
/// its field's amplitude. Rows are split by `parallelFor` (count, body);
/// progress 0..1 goes to `progress` from the calling thread. Throws
/// RenderAbortException when cancelled, std::bad_alloc when the samples
/// cannot be had.
std::shared_ptr<const ReptileSkinLayout>
MakeLayout(const Settings& settings, const ReptileScaleGrid& grid, const Rect& area, double pixelScale,
           const IntPoint& tileSize, AbortTester& abort, ProgressUpdateSink& progress,
           const std::function<void(int, const std::function<void(int)>&)>& parallelFor);

} // namespace didora::reptileskin
