#pragma once
// What one Corona render prepares once, and how every cell is drawn from it.
//
// The light is a fall-off image (1 at the selection's edge, 0 at the end of
// the rays) shaped by noise, blurred, coloured through the colour table and
// composited onto the image. The centre renderer measures it once over the
// whole render area (grown by the blur's reach); the edge renderer measures
// it per connected part of the selection, each over that part's own grown
// bounding rectangle, and composites the parts one after the other into a
// copy of the source over the render area. Nothing is measured over a cell's
// own neighbourhood, so the output does not depend on how the area is cut
// into chunks and cells, and no cell repeats another's work. The cells then
// composite (centre) or copy (edge) their own pixels.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: PrepareCorona runs on one task and splits its passes (distance
// transform, mean filters, ray passes, blur, compositing) over helper
// threads, each pixel computed the same way whatever the split; the cells
// only read what it made.

#include "effects/Corona/CoronaParameters.h"
#include "effects/framework/RenderPreferences.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/FractalFields.h"
#include "engines/GradientLightTable.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

namespace didora::corona {

/// Whether the selection masks the light. The light is masked when 'COfo' is
/// set, except in a final render (purpose 0) whose result goes onto a layer
/// of its own (the preference 2 or more, compared unsigned, and the host's
/// new-layer flag); masked light goes behind the image when the layer's
/// transparency is the shape, else its alpha is cut by the selection.
struct MaskDecision {
    bool behind = false;
    bool cut = false;

    static MaskDecision For(bool maskSelection, int32_t purpose, int32_t outputOnNewLayer, bool newLayerFlag,
                            bool layerTransparency);
};

/// The light's colours (GradientLightTable): the gradient of 'COge', alphas
/// scaled by 0.007 x opacity + 0.3 and kept to the sample range (stored
/// opacities beyond the panel's 0..100 would take them out of it).
template <typename T>
std::unique_ptr<GradientLightTable<T>> CoronaColorTable(const Settings& s, const PixelFormat& outputFormat);

/// The three noise fields of a render: for Streaky the fractal sum (cell F)
/// and the waver (cell max(1, 4F), amplitude F x waver / 65); for Turbulent
/// the turbulence (cell t = (2 + F) x 1.5) and the waver (cell max(1, 3.5 t),
/// amplitude t x waver / 25). All seeded with 'COrs', quintic, not tileable,
/// at the render's pixel scale. The field the type does not sample is not
/// made.
struct CoronaNoise {
    std::unique_ptr<FBMField<double>> fractal;           ///< Streaky
    std::unique_ptr<TurbulenceField<double>> turbulence; ///< Turbulent
    std::unique_ptr<NoiseField<double>> waver;

    CoronaNoise(const Settings& s, float flareWidth, double scale, const IntPoint& tileSize);
};

/// What the selection at render scale is: the job's mask, or fully selected
/// over the source frame without one.
template <typename T>
struct CoronaLight {
    MaskDecision decision;
    boost::shared_ptr<SingleChannelImage<T>> mask;
    std::unique_ptr<GradientLightTable<T>> table;
};

/// Composites the light of `falloff` (outside value 0) over `image` in the
/// rows [rows.top, rows.bottom) of `rows` (clipped to the image):
/// L = falloff clamped to 0..1 (NaN as 0), colour = table entry trunc(L x
/// (N - 1)), its alpha cut by (MAX - mask) / MAX inside the mask's rectangle
/// when the decision cuts; then colour over pixel, or pixel over colour when
/// behind. Rows are split over `threads`; `abort` is asked per row.
template <typename T>
void CompositeCoronaLight(const CoronaLight<T>& light, const SingleChannelImage<float>& falloff, Image<T>& image,
                          const Rect& rows, AbortTester& abort, int threads);

template <typename T>
struct CoronaPrepared {
    /// False: every cell keeps its source pixels.
    bool draws = false;
    bool fromSelection = false;
    CoronaLight<T> light;
    /// The centre renderer: the blurred fall-off over the render area grown
    /// by the blur's reach.
    std::unique_ptr<SingleChannelImage<float>> falloff;
    /// The edge renderer: the finished pixels over the render area.
    std::unique_ptr<Image<T>> work;
};

/// The area a render covers: the scaled selection rectangle grown by
/// CoronaReach (measured against the image rectangle at the context's pixel
/// scale, as the render area is), within the output.
template <typename T>
Rect CoronaRenderArea(const Settings& s, const RenderContext<T>& context);

/// Everything the cells of a render read, made once per render (its first
/// cell task, PreparationScope::Render). The edge renderer composites into a
/// copy of the source, which the context's source must cover over the render
/// area (CoronaRenderStageTask::InputRect); its passes are split over
/// `threads`. Progress 0..1. Throws
/// RenderAbortException when cancelled, std::bad_alloc when memory runs out,
/// RenderException when radiating from a selection that selects no pixel.
template <typename T>
std::shared_ptr<const CoronaPrepared<T>> PrepareCorona(const Settings& s, const RenderContext<T>& context,
                                                       const RenderPreferences& preferences, int threads,
                                                       AbortTester& abort, ProgressUpdateSink& progress);

/// Draws the corona into `cell` (which holds the source) from `p`.
template <typename T>
void DrawCoronaCell(const CoronaPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress);

/// The centre the centre renderer radiates from: the middle of the selection
/// rectangle ((right - left - 1) x 0.5 + left, likewise down), moved by the
/// offsets when 'COeo' is set: right by the horizontal offset, up by the
/// vertical one.
DoublePoint CoronaCenter(const Rect& selection, const Settings& s, const CoronaSizes& sizes);

// The two renderers (CoronaRenderers.cpp), filling `p` for a render over
// `area` with the render's settings, sizes, noise fields and light, their
// passes split over `threads`.
template <typename T>
void RenderFromCenter(CoronaPrepared<T>& p, const RenderContext<T>& context, const Rect& area, const Settings& s,
                      const CoronaSizes& sizes, const CoronaNoise& noise, int threads, AbortTester& abort,
                      ProgressUpdateSink& progress);
template <typename T>
void RenderFromSelection(CoronaPrepared<T>& p, const RenderContext<T>& context, const Rect& area, const Settings& s,
                         const CoronaSizes& sizes, const CoronaNoise& noise, int threads, AbortTester& abort,
                         ProgressUpdateSink& progress);

extern template Rect CoronaRenderArea<unsigned char>(const Settings&, const RenderContext<unsigned char>&);
extern template Rect CoronaRenderArea<unsigned short>(const Settings&, const RenderContext<unsigned short>&);
extern template std::shared_ptr<const CoronaPrepared<unsigned char>>
PrepareCorona<unsigned char>(const Settings&, const RenderContext<unsigned char>&, const RenderPreferences&, int,
                             AbortTester&, ProgressUpdateSink&);
extern template std::shared_ptr<const CoronaPrepared<unsigned short>>
PrepareCorona<unsigned short>(const Settings&, const RenderContext<unsigned short>&, const RenderPreferences&, int,
                              AbortTester&, ProgressUpdateSink&);
extern template void DrawCoronaCell<unsigned char>(const CoronaPrepared<unsigned char>&, Image<unsigned char>&,
                                                   AbortTester&, ProgressUpdateSink&);
extern template void DrawCoronaCell<unsigned short>(const CoronaPrepared<unsigned short>&, Image<unsigned short>&,
                                                    AbortTester&, ProgressUpdateSink&);

} // namespace didora::corona
