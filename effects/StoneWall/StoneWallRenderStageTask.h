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

#include "effects/StoneWall/StoneWallParameters.h"
#include "effects/framework/CellTask.h"
#include "engines/CellField.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/Rect.h"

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

template <typename T>
class StoneWallRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

protected:
    /// Renders the cell: the first pass (progress 0..0.8) over the part of
    /// the cell inside the effect area grown by one pixel, column by column,
    /// the lighting pass (0.8..1) over that part, then the merge over the
    /// whole cell. Pixels of the cell outside the effect area are only
    /// merged. Throws RenderAbortException when cancelled (the abort tester
    /// is asked at the top of every column), std::bad_alloc when an image
    /// cannot be had.
    void Render(const Settings& settings) override;
};

extern template class StoneWallRenderStageTask<unsigned char>;
extern template class StoneWallRenderStageTask<unsigned short>;

} // namespace didora::stonewall
