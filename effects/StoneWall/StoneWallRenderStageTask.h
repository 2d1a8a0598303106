#pragma once
// One cell of a Stone Wall render. The first pass lays out the stones with a
// cellular field whose sample point is pushed about by noise (rough
// outlines), decides how much of each pixel is stone and how much mortar,
// and computes a height (a relief rising from each stone's border, plus a
// surface texture read through each stone's own offset and rotation) and the
// unlit colour (per-stone colour, grain on stones and mortar). The second
// pass lights the height field with one light. Last, the result is merged
// with the source through the selection (or shaped by the layer's
// transparency); the source is read only there.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// differ only in the channel maximum and the typed sample conversions.
//
// Coordinates are output pixels unless stated. The render context's
// scaledSelectionRect is the effect area at render scale, selectionRect the
// same area in full-resolution pixels (its width and height are the tile
// periods of every field), referenceRect the base of adaptive sizes and
// inverseScale the pixel scale k.
//
// Seams: every field is sampled at absolute output coordinates and seeded
// from the setting alone, a stone's look depends only on its id, and the
// height image reaches one pixel beyond the cell so that the gradient at the
// cell's edge uses the neighbours' heights. Cells and chunks join without
// seams and the output does not depend on the number of threads.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; its fields, images and look cache are its own.
//
// What the first pass makes of a cell (heights and unlit colours) depends
// neither on the light nor on the light boost: the pipeline keeps it per
// cell (StoneWallSurfaceCache) for the next render that differs from it only
// there, which lights the kept images again.

#include "effects/StoneWall/StoneWallParameters.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/SettingCellCache.h"
#include "engines/CellField.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <memory>
#include <vector>

namespace didora::stonewall {

/// The stone layout and the noise fields of one task, all seeded with the
/// setting's seed and, when seamless, repeating over `period` (the effect
/// area in full-resolution pixels).
struct StoneWallFields {
    /// `stoneSize` is s in full-resolution pixels (StoneSizePixels),
    /// `pixelScale` k. Throws what CellField::Init reports as an exception
    /// (ThrowOnRenderStatus) and std::bad_alloc.
    StoneWallFields(const Settings& settings, float stoneSize, double pixelScale, IntPoint period);

    /// The four nearest features of p's warped point, ascending.
    void NearestFeatures(const IntPoint& p, FeatureRecord& f1, FeatureRecord& f2, FeatureRecord& f3, FeatureRecord& f4);

    CellField cell;  ///< cells of edge 3s; queries write its cache
    double cX = 1.0; ///< cell edges after the field's fitting, output pixels
    double cY = 1.0;
    double heightScale = 1.0; ///< H = 0.5 cY + 1
    FBMField<double> warp;    ///< rough outlines
    FBMField<double> strata;  ///< per-stone texture displacement
    NoiseField<double> grain; ///< grain of stones and mortar
    FBMField<double> surface; ///< surface relief
};

/// What the first pass over a cell reads: the stone size s, the pixel
/// scale, the tile period, the values of the setting besides the light and
/// the light boost (the two colours as samples of the output's format), and
/// the cell's effect area. Equal keys give the same heights and colours.
template <typename T>
struct StoneWallSurfaceKey {
    float stoneSize = 0.0f;
    double pixelScale = 1.0;
    IntPoint period;
    int32_t seed = 0;
    bool seamless = false;
    bool flatMortar = false;
    int32_t surfaceHeight = 0;
    int32_t mortarWidth = 0;
    int32_t colorVariation = 0;
    int32_t edgeRoughness = 0;
    int32_t grain = 0;
    PixelFormat format;
    std::vector<T> stoneColor;
    std::vector<T> mortarColor;
    Rect area; ///< the cell's part of the effect area

    /// Equal but perhaps for the area: the same setting at the same scale.
    bool SameSetting(const StoneWallSurfaceKey& o) const
    {
        return stoneSize == o.stoneSize && pixelScale == o.pixelScale && period == o.period && seed == o.seed &&
               seamless == o.seamless && flatMortar == o.flatMortar && surfaceHeight == o.surfaceHeight &&
               mortarWidth == o.mortarWidth && colorVariation == o.colorVariation && edgeRoughness == o.edgeRoughness &&
               grain == o.grain && format == o.format && stoneColor == o.stoneColor && mortarColor == o.mortarColor;
    }
    bool operator==(const StoneWallSurfaceKey& o) const { return SameSetting(o) && area == o.area; }
};

/// The first pass of a cell: its heights and unlit colours.
template <typename T>
struct StoneWallSurface {
    StoneWallSurface(const StoneWallSurfaceKey<T>& key, const Rect& heights)
        : key(key), height(heights), color(key.format, key.area)
    {
    }
    StoneWallSurfaceKey<T> key;
    double heightScale = 1.0;
    SingleChannelImage<float> height; ///< over the area grown by one pixel
    Image<T> color;                   ///< over the area
};

/// The first pass of the cells of the last setting rendered at a scale that
/// is kept (a preview's scaled copy: effect areas of up to kMostPixels), so
/// that a preview pass while the light or the light boost move only lights
/// them again.
template <typename T>
using StoneWallSurfaceCache = SettingCellCache<StoneWallSurface<T>, int64_t(4) << 20>;

template <typename T>
class StoneWallRenderStageTask : public CellTask<T, Settings> {
public:
    /// The stage (may be null), the render context, a view of the output
    /// over the task's cell, and the pipeline's cache (not owned; may be
    /// null).
    StoneWallRenderStageTask(RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<Image<T>> cellView,
                             StoneWallSurfaceCache<T>* cache = nullptr)
        : CellTask<T, Settings>(stage, context, std::move(cellView)), m_cache(cache)
    {
    }

protected:
    /// Renders the cell: the first pass (progress 0..0.8) over the part of
    /// the cell inside the effect area grown by one pixel, column by column,
    /// the lighting pass (0.8..1) over that part, then the merge over the
    /// whole cell. Pixels of the cell outside the effect area are only
    /// merged. Throws RenderAbortException when cancelled (the abort tester
    /// is asked at the top of every column), std::bad_alloc when an image
    /// cannot be had.
    void Render(const Settings& settings) override;

private:
    StoneWallSurfaceCache<T>* m_cache;
};

extern template class StoneWallRenderStageTask<unsigned char>;
extern template class StoneWallRenderStageTask<unsigned short>;

} // namespace didora::stonewall
