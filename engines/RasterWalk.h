#pragma once
// The pixel walk shared by the rasteriser and the single-channel drawing
// operations: which box is scanned and where each scanned pixel lands.

#include "image/core/Numeric.h"
#include "image/core/Rect.h"

#include <algorithm>
#include <cstdint>

namespace didora {
namespace raster {

/// A scan box and the rule that maps a scanned pixel to the pixel drawn.
/// Without tile mode the box is cut to the clip rectangle and pixels land
/// where they are. In tile mode the box is cut to the tile grown by one tile
/// on every side (which bounds the work for absurd shapes and leaves every
/// shape within a tile of its tile whole), and each pixel is wrapped into the
/// tile by positive modulo and lands only when the result lies in the clip.
class Walk {
public:
    Walk(const Rect& box, const Rect& clip, bool tileable, const Rect& tile)
        : m_box(box), m_clip(clip), m_tileable(tileable), m_tile(tile)
    {
        if (!tileable) {
            m_box.Intersect(clip);
            return;
        }
        m_tileWidth = static_cast<int64_t>(tile.right) - tile.left;
        m_tileHeight = static_cast<int64_t>(tile.bottom) - tile.top;
        if (m_tileWidth <= 0 || m_tileHeight <= 0) {
            m_box = Rect();
            return;
        }
        const Rect reach(Saturate(tile.left - m_tileWidth), Saturate(tile.top - m_tileHeight),
                         Saturate(tile.right + m_tileWidth), Saturate(tile.bottom + m_tileHeight));
        m_box.Intersect(reach);
    }

    const Rect& Box() const { return m_box; }
    bool IsEmpty() const { return m_box.IsEmpty(); }

    /// Where the scanned pixel (x, y) is drawn; false when it is not drawn.
    bool Target(int32_t x, int32_t y, IntPoint& out) const
    {
        if (!m_tileable) {
            out = IntPoint(x, y);
            return true;
        }
        out = IntPoint(static_cast<int32_t>(m_tile.left + Mod(static_cast<int64_t>(x) - m_tile.left, m_tileWidth)),
                       static_cast<int32_t>(m_tile.top + Mod(static_cast<int64_t>(y) - m_tile.top, m_tileHeight)));
        return m_clip.ContainsPoint(out);
    }

    /// Calls visit(x, y, target) for every scanned pixel that is drawn, rows
    /// from the top, each row left to right.
    template <typename Visit>
    void ForEachTarget(Visit visit) const
    {
        IntPoint target;
        for (int32_t y = m_box.top; y < m_box.bottom; ++y)
            for (int32_t x = m_box.left; x < m_box.right; ++x)
                if (Target(x, y, target))
                    visit(x, y, target);
    }

private:
    static int64_t Mod(int64_t a, int64_t b)
    {
        const int64_t r = a % b;
        return r < 0 ? r + b : r;
    }
    static int32_t Saturate(int64_t v)
    {
        return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
    }

    Rect m_box;
    Rect m_clip;
    bool m_tileable;
    Rect m_tile;
    int64_t m_tileWidth = 0;
    int64_t m_tileHeight = 0;
};

/// v clamped to [0, 1]; NaN reads 0.
inline double ClampUnit(double v)
{
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}

/// min(1, v / softness) for a positive v; a softness that is not a positive
/// number gives hard edges.
inline double SoftCoverage(double v, double softness)
{
    if (!(softness > 0.0))
        return 1.0;
    const double c = v / softness;
    return c < 1.0 ? c : 1.0;
}

} // namespace raster
} // namespace didora
