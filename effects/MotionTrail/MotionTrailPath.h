#pragma once
// The path of a Motion Trail: the samples (points on a quadratic curve from
// the centre of the selection through the middle point to the far end, with a
// scale each) at which copies of the shape are drawn, and the area the copies
// can reach.
//
// All coordinates are render pixels, in single precision as the path is
// defined. Pure; a path belongs to its builder.

#include "effects/MotionTrail/MotionTrailParameters.h"
#include "engines/BiasCurveFloat.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <vector>

namespace didora::motiontrail {

/// Blur (standard deviation) of the trail source, in render pixels.
constexpr double kTrailBlurRadius = 3.025;
/// ceil(2 x 3.025) + 1: the zero margin of every trail level and of the first
/// drawing rectangle.
constexpr int32_t kTrailSourceMargin = 8;
/// ceil(2 x 3.025): the blur's reach, scaled by a level's factor.
constexpr int32_t kTrailBlurReach = 7;
/// Spacing of the samples: the centre's movement plus the shrinking of the
/// outline, in render pixels.
constexpr float kSampleSpacing = 5.5f;
/// The most samples a path holds; a setting that needs more cannot be
/// rendered (the render ends with -108).
constexpr int32_t kMaxTrailSamples = 1 << 20;

struct FloatPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class MotionTrailPath {
public:
    /// Builds the path of `s` for a selection at render scale `selection`
    /// (the object's place), adaptive lengths measured on `reference`, at
    /// pixel scale `scale` (full-resolution pixels per render pixel).
    MotionTrailPath(const Settings& s, const Rect& reference, const Rect& selection, double scale);

    /// The trail's length in render pixels: MultiModeValueToPixels of the
    /// geometry's length with factor 1.
    static float LengthInPixels(const Settings& s, const Rect& reference, double scale);

    /// Scale of the copy at parameter m: 1 + (endScale - 1) x compress(m).
    float ScaleAt(float m) const;

    /// The place rectangle `r` of the source takes when drawn as a copy at
    /// `position` with `scale` (single precision): left = ceil((r.left -
    /// start.x) s + P.x), right = floor((r.right - 1 - start.x) s + P.x) + 1,
    /// likewise vertically.
    Rect SampleRect(const Rect& r, const FloatPoint& position, float scale) const;

    /// The area the copies can reach from `selection`: the selection united
    /// with every sample's rectangle of the selection grown by 10 (from a
    /// halving of the scale on, by 7 x factor + 3 with the factor doubled),
    /// grown by 70.
    Rect RenderArea(const Rect& selection) const;

    FloatPoint start;  ///< centre of the selection
    FloatPoint middle; ///< where the curve is at m = 0.5
    FloatPoint end;    ///< the far end (m = 1)
    float endScale = 1.0f;
    BiasCurveFloat compress;
    FloatPoint base, linear, quadratic; ///< P(m) = base + linear m + quadratic m^2
    std::vector<FloatPoint> positions;  ///< the samples, m increasing
    std::vector<float> parameters;      ///< m of each sample
    /// True when the path would need more than kMaxTrailSamples samples; it
    /// then holds the first kMaxTrailSamples.
    bool truncated = false;
};

} // namespace didora::motiontrail
