#pragma once
// The coat patterns of a render, kept by the pipeline for the next render of
// the same pattern: a preview's one pattern over the whole source, or a
// cell's own. A pattern depends on the pattern settings, the render's
// rectangles and scale, its own rectangle (the source's; a cell's grown by
// the strands' reach and the blur's margin) and the alpha it starts from
// (the selection there); none of the hair settings (speckle, direction,
// waves, stiffness, edge cover, lighting, shadow) reach it, so a preview
// pass while one of those moves takes the pattern as it is (and, the
// preview's pattern not following the strands' reach, while the hair
// length moves too).

#include "effects/framework/SettingCellCache.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <QString>

#include <cstdint>
#include <vector>

namespace didora::animalfur {

/// What the caches' keys read of a render: the output's format, the render's
/// rectangles and its pixel scale.
struct FurRenderPlace {
    PixelFormat format;
    Rect selectionRect;
    Rect referenceRect;
    Rect scaledSelectionRect;
    double pixelScale = 1.0;

    template <typename T>
    static FurRenderPlace Of(const RenderContext<T>& context, const PixelFormat& format)
    {
        return FurRenderPlace{format, context.selectionRect, context.referenceRect, context.scaledSelectionRect,
                              TaskPixelScale(context)};
    }
    bool operator==(const FurRenderPlace& o) const
    {
        return format == o.format && selectionRect == o.selectionRect && referenceRect == o.referenceRect &&
               scaledSelectionRect == o.scaledSelectionRect && pixelScale == o.pixelScale;
    }
};

/// Everything a cell's coat pattern depends on but its starting alpha:
/// `area` is the pattern's rectangle, `colours` the base and the spot colour
/// as converted for the pattern (so that a change of the colour conversion
/// counts too).
template <typename T>
struct FurPatternKey {
    Rect area;
    FurRenderPlace place;
    bool layerTransparencyIsMask = false;
    int32_t patternType = 0;
    QString baseColor;
    QString spotColor;
    MultiModeValue patternSpacing;
    int32_t spotSize = 0;
    int32_t patternVariation = 0;
    bool seamless = false;
    int32_t seed = 0;
    std::vector<T> colours;

    /// Equal but perhaps for the area: the same pattern over the same render.
    bool SameSetting(const FurPatternKey& o) const
    {
        return place == o.place && layerTransparencyIsMask == o.layerTransparencyIsMask &&
               patternType == o.patternType && baseColor == o.baseColor && spotColor == o.spotColor &&
               patternSpacing == o.patternSpacing && spotSize == o.spotSize && patternVariation == o.patternVariation &&
               seamless == o.seamless && seed == o.seed && colours == o.colours;
    }
    bool operator==(const FurPatternKey& o) const { return SameSetting(o) && area == o.area; }
};

/// A cell's finished pattern and what it was made from.
template <typename T>
struct FurPatternEntry {
    FurPatternKey<T> key;
    /// The alpha the pattern started from, row by row over the key's area:
    /// the pattern serves a later cell only when that cell's is the same.
    std::vector<T> alpha;
    boost::shared_ptr<const Image<T>> pattern;
};

/// The patterns of the cells of the last setting rendered over a selection
/// of up to kMostPixels (a preview's scaled copy).
template <typename T>
using FurPatternCache = SettingCellCache<FurPatternEntry<T>, int64_t(4) << 20>;

} // namespace didora::animalfur
