#pragma once
// The wispy smoke type: thin columns that meander sideways along a fractal
// noise, fade out over the column length and are broken up by a coarser
// noise; densities of overlapping columns and layers combine like veils.
//
// WispyKernel is the per-pixel part the column walk of SmokeRenderStageTask
// runs (chosen once per render, inlined into the walk); the noise fields and
// column plans it reads are made by BuildWispyFields and PlanWispyColumns.
// Reads only the immutable preparation: safe on many threads.

#include "effects/Smoke/SmokePreparation.h"

#include <algorithm>
#include <cmath>

namespace didora::smoke {

struct WispyKernel {
    const SmokePrepared& p;

    /// The largest sideways move of a point before it is placed in its
    /// column: t x H x the wave field, |t| <= 1, |wave| <= 0.5.
    double MaximumShift(const ColumnPlan& c) const { return 0.5 * c.waver; }

    /// Layer j of column i (plan c) at the smoke-frame point q of pixel
    /// (x, y), h above the column's base edge: raises the density d and the
    /// light g of the pixel.
    void Step(const ColumnPlan& c, int32_t i, int32_t j, const DoublePoint& q, double h, int32_t x, int32_t y, float& d,
              float& g) const
    {
        (void)x;
        (void)y;
        const int32_t z = (i + j) % kFieldCount;
        const double t = ClampDouble(h / p.Lc, 0.0, 1.0);
        // The column meanders more the higher it rises.
        const DoublePoint moved(q.x + t * c.waver * p.wave[static_cast<size_t>(z)].FBMField<double>::ValueAtPoint(q),
                                q.y);
        ColumnPoint at;
        if (!ColumnCoordinates(c.geometry, p.span, moved, at))
            return;
        const double s = ClampDouble((std::fabs(at.across) - c.core) / (1.0 - c.core), 0.0, 1.0);
        const double side = 1.0 - s * s;
        double length;
        if (at.dy < p.J) {
            // Fades in from `margin` below the base edge to J above it.
            const double r = ClampDouble(std::fabs(at.dy - p.J) / (p.margin + p.J), 0.0, 1.0);
            length = 1.0 - r * r;
        } else {
            const BiasCurve& curve = (j % 2 != 0) ? p.b3 : p.b2;
            length = curve.Apply(1.0 - Clamp01((at.dy - p.J) / (p.Lc - p.J)));
        }
        const double shape = side * c.thinning * length;
        // Without density the pixel keeps its values exactly: the break-up
        // noise is not needed.
        if (shape == 0.0)
            return;
        const double v = p.breakup[static_cast<size_t>(z)].NoiseField<double>::ValueAtPoint(
                             DoublePoint(at.across * c.geometry.width, at.along * p.Lc)) +
                         0.6;
        const double density = shape * p.b1.Apply(Clamp01(v));
        d = static_cast<float>(d + density * (1.0 - d));
        const double light = ClampDouble((at.across * p.light.x + 1.570796327 + at.along * p.light.y) * p.strength *
                                             density / 3.141592654,
                                         0.0, 1.0);
        g = std::max(g, static_cast<float>(light));
    }

    /// The final curves of a pixel: soot amount k, light amount a, alpha.
    void Finish(float D, float G, double& k, double& a, double& alpha) const
    {
        const double d = D * p.opacity;
        k = (1.0 - d) * p.soot;
        a = G * d;
        alpha = p.fade.Apply(d);
    }
};

} // namespace didora::smoke
