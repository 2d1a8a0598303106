#pragma once
// What one Glow render prepares once and how every cell is drawn from it.
//
// The glow field F runs from 0 at the selection's edge to 1 at the glow
// radius R on the glowing side (or sides) and is 0 on a side that does not
// glow; the cells map it through the gradient (location 0 at the edge, 65536
// at R and beyond) and composite the colour over the image. Corners are
// softened by blurring F, the outline is distorted by sampling F at points
// moved by two noise fields.
//
// Prepare once, seamless: F is measured (distance transform) and blurred over
// one rectangle W fixed by the render (the render area grown by the
// distortion and blur margins, cut down to R around the selection), never
// over a cell's own neighbourhood, so a pixel's value does not depend on how
// the area is cut into chunks and cells. The colour table (65536 entries),
// the noise fields, the mask and the flags are made with it.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: PrepareGlow runs on one task and splits the distance transform and
// the blur over helper threads (the waiting tasks of the render); the cells
// only read what it made.

#include "effects/Glow/GlowParameters.h"
#include "effects/framework/RenderPreferences.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

namespace didora::glow {

/// Entries of the colour table.
constexpr int32_t kTableEntries = 65536;

/// The values of the glow field that the distance transform hands over.
/// `insideOnly`: only the inside of the selection glows; `outsideType`: the
/// glow type is Outside Glow; `maximum`: the radius R (at least 1).
struct GlowFieldValues {
    bool insideOnly = false;
    bool outsideType = false;
    double maximum = 1.0;

    /// A pixel within R of the edge at signed distance d (negative inside):
    /// 0 when inside only and d > 0, or when not inside only, an Outside Glow
    /// and d < 0; otherwise min(1, |d| / R).
    float Reached(double d) const;
    /// An unreached pixel inside the selection: 0 when not inside only and an
    /// Outside Glow; otherwise 1.
    float Inside() const;
    /// An unreached pixel outside the selection: 0 when inside only; otherwise 1.
    float Outside() const;
};

/// The glow's geometry in render pixels for a render area (see the top of
/// this file).
struct GlowGeometry {
    double radius = 0.0;    ///< R
    double sigma = 0.0;     ///< the corner blur's sigma
    int32_t blurMargin = 0; ///< MultirateGaussianRadius(sigma)
    double lumpFull = 0.0;  ///< lump size at full resolution (the noise cells)
    double amplitude = 0.0; ///< the noise's reach
    Rect measured;          ///< C: where the distances are measured
    Rect field;             ///< W: the field's rectangle (C grown by the blur margin)
    Rect distorted;         ///< W shrunk by 5: where an inward glow's distortion follows F
};

/// The geometry of a render over `area` with the selection rectangle
/// `selection` (render pixels), the reference rectangle and the pixel scale.
/// A radius below one pixel gives an empty field: the render keeps the source.
GlowGeometry MeasureGlow(const Settings& s, const Rect& reference, double scale, const Rect& selection,
                         const Rect& area);

template <typename T>
struct GlowPrepared {
    /// False: every cell keeps its source pixels (radius below a pixel, or no
    /// field near the area).
    bool draws = false;
    bool insideOnly = false;  ///< I: the glow runs inward
    bool outsideOnly = false; ///< B: the glow is cut where the selection is
    bool shape = false;       ///< S: the layer's transparency is the shape
    GlowGeometry geometry;
    /// The selection at render scale, or fully selected over the source frame.
    boost::shared_ptr<SingleChannelImage<T>> mask;
    /// F over W, outside value 1.
    std::unique_ptr<SingleChannelImage<float>> field;
    /// The table's format (the output's, with alpha) and its entries.
    PixelFormat tableFormat;
    std::vector<T> table;
    /// The distortion's two fields; null without distortion.
    std::unique_ptr<NoiseField<double>> noiseX;
    std::unique_ptr<NoiseField<double>> noiseY;
};

/// The area a render covers: the scaled selection rectangle grown by
/// GlowReach (measured against the image rectangle at the context's pixel
/// scale, as the render area is), within the output.
template <typename T>
Rect GlowRenderArea(const Settings& s, const RenderContext<T>& context);

/// Everything the cells of a render read, made once per render (its first
/// cell task, PreparationScope::Render), its distance transform and blur
/// split over `threads`. Progress 0..1. Throws RenderAbortException when
/// cancelled, std::bad_alloc when memory runs out.
template <typename T>
std::shared_ptr<const GlowPrepared<T>> PrepareGlow(const Settings& s, const RenderContext<T>& context,
                                                   const RenderPreferences& preferences, int threads,
                                                   AbortTester& abort, ProgressUpdateSink& progress);

/// Draws the glow into `cell` (which holds the source) from `p`. Progress
/// 0..1 once per row; cancellation is tested at the start of every row.
template <typename T>
void DrawGlowCell(const GlowPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress);

extern template Rect GlowRenderArea<unsigned char>(const Settings&, const RenderContext<unsigned char>&);
extern template Rect GlowRenderArea<unsigned short>(const Settings&, const RenderContext<unsigned short>&);
extern template std::shared_ptr<const GlowPrepared<unsigned char>>
PrepareGlow<unsigned char>(const Settings&, const RenderContext<unsigned char>&, const RenderPreferences&, int,
                           AbortTester&, ProgressUpdateSink&);
extern template std::shared_ptr<const GlowPrepared<unsigned short>>
PrepareGlow<unsigned short>(const Settings&, const RenderContext<unsigned short>&, const RenderPreferences&, int,
                            AbortTester&, ProgressUpdateSink&);
extern template void DrawGlowCell<unsigned char>(const GlowPrepared<unsigned char>&, Image<unsigned char>&,
                                                 AbortTester&, ProgressUpdateSink&);
extern template void DrawGlowCell<unsigned short>(const GlowPrepared<unsigned short>&, Image<unsigned short>&,
                                                  AbortTester&, ProgressUpdateSink&);

} // namespace didora::glow
