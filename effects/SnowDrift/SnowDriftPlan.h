#pragma once
// What a Snow Drift render works out once and every chunk then reads: the
// values derived from the setting, the light and the shadow colour, the
// selection's edge regions, the snow piles laid along them (with every
// random number drawn in one fixed order) and the noise fields.
//
// The plan depends on the setting, the full-resolution selection mask (full
// over the reference rectangle when the render has none), the selection and
// reference rectangles, the effect area, the pixel scale and the output's
// pixel format; never on a chunk or cell, so every chunk lays the same piles
// and cells join without seams. Immutable once made; read by many tasks at
// once.
//
// Lengths are in render pixels except H1 (full-resolution pixels), from which
// the fields that give the snow its texture take their cell sizes together
// with the pixel scale, so the texture keeps its size in image pixels at
// every preview scale.

#include "effects/SnowDrift/SnowDriftParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/LightSource.h"
#include "engines/MaskRegions.h"
#include "engines/NoiseField.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RandomGenerator.h"
#include "image/core/Rect.h"

#include <memory>
#include <optional>
#include <vector>

namespace didora::snowdrift {

/// One pile of snow: a lens between dH below and hj above its region's edge,
/// over the columns xs..xe - 1 and the rows top..bottom - 1.
struct SnowPile {
    int32_t region = 0;   ///< index into the plan's regions
    bool several = false; ///< the region holds more than one pile (its falloff is the smooth one)
    double height = 0.0;  ///< hj
    double droop = 0.0;   ///< dH, how far the snow hangs below the edge
    Rect box;             ///< xs, top, xe, bottom
};

struct SnowDriftPlan {
    Settings settings;
    double pixelScale = 1.0; ///< image pixels per render pixel
    double k = 0.0;          ///< shading strength, Shadow Strength / 120
    bool snow = false;       ///< the drift height's number is above 0
    bool dust = false;       ///< either dust amount is at least 1

    // The drift.
    double hd = 0.0;               ///< drift height at the pixel scale
    double headroom = 0.0;         ///< 0.13 hd
    double W = 0.0;                ///< the widest region's width
    double H = 1.0;                ///< max(1, min(hd, 0.75 W))
    double H1 = 1.0;               ///< the same at full resolution
    double level = 0.0;            ///< the snow level: solid at and above it
    double rampWidth = 1.0;        ///< U, the edge ramp's width outside the level contour
    double maximumDistance = 10.0; ///< how far from the contour the ramp's transform measures
    int32_t boxWidth = 3;          ///< of the horizontal box filter
    double speck = 0.0;            ///< strength of the speckles
    double roughnessCut = 0.0;     ///< c_R of the texture
    double textureSigma = 1.0;     ///< of the texture's blur
    MaskRegions regions;
    std::vector<SnowPile> piles;                   ///< in drawing order
    Rect pileBounds;                               ///< every pile's box
    std::unique_ptr<NoiseField<double>> bend;      ///< N1: bends the piles' outline
    std::unique_ptr<NoiseField<double>> thickness; ///< N2: varies their thickness
    std::unique_ptr<NoiseField<double>> speckles;  ///< N3
    std::unique_ptr<NoiseField<double>> grain;     ///< N4: the texture's grain
    std::unique_ptr<NoiseField<double>> patches;   ///< N5: where the texture shows

    // The dust.
    double dustTop = 0.0;    ///< top row of the effect area, render pixels
    double dustHeight = 1.0; ///< its height (at least 1)
    double fade = 1.0;
    double amountA = 0.0, keepA = 1.0, baseA = 0.0;
    double keepB = 1.0, baseB = 0.0, gateB = 1.0;
    double brightLow = 0.0, brightHigh = 0.0;
    std::unique_ptr<NoiseField<double>> fineDust;  ///< NA: pixel-sized grain
    std::unique_ptr<NoiseField<double>> broadDust; ///< NB: broad variation

    // Light and colour, in the output's colour model with an alpha sample.
    PixelFormat layerFormat;
    std::optional<LightSource<double>> light;
    Pixel<double> shadowColor;
};

/// The vertical distance from (x, y) to the edge of `region` (positive above
/// it), as MaskRegions::EdgeOffset.
inline double EdgeOffset(const SnowDriftPlan& plan, int32_t region, double x, double y)
{
    return plan.regions.EdgeOffset(region, x, y);
}

/// LightFacing: -gx lx - gy ly + lz, positive where a surface of gradient g
/// faces the light.
double LightFacing(const Vector2<double>& g, const LightSource<double>& light);

/// Plans a render of `settings` for `context` with output pixels of
/// `format`: derived values, the edge regions of the full-resolution
/// selection (progress 0..1 on `progress`), the piles and the fields.
/// Throws RenderAbortException when cancelled, std::bad_alloc when out of
/// memory.
template <typename T>
std::shared_ptr<const SnowDriftPlan> PlanSnowDrift(const Settings& settings, const RenderContext<T>& context,
                                                   const PixelFormat& format, AbortTester& abort,
                                                   ProgressUpdateSink& progress);

extern template std::shared_ptr<const SnowDriftPlan> PlanSnowDrift<unsigned char>(const Settings&,
                                                                                  const RenderContext<unsigned char>&,
                                                                                  const PixelFormat&, AbortTester&,
                                                                                  ProgressUpdateSink&);
extern template std::shared_ptr<const SnowDriftPlan> PlanSnowDrift<unsigned short>(const Settings&,
                                                                                   const RenderContext<unsigned short>&,
                                                                                   const PixelFormat&, AbortTester&,
                                                                                   ProgressUpdateSink&);

/// Lays the piles along the plan's regions (one step of PlanSnowDrift, open
/// to tests): for every region at least 5 pixels wide, in order, n piles of
/// random heights and widths drawn from `random`; narrower regions draw
/// nothing. Needs W, H, headroom and the settings.
void LayPiles(SnowDriftPlan& plan, RandomGenerator& random);

} // namespace didora::snowdrift
