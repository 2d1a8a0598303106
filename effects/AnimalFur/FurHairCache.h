#pragma once
// The hair of a render's cells as drawn, kept by the pipeline for the next
// render of the same strands. Which strands a cell draws, where their quads
// fall and the alpha each pixel takes depend on the hair settings (length,
// direction, waves, stiffness, edge cover, lighting, shadow), the seed, the
// selection's layout and the render's rectangles and scale; the colours
// depend on the coat (pattern, colours, speckle) too. A preview pass while a
// coat setting moves draws the kept quads again in the new colours instead of
// tracing and rasterising every strand.
//
// A setting is kept in two steps: the first render of it only marks it seen,
// the next one records its hair, and the ones after draw from the record. A
// drag of a hair setting (every pass a new setting) so never pays for a
// record it cannot use. A pass of a setting chosen at once (a typed value, a
// preset, an undo step; RenderContext::settled) records at its first render:
// a coat slider taken next then finds the record, and its first move does
// not wait for the hair to be drawn and recorded again.
//
// A record as drawn holds every composite. Most of a dense coat's lie under a
// later one of full alpha at their pixel, and a record without them is
// drawn again in less time; leaving them out costs a third of a pass, so a
// pass the user waits for keeps the record as drawn, and a pass nobody sees
// (a window's idle render again, RenderContext::unseen) leaves them out.

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/FurPatternCache.h"
#include "effects/framework/SettingCellCache.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "engines/DidoraRasterize.h"
#include "image/core/Rect.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace didora::animalfur {

struct FurLayout;

/// Everything a cell's strands and their quads depend on but the colours:
/// `area` is the cell, `layout` the selection's roots and edge map (the
/// same object for renders that share them).
struct FurHairKey {
    Rect area;
    FurRenderPlace place;
    std::shared_ptr<const FurLayout> layout;
    double hairLength = 0.0; ///< output pixels
    double widthTenths = 0.0;
    double softnessTenths = 0.0;
    int32_t seed = 0;
    int32_t mainDirection = 0;
    int32_t waveStrength = 0;
    MultiModeValue waveSpacing;
    int32_t stiffness = 0;
    int32_t edgeCover = 0;
    QString lighting;
    int32_t shadowStrength = 0;

    /// Equal but perhaps for the area: the same strands over the same render.
    bool SameSetting(const FurHairKey& o) const
    {
        return place == o.place && layout == o.layout && hairLength == o.hairLength && widthTenths == o.widthTenths &&
               softnessTenths == o.softnessTenths && seed == o.seed && mainDirection == o.mainDirection &&
               waveStrength == o.waveStrength && waveSpacing == o.waveSpacing && stiffness == o.stiffness &&
               edgeCover == o.edgeCover && lighting == o.lighting && shadowStrength == o.shadowStrength;
    }
    bool operator==(const FurHairKey& o) const { return SameSetting(o) && area == o.area; }
};

/// A cell's hair as drawn: for each strand drawn (a strand crossing blocks of
/// the layer once per block), its root and the alpha of its colour, and in
/// `strips` its quads; the highlight share of each quad drawn, in order.
/// Without `recorded` the entry only marks the setting seen (or, with
/// `tooLarge`, a record larger than the cache holds). With `compact` the
/// composites that a later one of full alpha hides are left out.
template <typename T>
struct FurHairEntry {
    struct Strand {
        int32_t root = 0;        ///< index in the layout's roots
        int32_t y = 0;           ///< the root's row
        int32_t firstVertex = 0; ///< the vertex the strip's first vertex is
        T alpha = 0;             ///< the alpha of the strand's colour
    };

    FurHairKey key;
    bool recorded = false;
    bool tooLarge = false;
    bool compact = false;
    std::vector<Strand> strands;
    std::vector<T> highlights;
    DidoraRasterize::StripRecord<T> strips;

    /// The bytes the record holds.
    size_t Bytes() const { return strands.size() * sizeof(Strand) + highlights.size() * sizeof(T) + strips.Bytes(); }
};

/// The hair of the cells of the last setting drawn over a selection of up to
/// kMostPixels (a preview's scaled copy). A cell's record may take up to
/// kMostBytesPerPixel bytes per pixel of the cell (a preview of the factory
/// default at Fit takes about 95): the cache holds up to kMostPixels times
/// that.
template <typename T>
struct FurHairCache : SettingCellCache<FurHairEntry<T>, int64_t(2) << 20> {
    static constexpr int64_t kMostBytesPerPixel = 128;

    /// A cell of the setting is only marked seen (the next render of it
    /// records its hair), or its record still holds hidden composites.
    bool KeepsMoreOnRepeat() const
    {
        return this->Any(
            [](const FurHairEntry<T>& entry) { return entry.recorded ? !entry.compact : !entry.tooLarge; });
    }
};

} // namespace didora::animalfur
