#pragma once
// The callbacks of Corona's distance transform (ComputeDistanceTransform,
// DistanceTransformBands.h): what each pixel of a work rectangle receives
// from its signed distance d to the selection's edge (negative inside) and,
// radiating from the selection, its nearest edge point. D is the maximum
// distance of the transform.
//
// The two renderers compare the type with 'COsm' (Streaky, anything else
// Turbulent); these callbacks compare it with 'COtm' and 'COsm' by their own
// rules, so a type that is neither takes the Turbulent rays with the
// non-'COtm' fall-off.

#include "effects/Corona/CoronaParameters.h"
#include "image/core/Numeric.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace didora::corona {

/// The centre renderer's distance fall-off: 1 - |d / D| on both sides of the
/// edge, or for the type 'COtm' 1 - (d / D clamped to 0..1), 1 everywhere
/// inside. Pixels beyond D outside the selection keep 0.
struct CenterFalloffWriter {
    SingleChannelImage<float>* falloff;
    bool turbulentType; ///< 'CObn' is 'COtm'
    double maximum;     ///< D

    void VisitPixel(int32_t x, int32_t y, double d)
    {
        const double v = turbulentType ? 1.0 - ClampDouble(d / maximum, 0.0, 1.0) : 1.0 - std::fabs(d / maximum);
        *falloff->SampleAddress(x, y) = static_cast<float>(v);
    }
    void InsidePixel(int32_t x, int32_t y) { *falloff->SampleAddress(x, y) = turbulentType ? 1.0f : 0.0f; }
    void OutsidePixel(int32_t x, int32_t y)
    {
        (void)x;
        (void)y;
    }
};

/// The edge renderer's transform: per pixel its nearest edge point (as
/// offsets from the work rectangle's corner) and the signed fall-off d / D
/// clamped to -1..1; unreached pixels 1 outside, and inside 1 for the types
/// 'COtm' and 'COsm', 0 for any other. For every type but 'COtm' each visited
/// pixel also offers |p - n| / D (1 outside the filter rectangle) to the nine
/// pixels around its nearest point in `reach`, which keeps the largest offer.
/// The offers of different pixels meet, so they are made with an atomic
/// maximum; the largest offer does not depend on their order. The deepest
/// inside fall-off is kept per copy of the writer and the copies merged.
struct EdgeFalloffWriter {
    SingleChannelImage<float>* falloff;
    SingleChannelImage<float>* xOffsets;
    SingleChannelImage<float>* yOffsets;
    SingleChannelImage<float>* reach; ///< may be null for the type 'COtm'
    Rect filterRect;
    int32_t coronaType;
    double maximum; ///< D
    double maxInsideDepth = 0.0;

    void VisitPixel(int32_t x, int32_t y, double nx, double ny, double d)
    {
        const Rect& z = falloff->Bounds();
        *xOffsets->SampleAddress(x, y) = static_cast<float>(nx - z.left);
        *yOffsets->SampleAddress(x, y) = static_cast<float>(ny - z.top);
        const double b = d / maximum;
        if (d < 0.0)
            maxInsideDepth = std::max(maxInsideDepth, std::fabs(b));
        *falloff->SampleAddress(x, y) = static_cast<float>(ClampDouble(b, -1.0, 1.0));
        if (coronaType == kTurbulent)
            return;
        const double ex = x - nx;
        const double ey = y - ny;
        const float g =
            static_cast<float>(filterRect.ContainsPoint(x, y) ? std::sqrt(ex * ex + ey * ey) / maximum : 1.0);
        const int32_t cx = static_cast<int32_t>(std::floor(nx + 0.5));
        const int32_t cy = static_cast<int32_t>(std::floor(ny + 0.5));
        const Rect& r = reach->Bounds();
        for (int32_t i = -1; i <= 1; ++i) {
            for (int32_t j = -1; j <= 1; ++j) {
                if (r.ContainsPoint(cx + j, cy + i))
                    OfferMaximum(reach->SampleAddress(cx + j, cy + i), g);
            }
        }
    }
    void InsidePixel(int32_t x, int32_t y)
    {
        *falloff->SampleAddress(x, y) = coronaType == kTurbulent || coronaType == kStreaky ? 1.0f : 0.0f;
    }
    void OutsidePixel(int32_t x, int32_t y) { *falloff->SampleAddress(x, y) = 1.0f; }
    void Merge(EdgeFalloffWriter& other) { maxInsideDepth = std::max(maxInsideDepth, other.maxInsideDepth); }

    static void OfferMaximum(float* target, float offer)
    {
        float current;
        __atomic_load(target, &current, __ATOMIC_RELAXED);
        while (current < offer) {
            if (__atomic_compare_exchange(target, &current, &offer, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
                return;
        }
    }
};

} // namespace didora::corona
