#pragma once
// The billowing smoke type: thick puffy columns whose density comes from
// three noise families (a coarse fractal noise that moves the columns
// sideways, a noise that breaks them into puffs along their length and a
// turbulence that gives the puffs their texture); overlapping columns and
// layers keep the densest value.
//
// BillowingKernel is the per-pixel part the column walk of
// SmokeRenderStageTask runs (chosen once per render, inlined into the walk);
// the noise fields and column plans it reads are made by
// BuildBillowingFields and PlanBillowingColumns. Reads only the immutable
// preparation: safe on many threads.

#include "effects/Smoke/SmokePreparation.h"
#include "image/core/ResizeKernels.h"

#include <algorithm>
#include <cmath>

namespace didora::smoke {

struct BillowingKernel {
    const SmokePrepared& p;

    /// The largest sideways move of a point before it is placed in its
    /// column: wave x Hr x the wave curve, |wave| <= 0.5, curve <= 1.
    double MaximumShift(const ColumnPlan& c) const { return 0.5 * c.waver; }

    /// Layer j of column i (plan c) at the smoke-frame point q of pixel
    /// (x, y), h above the column's base edge: raises the density d and the
    /// light g of the pixel.
    void Step(const ColumnPlan& c, int32_t i, int32_t j, const DoublePoint& q, double h, int32_t x, int32_t y, float& d,
              float& g) const
    {
        const int32_t z = (i + j) % kFieldCount;
        const double t = ClampDouble(h / p.Lc, 0.0, 1.0);
        const DoublePoint moved(q.x + p.wave[static_cast<size_t>(z)].FBMField<double>::ValueAtPoint(q) * c.waver *
                                          p.waveCurve.Apply(t),
                                q.y);
        ColumnPoint at;
        if (!ColumnCoordinates(c.geometry, p.span, moved, at))
            return;
        if (at.dy < -p.margin)
            return;
        const double s = ClampDouble((std::fabs(at.across) - c.core) / (1.0 - c.core), 0.0, 1.0);
        const double side = 1.0 - s * s;
        double length;
        if (at.dy < p.Jb) {
            const double r = (at.dy - p.Jb) / (p.margin + p.Jb);
            length = 1.0 - r * r;
        } else {
            // Full density up to a fifth of the column length, then a fade-out.
            length = p.lengthCurve.Apply(1.0 - Clamp01((at.dy - 0.2 * p.Lc) / (0.8 * p.Lc)));
        }
        const double shape = side * c.weight * length;
        // Without density the pixel keeps its values exactly: neither the
        // puffs nor the texture are needed.
        if (shape == 0.0)
            return;
        const double puffs =
            p.puffCurve.Apply(Clamp01(p.breakup[static_cast<size_t>(z)].NoiseField<double>::ValueAtPoint(
                                          DoublePoint(at.across * c.geometry.width, at.along * p.Lc)) +
                                      0.4));
        // The texture is read at the pixel of the picture, not at the moved point.
        const double texture = p.textureCurve.Apply(ClampDouble(
            p.texture[static_cast<size_t>(z)].TurbulenceField<double>::ValueAtPixel(IntPoint(x, y)) * 0.8 + 0.2, 0.0,
            1.0));
        const double density = shape * puffs * texture;
        d = std::max(d, static_cast<float>(density));
        const double light =
            (at.across * p.light.x + 1.570796327 + at.along * p.light.y) * p.strength * density / 3.141592654;
        g = std::max(g, static_cast<float>(light));
    }

    /// The final curves of a pixel: soot amount k, light amount a, alpha.
    void Finish(float D, float G, double& k, double& a, double& alpha) const
    {
        const double u = p.densityCurve.Apply(ClampFloat(D, 0.0f, 1.0f));
        k = (1.0 - p.sootCurve.Apply(u)) * p.soot;
        a = p.lightCurve.Apply(ClampFloat(G, 0.0f, 1.0f));
        alpha = p.alphaCurve.Apply(u);
    }
};

} // namespace didora::smoke
