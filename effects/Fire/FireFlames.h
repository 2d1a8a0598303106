#pragma once
// The flames of Fire: what a render prepares once (the edge regions of the
// selection in the flame frame with each region's flame geometry, the twenty
// noise fields, the colour table) and the kernel that draws the flames of one
// cell from it.
//
// Preparation reads the whole selection; its result depends only on the
// setting, the selection (mask and rectangle), the render scale, the
// reference rectangle and the pixel format, never on the chunk or cell, so
// every cell of every chunk draws from the same data and cells join without
// seams. Once made it is immutable and read by many tasks at once.
//
// Frames: image coordinates are render pixels of the output frame (the
// frame of the chunks, the scaled selection rectangle and the scaled mask);
// region coordinates are those of the flame frame (FlameFrame).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Fire/FireParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/MaskRegions.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/Numeric.h"
#include "image/core/PixelFormat.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace didora::fire {

/// One edge region of the selection and the flame that grows from it.
struct FireRegionPlan {
    int32_t index = 0;        ///< position in the analysis' list: picks the noise fields
    Rect bounds;              ///< the region's bounds, flame frame
    Rect grown;               ///< bounds grown by the flame's reach, flame frame
    Rect visit;               ///< `grown` taken back to the image (InverseMapBounds)
    double columnLength = 0;  ///< Lr, pixels
    double softBand = 0;      ///< S, the soft band above the base
    double fade = 0;          ///< F, the fade below the base (at most 15)
    double waverAmplitude = 0;///< Ew at full height
    double flatPart = 0;      ///< D2, the flat part of the cross profile
    double intensity = 0;     ///< Ireg
    double flameDepth = 0;    ///< perspective depth of the flame's widening
    double regionDepth = 0;   ///< perspective depth of the edge analysis
    double mappedLeft = 0;    ///< bounds of the perspective column offset
    double mappedRight = 0;
    double centre = 0;
    double halfExtent = 0;
    std::vector<float> baseProfile;   ///< per mapped column the row the flame starts from; 1e9: none
    std::vector<float> secondProfile; ///< per mapped column the smallest source column; 1e9: none
};

template <typename T>
struct FirePreparation {
    Settings settings;
    Transform2D frame;
    std::vector<FireRegionPlan> regions;   ///< in the analysis' order; regions with empty bounds left out
    std::vector<boost::shared_ptr<const NoiseField<double>>> waverFields;     ///< 10
    std::vector<boost::shared_ptr<const NoiseField<double>>> intensityFields; ///< 10
    double intensityOffset = 0; ///< t0 = 0.003 'FIsc' + 0.3 in single precision
    double sideGrowth = 0;      ///< xs = 0.15 'FIsw'
    /// The output's format with an alpha sample (alpha last).
    PixelFormat tableFormat;
    /// 255 entries (8-bit) or 32768 (16-bit) of tableFormat.samplesPerPixel
    /// samples; entry j holds the gradient at floor((N - j) * 65536 / N),
    /// N = entries - 1.
    std::vector<T> colorTable;
    int32_t tableEntries = 0;
};

/// The value of a region profile at a fractional column c, 1e9 when there is
/// none (MaskRegions::ProfileAt).
inline double FireColumnProfileAt(const std::vector<float>& profile, double c)
{
    return MaskRegions::ProfileAt(profile, c);
}

/// The height fall-off of a flame at a point dy pixels above its base, for a
/// flame of column length Lr with soft band S and fade F; `curve` bends the
/// upper part. Below the top of the soft band (dy < S): BiasedSmoothFalloff
/// of |dy - S| / (F + S) with bias 0.65; above it the curve of
/// 1 - |dy - S| / (Lr - S) clamped to 0..1, and 0 when the column is no
/// longer than its soft band (Lr - S <= 0). Always within 0..1.
double FireHeightFalloff(double dy, double S, double F, double Lr, const BiasCurve& curve);

/// The colour table index of a density for a table of last + 1 entries:
/// (int)(A * last) in single precision, with the density clamped to 0..1
/// first and NaN read as 0.
int32_t FireColorTableIndex(float density, int32_t last);

/// Prepares a render of `settings` (the context's setting): the edge regions of the
/// selection mask (a fully selected mask over the scaled selection rectangle
/// when the job has none) in the flame frame, the noise fields and the colour
/// table for `outputFormat`. Progress 0..1 on `progress`. Throws
/// RenderAbortException when cancelled, std::bad_alloc when out of memory.
template <typename T>
boost::shared_ptr<const FirePreparation<T>> PrepareFire(const Settings& settings, const RenderContext<T>& context,
                                                        const PixelFormat& outputFormat, AbortTester& abort,
                                                        ProgressUpdateSink& progress);

/// Draws the flames of the prepared render into `cell` (a view of the output
/// over the task's cell, holding the source pixels): the density of every
/// region's flame accumulated over the cell, then its colour composited over
/// the pixels (under them where the layer's transparency is the shape and
/// 'FIdb' is set), attenuated by the selection mask with 'FIdb'. Pixels no
/// flame reaches keep their values exactly. Progress 0..1; the abort tester is
/// asked at every region and every row. Throws RenderAbortException and
/// std::bad_alloc.
template <typename T>
void DrawFireCell(const FirePreparation<T>& prepared, const RenderContext<T>& context, Image<T>& cell,
                  AbortTester& abort, ProgressUpdateSink& progress);

extern template boost::shared_ptr<const FirePreparation<unsigned char>> PrepareFire<unsigned char>(
    const Settings&, const RenderContext<unsigned char>&, const PixelFormat&, AbortTester&, ProgressUpdateSink&);
extern template boost::shared_ptr<const FirePreparation<unsigned short>> PrepareFire<unsigned short>(
    const Settings&, const RenderContext<unsigned short>&, const PixelFormat&, AbortTester&, ProgressUpdateSink&);
extern template void DrawFireCell<unsigned char>(const FirePreparation<unsigned char>&,
                                                 const RenderContext<unsigned char>&, Image<unsigned char>&,
                                                 AbortTester&, ProgressUpdateSink&);
extern template void DrawFireCell<unsigned short>(const FirePreparation<unsigned short>&,
                                                  const RenderContext<unsigned short>&, Image<unsigned short>&,
                                                  AbortTester&, ProgressUpdateSink&);

} // namespace didora::fire
