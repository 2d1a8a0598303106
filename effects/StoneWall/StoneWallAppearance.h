#pragma once
// The look of one stone: its colour (the base stone colour shifted at random
// in value, saturation and hue), the offset at which its surface texture is
// read and the rotation of its strata. A look depends on nothing but the
// stone's id, the colour variation, the cell edges, the base colour and the
// output's pixel format, so every task, chunk and tile derives the same look
// for the same id, and looks at another pixel scale keep their colour and
// rotation and an offset in the same proportion to the cell edge.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: MakeStoneAppearance is pure (the CMYK path calls the process-wide
// colour conversion hook, which is safe on any thread). A cache belongs to
// one task and is used by its thread only.

#include "image/core/Pixel.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <map>
#include <vector>

namespace didora::stonewall {

template <typename T>
struct StoneAppearance {
    /// The stone's colour in the output's format; its alpha, when the format
    /// has one, stays as the base colour has it.
    Pixel<T> color;
    /// Added to the pixel position before the surface texture is read,
    /// render pixels: x in [0, 10 cX), y in [0, 10 cY).
    DoublePoint textureOffset;
    double rotationSin = 0.0; ///< of the angle the strata texture is turned by
    double rotationCos = 1.0;
};

/// Sets every field of `look` for stone `id`; on entry `look.color` holds the
/// base stone colour. A generator seeded with the id draws the texture offset
/// over `range` ((10 cX, 10 cY): x first), the angle in [0, 6.283185308) and
/// three numbers c1, c2, c3 in [-0.5, 0.5); the value, hue and saturation
/// shifts are 0.4, 0.04 and 0.3 times colorVariation / 100 times c1, c2, c3.
/// RGB colours are shifted in HSV (value and saturation clamped to 0..1, hue
/// wrapped) and truncated back to samples; CMYK colours make the same trip
/// through 8-bit RGB and the colour conversion hook; other models shift each
/// colour sample by the value shift alone. Even without variation RGB and
/// CMYK colours make the round trip, so a sample may come back one step
/// lower.
template <typename T>
void MakeStoneAppearance(int32_t id, double colorVariation, const DoublePoint& range, StoneAppearance<T>& look);

/// The looks one task has derived, each made once on first use. Ids of the
/// cellular field (cell hash 0..255 plus feature index 0..8) are held in a
/// table; any other id in a map.
template <typename T>
class StoneAppearanceCache {
public:
    /// Looks start from `baseColor` and use `colorVariation` and `range` as
    /// MakeStoneAppearance does.
    StoneAppearanceCache(const Pixel<T>& baseColor, double colorVariation, const DoublePoint& range);

    /// The look of stone `id`, made on the first call for the id. The
    /// reference stays valid for the cache's life.
    const StoneAppearance<T>& Look(int32_t id)
    {
        if (id >= 0 && id < kTableSize) {
            Entry& entry = m_table[static_cast<size_t>(id)];
            if (!entry.made)
                Make(id, entry);
            return entry.look;
        }
        return Other(id);
    }

    /// Ids a cellular field can give: 256 cell hashes plus up to 8.
    static constexpr int32_t kTableSize = 256 + 8;

private:
    struct Entry {
        bool made = false;
        StoneAppearance<T> look;
    };
    void Make(int32_t id, Entry& entry);
    const StoneAppearance<T>& Other(int32_t id);

    Pixel<T> m_base;
    double m_variation;
    DoublePoint m_range;
    std::vector<Entry> m_table;
    std::map<int32_t, StoneAppearance<T>> m_others;
};

extern template void MakeStoneAppearance<unsigned char>(int32_t, double, const DoublePoint&,
                                                        StoneAppearance<unsigned char>&);
extern template void MakeStoneAppearance<unsigned short>(int32_t, double, const DoublePoint&,
                                                         StoneAppearance<unsigned short>&);
extern template class StoneAppearanceCache<unsigned char>;
extern template class StoneAppearanceCache<unsigned short>;

} // namespace didora::stonewall
