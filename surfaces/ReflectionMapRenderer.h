#pragma once
// Paints the reflection of a prepared environment map onto a height surface,
// one pixel at a time. For a pixel the surface normal comes from the height
// field; the normal is followed from the surface point to a sphere of radius C
// that encloses the work area, and the hit point is projected onto the map.
// How fast that lookup moves between neighbouring pixels picks a blend of two
// pyramid levels; the blended colour is composited over the target with the
// opacity strength x weight.
//
// Two lookups: position-dependent (the surface point is the pixel's position
// relative to the reference rectangle's centre, with its height as z) and
// position-independent (the surface point is (0, 0, height)). Chrome and Glass
// use the single-precision renderer with the first, Diamond Plate the second,
// Ripples the double-precision renderer with both.
//
// A renderer belongs to one render task and one thread: it remembers the
// position-dependent map coordinates it has computed around its sample
// rectangle (a pixel's lookup needs its own and its four neighbours', so each
// is computed once instead of up to six times; the results are the same). It
// reads the prepared map and the height field (owning neither), which must
// stay unchanged while it is used. Many renderers may read one map at once.

#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/PreparedReflectionMap.h"

#include <cstdint>
#include <vector>

namespace didora {

template <typename T>
class ReflectionMapRenderer {
public:
    /// mapCenter = left + (width - 1) / 2 (likewise y) and mapRadius = half
    /// the smaller side of level 0; sample and reference centres the same way,
    /// offset = sample centre - reference centre; normalZ = sqrt(flatness) + 1
    /// (flatness below 0 counts as 0); C = sqrt((a + 2)^2 + (b + 2)^2 +
    /// (heightScale + 2)^2) with a, b the reference's half width and height
    /// rounded up. A map without levels makes a renderer that changes nothing.
    ReflectionMapRenderer(T strength, const PreparedReflectionMap& map, const PixelFormat& outputFormat,
                          const Rect& referenceRect, const Rect& sampleRect, T heightScale,
                          const SingleChannelImage<T>& heightField, T flatness);

    /// Position-dependent lookup at (x, y) (coordinates of sampleRect),
    /// composited over the target. The names are those the effects use: the
    /// single-precision ShadeFromHeights, the double-precision ShadeAt.
    void ShadeFromHeights(Pixel<T>& target, int32_t x, int32_t y, T weight) const { Shade(target, x, y, weight, true); }
    void ShadeAt(Pixel<T>& target, int32_t x, int32_t y, T weight) const { Shade(target, x, y, weight, true); }

    /// Position-independent lookup (the level blend is still taken from the
    /// position-dependent lookup). Single precision ShadeFromImage, double
    /// precision ShadeAtOffset.
    void ShadeFromImage(Pixel<T>& target, int32_t x, int32_t y, T weight) const { Shade(target, x, y, weight, false); }
    void ShadeAtOffset(Pixel<T>& target, int32_t x, int32_t y, T weight) const { Shade(target, x, y, weight, false); }

    /// Remembers map coordinates only for the points of `area` grown by 1
    /// (within the sample rectangle grown by 1), for a renderer that shades a
    /// small part of a large sample rectangle; points elsewhere are computed
    /// at every lookup, with the same results. Call before the first lookup.
    void RememberOnly(const Rect& area);

    /// Takes `memory` (whatever its size and values) to remember the
    /// coordinates in, so that a renderer of each of many cells need not
    /// fault in memory of its own; TakeMemory hands it on when the renderer
    /// is done.
    void LendMemory(std::vector<T>&& memory);
    std::vector<T> TakeMemory();

    /// clamp(log2(m) / levelCount, 0, 1), m the largest distance between the
    /// point's position-dependent map coordinate and those of its four
    /// neighbours (log2 as ln(m) / 0.6931472); 0 for m = 0 or no levels.
    T LevelForPoint(int32_t x, int32_t y, int32_t levelCount) const;

    /// The map coordinate (level 0) of the surface point at (x, y).
    void MapCoordinate(int32_t x, int32_t y, bool positionDependent, T& mx, T& my) const;

    T strength = T(0);
    T mapCenterX = T(0);
    T mapCenterY = T(0);
    T mapRadius = T(0);
    PixelFormat outputFormat;
    T heightScale = T(0);
    float sphereRadius = 1.0f;
    const SingleChannelImage<T>* heightField = nullptr;
    Rect sampleRect;
    float sampleCenterX = 0.0f;
    float sampleCenterY = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    T normalZ = T(1);
    const PreparedReflectionMap* map = nullptr;

private:
    /// λ = LevelForPoint x (levelCount - 1); levels floor(λ) and ceil(λ) are
    /// sampled bilinearly at the map coordinate divided by 2^level and blended;
    /// colour / 255 with opacity strength x weight, composited over the
    /// target (Pixel::CompositeOver). A map with fewer colour channels than
    /// the output repeats its last channel into the others.
    void Shade(Pixel<T>& target, int32_t x, int32_t y, T weight, bool positionDependent) const;
    void SampleLevel(const Image<unsigned char>& level, T x, T y, T* colour) const;
    T Height(int32_t x, int32_t y) const;
    /// MapCoordinate(x, y, true), remembered for points of the sample
    /// rectangle grown by 1.
    void PositionCoordinate(int32_t x, int32_t y, T& mx, T& my) const;

    /// Two coordinates per point of m_cacheRect, NaN until computed; made on
    /// first use.
    mutable std::vector<T> m_coordinates;
    mutable bool m_coordinatesMade = false;
    Rect m_cacheRect;
};

extern template class ReflectionMapRenderer<float>;
extern template class ReflectionMapRenderer<double>;

} // namespace didora
