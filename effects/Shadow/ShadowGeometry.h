#pragma once
// Where a shadow lies: the geometry value of 'SHip', its corners on a base
// rectangle (the shape's bounds), the rectangle it covers, and the map from
// an output pixel back onto the base rectangle's plane.
//
// Two kinds share one value. A drop shadow moves each corner of the base
// rectangle by its own offset, a size value (pixels or percent of a reference
// diagonal). A perspective shadow places each corner relative to the matching
// corner of the base rectangle in multiples of its width (x) and height (y),
// so the shadow can lean and stretch. Text form: 17 fields joined by "|":
// the kind (1 drop, 0 perspective), the eight offsets as size-value texts,
// the eight factors in general format with six significant digits; order of
// both: top-left x, y, top-right x, y, bottom-left x, y, bottom-right x, y.
//
// Everything here is a pure value or function, safe on any thread. Geometry
// texts come from presets and the in-preview control: reading never fails,
// and coordinates are kept within +-2^30 pixels so that far-out values stay
// finite and every rectangle fits the integer range.

#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/Rect.h"

#include <QString>

#include <cmath>
#include <cstdint>

namespace didora::shadow {

/// The shadow's corners in pixels: the images of the base rectangle's
/// corners.
struct ShadowQuad {
    DoublePoint topLeft;
    DoublePoint topRight;
    DoublePoint bottomLeft;
    DoublePoint bottomRight;
};

struct ShadowGeometry {
    /// Drop offsets, 2, 1 alternately in percent ('FSad'); factors
    /// 0.0848329, 1.86, 0.12987, 1.86441, 0, 0, 0, 0; a perspective shadow.
    ShadowGeometry();
    /// The default, then FromString(text).
    explicit ShadowGeometry(const QString& text);

    /// The text form (see the top of this file).
    QString ToString() const;
    /// Every field but maxAdaptiveDistance back to the default, then the text
    /// read over it: with fewer than 17 "|"-separated parts (empty ones kept)
    /// nothing more; otherwise the kind is part 1 read as a decimal integer
    /// (non-zero: drop; no integer: 0), the offsets parts 2 to 9
    /// (ParseMultiModeValue), the factors parts 10 to 17 (0 for a part that is
    /// no finite number). Further parts are ignored.
    void FromString(const QString& text);

    /// The corners for `base`. Perspective: topLeft = (L + f0 w, T + f1 h),
    /// topRight = (R + f2 w, T + f3 h), bottomLeft = (L + f4 w, B + f5 h),
    /// bottomRight = (R + f6 w, B + f7 h). Drop: each corner moved by its
    /// offsets in pixels, MultiModeValueToPixels(reference, pixelScale as
    /// float, the adaptive factor of 'SHpa', offset). Each move is kept
    /// within +-2^30.
    ShadowQuad Corners(const Rect& base, const Rect& reference, double pixelScale) const;

    /// True when Corners moves all four corners alike (every drop shadow with
    /// one offset for all corners, a perspective shadow with equal factors):
    /// the shadow is the base rectangle moved by `offset`, and the inverse map
    /// of a point is the point minus `offset`.
    bool IsTranslation(const Rect& base, const Rect& reference, double pixelScale, DoublePoint& offset) const;

    /// The rectangle that bounds where `mapped` lands when `base` is mapped
    /// bilinearly onto Corners(base, reference, pixelScale): floor of the
    /// smallest, ceil of the largest mapped coordinates. An empty base has no
    /// map: the base itself is returned.
    Rect ShadowBounds(const Rect& base, const Rect& reference, const Rect& mapped, double pixelScale) const;

    MultiModeValue dropOffsets[8];
    double perspectiveFactors[8];

    /// The in-preview control's bound for adaptive distances; never in the text.
    float maxAdaptiveDistance = 100.0f;
    bool dropShadow = false;

private:
    /// How far Corners moves each coordinate, in the order of the fields.
    void Moves(const Rect& base, const Rect& reference, double pixelScale, double move[8]) const;
};

/// The inverse of the bilinear map from a base rectangle onto a shadow's
/// corners: P(s, t) = bottomLeft + s e1 + t e2 + s t e12, s from 0 (left
/// edge) to 1 (right edge), t from 0 (bottom edge) to 1 (top edge).
class ShadowInverseMap {
public:
    ShadowInverseMap() = default;
    ShadowInverseMap(const Rect& base, const ShadowQuad& quad);

    /// The point of the base rectangle's plane that maps to (x, y), as
    /// (L + s (R - L), B + t (T - B)); s and t are not limited to 0..1.
    /// Returns false (and the origin (L, B)) for a point beyond the crossing
    /// of two opposite edge lines or in the crossed part of a folded quad,
    /// where the quadratic has no real root, or where its linear form
    /// vanishes. The result may be far off or not finite for degenerate
    /// quads; callers check it against what they sample.
    bool SourcePoint(double x, double y, double& sx, double& sy) const
    {
        const double px = x;
        const double py = y;
        const double a1 = Cross(m_tr.x - m_tl.x, m_tr.y - m_tl.y, px - m_tl.x, py - m_tl.y);
        const double a2 = Cross(m_br.x - m_bl.x, m_br.y - m_bl.y, px - m_bl.x, py - m_bl.y);
        const double a3 = Cross(m_tl.x - m_bl.x, m_tl.y - m_bl.y, px - m_bl.x, py - m_bl.y);
        const double a4 = Cross(m_tr.x - m_br.x, m_tr.y - m_br.y, px - m_br.x, py - m_br.y);
        const bool rejected = m_d <= 0.0 ? ((a1 <= 0.0 && a2 > 0.0) || (a3 <= 0.0 && a4 > 0.0))
                                         : ((a1 > 0.0 && a2 <= 0.0) || (a3 > 0.0 && a4 <= 0.0));
        if (!rejected) {
            const double qx = px - m_bl.x;
            const double qy = py - m_bl.y;
            const double bq = m_e2e1 + Cross(qx, qy, m_e12.x, m_e12.y);
            const double cq = Cross(qx, qy, m_e2.x, m_e2.y);
            double s;
            bool solved = true;
            if (std::fabs(m_c) < 1.0) {
                solved = std::fabs(bq) > 0.01;
                s = solved ? -cq / bq : 0.0;
            } else {
                const double disc = bq * bq - 4.0 * m_c * cq;
                solved = !(disc < 0.0);
                s = 0.0;
                if (solved) {
                    const double root = std::sqrt(disc);
                    const double s1 = -(bq + root) / (2.0 * m_c);
                    const double s2 = (root - bq) / (2.0 * m_c);
                    s = std::fabs(s1 - 0.5) > std::fabs(s2 - 0.5) ? s2 : s1;
                }
            }
            if (solved) {
                const double dx = m_e12.x * s + m_e2.x;
                const double dy = m_e12.y * s + m_e2.y;
                const double t = std::fabs(dx) > std::fabs(dy) ? (qx - s * m_e1.x) / dx : (qy - s * m_e1.y) / dy;
                sx = m_left + s * m_width;
                sy = m_bottom + t * m_height;
                return true;
            }
        }
        sx = m_left;
        sy = m_bottom;
        return false;
    }

private:
    static double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

    double m_left = 0.0;
    double m_bottom = 0.0;
    double m_width = 0.0;  ///< R - L
    double m_height = 0.0; ///< T - B (negative)
    DoublePoint m_tl, m_tr, m_bl, m_br;
    DoublePoint m_e1, m_e2, m_e12;
    double m_d = 0.0;    ///< cross(topRight - bottomRight, topLeft - bottomRight)
    double m_c = 0.0;    ///< cross(e12, e1)
    double m_e2e1 = 0.0; ///< cross(e2, e1)
};

} // namespace didora::shadow
